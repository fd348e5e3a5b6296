#pragma once

// CBufMatcherOutputPin: the buffer matcher's output ("Out"). Offers the input connection's
// type and passes the input's samples on. Owned by its CBufMatcher.

#include "CEasyOutputPin.h"

class CBufMatcher;

class CBufMatcherOutputPin : public CEasyOutputPin
{
public:
    CBufMatcherOutputPin(CBufMatcher* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // The input connection's type, when the input is connected.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // One buffer as large as the upstream buffers (or one block of the format).
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

private:
    CBufMatcher* m_pMatcher;
};
