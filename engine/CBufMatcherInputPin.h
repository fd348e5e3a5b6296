#pragma once

// CBufMatcherInputPin: the buffer matcher's input ("In"): mono or stereo float; hands every
// sample to the output pin. Owned by its CBufMatcher. Receive [audio] never blocks.

#include "CEasyInputPin.h"

class CBufMatcher;

class CBufMatcherInputPin : public CEasyInputPin
{
public:
    CBufMatcherInputPin(CBufMatcher* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Receive(IMediaSample* pSample) override;

    // TRUE for the graph's float type with 1 or 2 channels.
    static BOOL IsFloatType(const CMediaType* pmt);

private:
    CBufMatcher* m_pMatcher;
};
