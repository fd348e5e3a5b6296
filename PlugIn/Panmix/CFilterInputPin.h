#pragma once

// CFilterInputPin: the gain/pan filter's input pin "Input": media-type checks against the
// output, the streaming Receive (in-place processing, split at automation change points), end
// of stream with the core's tail, and flushing passed downstream. It takes a tee's sample
// read-only (IReceiveReadOnly): a send scales the track's block straight into its own buffer.
// Ownership: owned by its filter. Threads: connection [ui] [engine]; streaming [audio] never
// takes the filter lock.

#include "CEasyInputPin.h"
#include "IReceiveReadOnly.h"

class CFilter;

class CFilterInputPin : public CEasyInputPin, public IReceiveReadOnly
{
public:
    CFilterInputPin(CFilter* pFilter, CCritSec* pLock, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT ReceiveReadOnly(IMediaSample* pSample) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

private:
    CFilter* m_pPanmix;
    BOOL m_bInCheck = FALSE;
};
