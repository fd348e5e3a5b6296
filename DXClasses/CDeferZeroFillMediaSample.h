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

    // The sample's slot in its allocator: index, and the memory and size it was made with (fixed
    // while the block lives, whatever a holder set since).
    ULONG GetIndex() const { return m_index; }
    BYTE* GetSlot() const { return m_pSlot; }
    LONG GetSlotSize() const { return m_cbSlot; }

private:
    BOOL m_bNeedsZeroFill = FALSE; // holder's thread only
    const ULONG m_index;
    BYTE* const m_pSlot;
    const LONG m_cbSlot;
};
