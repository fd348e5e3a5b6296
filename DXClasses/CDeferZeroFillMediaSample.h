#pragma once

// CDeferZeroFillMediaSample: the engine allocator's sample. A kit sample with a silence-pending
// flag (IDeferZeroFill): GetPointer writes the silence floor over the data first when the flag
// is set. Owned by its CDxAllocator; the last Release returns it there.
// Threads: [audio] one holder at a time; the flag is a plain field of the holder.

#include "IDeferZeroFill.h"

class CDeferZeroFillMediaSample : public CMediaSample, public IDeferZeroFill
{
public:
    CDeferZeroFillMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer, LONG length, ULONG index);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return CMediaSample::AddRef(); }
    ULONG Release() override { return CMediaSample::Release(); }

    // [audio] never blocks. Writes a pending silence first (over the data length, or the whole
    // buffer when the length is out of range) and clears the flag.
    HRESULT GetPointer(BYTE** ppBuffer) override;

    // IDeferZeroFill. [audio] never blocks.
    BOOL GetNeedsZeroFill() override { return m_bNeedsZeroFill; }
    HRESULT SetNeedsZeroFill(BOOL bNeedsZeroFill) override;
    HRESULT GetPointerNoFill(BYTE** ppBuffer) override;

    // The sample's slot in its allocator.
    ULONG GetIndex() const { return m_index; }

private:
    BOOL m_bNeedsZeroFill = FALSE; // holder's thread only
    ULONG m_index;
};
