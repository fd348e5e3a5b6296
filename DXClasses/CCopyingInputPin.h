#pragma once

// CCopyingInputPin<TBase, TFilter>: the input of a copying filter (the tee, the null synth) on
// a kit input pin (TBase: CBaseInputPin, or CEasyInputPin for rewiring while running). Offers
// the graph's source allocator, keeps the allocator it is told of with its filter, checks types
// through TFilter::CheckPinType and hands every received sample and stream event to the
// filter's outputs (DeliverToOutputs, with TFilter::kTimes for the copies' times).
// Ownership: owned by its filter; counts on it. Threads: Receive [audio] never blocks; the rest
// [ui][engine]. Render-path rules: see engine/README.md.

#include "CDxFilterGraph.h"
#include "DShow.h"
#include "FilterPinHelpers.h"
#include "TeeDelivery.h"

template <class TBase, class TFilter>
class CCopyingInputPin : public TBase
{
public:
    CCopyingInputPin(TFilter* pFilter, HRESULT* phr)
        : TBase(TFilter::kInputObjectName, pFilter, pFilter->GetFilterLock(), phr, TFilter::kInputPinName), m_pFilter(pFilter)
    {
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override { return m_pFilter->CheckPinType(this, pmt); }

    HRESULT GetAllocator(IMemAllocator** ppAllocator) override
    {
        CAutoLock lock(this->m_pLock);
        return OfferSourceAllocator(m_pFilter->GetGraph(), &this->m_pAllocator, ppAllocator);
    }

    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override
    {
        HRESULT hr = m_pFilter->KeepAllocator(pAllocator);
        if (FAILED(hr))
            return hr;
        return TBase::NotifyAllocator(pAllocator, bReadOnly);
    }

    HRESULT BreakConnect() override
    {
        m_pFilter->ReleaseKeptAllocator();
        return TBase::BreakConnect();
    }

    HRESULT Receive(IMediaSample* pSample) override
    {
        return DeliverToOutputs(pSample, m_pFilter->OutputArray(), m_pFilter->GetOutputCount(), TFilter::kTimes);
    }

    HRESULT EndOfStream() override
    {
        HRESULT hr = DeliverEndOfStreamToOutputs(m_pFilter->OutputArray(), m_pFilter->GetOutputCount());
        TBase::EndOfStream();
        return hr;
    }

    HRESULT BeginFlush() override
    {
        HRESULT hr = DeliverBeginFlushToOutputs(m_pFilter->OutputArray(), m_pFilter->GetOutputCount());
        HRESULT hrOwn = TBase::BeginFlush();
        return FAILED(hr) ? hr : hrOwn;
    }

    HRESULT EndFlush() override
    {
        HRESULT hr = DeliverEndFlushToOutputs(m_pFilter->OutputArray(), m_pFilter->GetOutputCount());
        HRESULT hrOwn = TBase::EndFlush();
        return FAILED(hr) ? hr : hrOwn;
    }

    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override
    {
        HRESULT hr = DeliverNewSegmentToOutputs(m_pFilter->OutputArray(), m_pFilter->GetOutputCount(), tStart, tStop, dRate);
        TBase::NewSegment(tStart, tStop, dRate);
        return hr;
    }

    // The allocator agreed for the connection (borrowed), or null.
    IMemAllocator* ConnectionAllocator() const { return this->m_pAllocator; }

private:
    TFilter* m_pFilter; // owner
};
