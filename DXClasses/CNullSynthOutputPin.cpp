/*
 * Negotiates types and buffers for one output of the synth. Type checks go to the synth, while
 * enumeration draws on the input pin, so downstream sees what upstream can supply. DecideAllocator
 * tries the downstream allocator first and otherwise falls back to the graph's source allocator;
 * both paths size it through DecideBufferSize before telling the downstream pin.
 */
#include "CNullSynthOutputPin.h"

#include "CDxFilterGraph.h"
#include "CNullSynth.h"
#include "CNullSynthInputPin.h"
#include "MixUtils.h"
#include "TeeDelivery.h"

CNullSynthOutputPin::CNullSynthOutputPin(CNullSynth* pSynth, HRESULT* phr)
    : CBaseOutputPin(u"CNullSynthOutputPin", pSynth, pSynth->GetSynthLock(), phr, u"NullSynthOPin"), m_pSynth(pSynth)
{
}

HRESULT CNullSynthOutputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pSynth->CheckPinType(this, pmt);
}

HRESULT CNullSynthOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    return GetCurrentTypeOnly(this, iPosition, pmt);
}

HRESULT CNullSynthOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    return EnumUpstreamTypes(m_pSynth->GetInputPin(), ppEnum);
}

HRESULT CNullSynthOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES prop{};
    // The downstream pin's allocator when it is the engine's own.
    IMemAllocator* pOffered = nullptr;
    if (SUCCEEDED(pPin->GetAllocator(&pOffered)) && pOffered != nullptr)
    {
        // The tests run left to right, so a foreign allocator is never resized or announced. Any
        // failure falls through to the pin's own allocator.
        if (IsOwnAllocator(pOffered, nullptr) && SUCCEEDED(DecideBufferSize(pOffered, &prop)) &&
            SUCCEEDED(pPin->NotifyAllocator(pOffered, FALSE)))
        {
            *ppAlloc = pOffered;
            // The reference obtained from GetAllocator passes to the caller, hence no Release on
            // this path.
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
    // Once released, the pointer is nulled so that the caller cannot release it again.
    if (FAILED(hr))
    {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CNullSynthOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return DecideCopyBufferSize(m_pSynth->GetInputPin()->ConnectionAllocator(), m_pSynth->GetGraph(), pAlloc, pProps);
}

HRESULT CNullSynthOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    if (ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    return m_pSynth->GetGraph()->GetSourceAllocator(ppAlloc);
}

HRESULT CNullSynthOutputPin::Active()
{
    // An unconnected output has nothing to activate and must not make the whole filter's start
    // fail.
    return IsConnected() ? CBaseOutputPin::Active() : S_OK;
}
