#pragma once

// ISampleList: a media sample that carries further samples for the channel pairs beyond the
// first (a stream of more than two channels delivered as stereo samples).
// Threads: whoever holds the sample.

#include "StrmIf.h"

struct ISampleList : public IUnknown
{
    virtual HRESULT GetCount(int* pCount) = 0;
    virtual HRESULT GetSample(int index, IMediaSample** ppSample) = 0;
    virtual HRESULT Reserved() = 0;
    // Fills up to *pCount further samples (one reference each, the caller releases them) and
    // sets *pCount to the number filled.
    virtual HRESULT GetSamples(IMediaSample** ppSamples, int* pCount) = 0;

protected:
    ~ISampleList() = default;
};
MORVANE_DEFINE_IID(ISampleList, 0xCF096613, 0x31E4, 0x4D38, 0x81, 0x18, 0xED, 0x3C, 0x96, 0x82, 0xDB, 0x55);
