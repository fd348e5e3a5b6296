#pragma once

// CSoftSynthOutputPin: one audio output of the frame filter, with its id; its type follows the
// input's; position and seeking pass upstream.
// Ownership: owned by its filter's list; its references count on the filter. Threads: see CSoftSynthFilter.

#include "CEasyOutputPin.h"

#include <atomic>

class CSoftSynthFilter;
class CPosPassThru;

class CSoftSynthOutputPin : public CEasyOutputPin
{
public:
    CSoftSynthOutputPin(CSoftSynthFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, DWORD id);
    ~CSoftSynthOutputPin() override;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    DWORD GetId() const { return m_id; }

private:
    CSoftSynthFilter* m_pSynthFilter;
    DWORD m_id;
    CPosPassThru* m_pPosition = nullptr;
    BOOL m_bInCheck = FALSE;
};
