#pragma once

// CFilterOutputPin: the gain/pan filter's output pin "Output": its type follows the input's; the
// allocator is sized from the input's; position and seeking pass upstream.
// Ownership: owned by its filter; owns its position pass-through. Threads: [ui] [engine];
// delivery [audio].

#include "CEasyOutputPin.h"

class CFilter;
class CPosPassThru;

class CFilterOutputPin : public CEasyOutputPin
{
public:
    CFilterOutputPin(CFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    ~CFilterOutputPin() override;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

private:
    CFilter* m_pPanmix;
    BOOL m_bInCheck = FALSE;
    CPosPassThru* m_pPosition = nullptr; // counted
};
