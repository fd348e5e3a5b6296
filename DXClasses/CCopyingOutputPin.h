#pragma once

// CCopyingOutputPin<TBase, TFilter>: one output of a copying filter (the tee, the null synth)
// on a kit output pin (TBase: CBaseOutputPin, or CEasyOutputPin for rewiring while running).
// Checks types through TFilter::CheckPinType, proposes only its current type and enumerates the
// types of the input's upstream peer. Its buffers come from its own allocator (the graph's
// source allocator), one per delivery; with TFilter::kUseDownstreamEngineAllocator it first
// takes the downstream pin's allocator when that is the engine's own.
// Ownership: owned by its filter; counts on it. Threads: Deliver [audio] never blocks; the rest
// [ui][engine].

#include "CDxFilterGraph.h"
#include "DShow.h"
#include "MixUtils.h"
#include "TeeDelivery.h"

template <class TBase, class TFilter>
class CCopyingOutputPin : public TBase
{
public:
    CCopyingOutputPin(TFilter* pFilter, HRESULT* phr)
        : TBase(TFilter::kOutputObjectName, pFilter, pFilter->GetFilterLock(), phr, TFilter::kOutputPinName), m_pFilter(pFilter)
    {
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override { return m_pFilter->CheckPinType(this, pmt); }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override { return GetCurrentTypeOnly(this, iPosition, pmt); }
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override { return EnumUpstreamTypes(m_pFilter->GetInputPin(), ppEnum); }

    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override
    {
        if (pPin == nullptr || ppAlloc == nullptr)
            return E_POINTER;
        *ppAlloc = nullptr;
        ALLOCATOR_PROPERTIES prop{};
        IMemAllocator* pOffered = nullptr;
        if (TFilter::kUseDownstreamEngineAllocator && SUCCEEDED(pPin->GetAllocator(&pOffered)) && pOffered != nullptr)
        {
            if (IsOwnAllocator(pOffered, nullptr) && SUCCEEDED(DecideBufferSize(pOffered, &prop)) &&
                SUCCEEDED(pPin->NotifyAllocator(pOffered, FALSE)))
            {
                *ppAlloc = pOffered;
                return S_OK;
            }
            pOffered->Release();
        }
        HRESULT hr = InitAllocator(ppAlloc);
        if (FAILED(hr))
            return hr;
        hr = DecideBufferSize(*ppAlloc, &prop);
        if (SUCCEEDED(hr))
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
        if (FAILED(hr))
        {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        return hr;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        return DecideCopyBufferSize(m_pFilter->GetInputPin()->ConnectionAllocator(), m_pFilter->GetGraph(), pAlloc, pProps);
    }

    HRESULT InitAllocator(IMemAllocator** ppAlloc) override
    {
        if (ppAlloc == nullptr)
            return E_POINTER;
        *ppAlloc = nullptr;
        return m_pFilter->GetGraph()->GetSourceAllocator(ppAlloc);
    }

    HRESULT Active() override { return this->IsConnected() ? TBase::Active() : S_OK; }
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

private:
    TFilter* m_pFilter; // owner
};
