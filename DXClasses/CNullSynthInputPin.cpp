/*
 * Takes samples and stream events from upstream and fans them out to the synth's outputs. While
 * connecting, it offers a lazily fetched source allocator and has the synth keep whichever
 * allocator is finally agreed, until the connection breaks. Stream events go to the outputs first
 * and then to the base pin.
 */
#include "CNullSynthInputPin.h"

#include "CDxFilterGraph.h"
#include "CNullSynth.h"
#include "TeeDelivery.h"

CNullSynthInputPin::CNullSynthInputPin(CNullSynth* pSynth, HRESULT* phr)
    : CBaseInputPin(u"CNullSynthInputPin", pSynth, pSynth->GetSynthLock(), phr, u"NullSynthIPin"), m_pSynth(pSynth)
{
}

HRESULT CNullSynthInputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pSynth->CheckPinType(this, pmt);
}

HRESULT CNullSynthInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // The lock covers both the test and the fetch, so two callers cannot each obtain an allocator
    // and overwrite the other's pointer.
    if (m_pAllocator == nullptr)
    {
        HRESULT hr = m_pSynth->GetGraph()->GetSourceAllocator(&m_pAllocator);
        if (FAILED(hr))
            return hr;
    }
    // The pin keeps its own reference in m_pAllocator; this one belongs to the caller.
    m_pAllocator->AddRef();
    *ppAllocator = m_pAllocator;
    return S_OK;
}

HRESULT CNullSynthInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    // The synth must accept the allocator first; if it fails, the base pin never records it.
    HRESULT hr = m_pSynth->KeepAllocator(pAllocator);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT CNullSynthInputPin::BreakConnect()
{
    m_pSynth->ReleaseKeptAllocator();
    return CBaseInputPin::BreakConnect();
}

HRESULT CNullSynthInputPin::Receive(IMediaSample* pSample)
{
    return DeliverToOutputs(pSample, m_pSynth->OutputArray(), m_pSynth->GetOutputCount(), TeeTimes::DiscontinuityOnly);
}

HRESULT CNullSynthInputPin::EndOfStream()
{
    HRESULT hr = DeliverEndOfStreamToOutputs(m_pSynth->OutputArray(), m_pSynth->GetOutputCount());
    CBaseInputPin::EndOfStream();
    return hr;
}

HRESULT CNullSynthInputPin::BeginFlush()
{
    HRESULT hr = DeliverBeginFlushToOutputs(m_pSynth->OutputArray(), m_pSynth->GetOutputCount());
    HRESULT hrOwn = CBaseInputPin::BeginFlush();
    // Both flushes have run by now, so a failing output does not stop the pin's own flush; the
    // outputs' error takes precedence.
    return FAILED(hr) ? hr : hrOwn;
}

HRESULT CNullSynthInputPin::EndFlush()
{
    HRESULT hr = DeliverEndFlushToOutputs(m_pSynth->OutputArray(), m_pSynth->GetOutputCount());
    HRESULT hrOwn = CBaseInputPin::EndFlush();
    return FAILED(hr) ? hr : hrOwn;
}

HRESULT CNullSynthInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    HRESULT hr = DeliverNewSegmentToOutputs(m_pSynth->OutputArray(), m_pSynth->GetOutputCount(), tStart, tStop, dRate);
    CBaseInputPin::NewSegment(tStart, tStop, dRate);
    return hr;
}
