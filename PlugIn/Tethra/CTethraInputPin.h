#pragma once

// CTethraInputPin: the wrapper filter's input pin "Input": a kit input pin whose blocks pace
// the device (their audio is not used). Its type is float audio that fits every connected
// output pin; it becomes the stream format.
// Ownership: owned by its filter; counts on it. Threads: connection calls [ui] under the filter
// lock; Receive and EndOfStream [audio] never block (they only try the filter lock).

#include "CBaseInputPin.h"

namespace Tethra
{
class CTethraFilter;

class CTethraInputPin : public CBaseInputPin
{
public:
    CTethraInputPin(CTethraFilter* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // Reconnects every connected output pin whose type no longer fits the new input type.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // The kit's streaming checks and sample properties (with the filter lock held).
    HRESULT CheckSample(IMediaSample* pSample) { return CBaseInputPin::Receive(pSample); }
    const AM_SAMPLE2_PROPERTIES& SampleProps() const { return m_SampleProps; }
    IMemAllocator* Allocator() const { return m_pAllocator; }

private:
    CTethraFilter* m_pTethra;
};
} // namespace Tethra
