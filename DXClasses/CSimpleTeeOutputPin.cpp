/*
 * Negotiates one output of the tee with its downstream pin. Offered types are checked for audio
 * format alone, and enumeration goes through the tee's input pin. Each connection gets the graph's
 * source allocator, sized from the input connection's allocator and then announced downstream; the
 * downstream pin's own allocator is never asked for.
 */
#include "CSimpleTeeOutputPin.h"

#include "CDxFilterGraph.h"
#include "CSimpleTee.h"
#include "CSimpleTeeInputPin.h"
#include "FilterPinHelpers.h"
#include "TeeDelivery.h"

CSimpleTeeOutputPin::CSimpleTeeOutputPin(CSimpleTee* pTee, HRESULT* phr)
    : CEasyOutputPin(u"CSimpleTeeOutputPin", pTee, pTee->GetTeeLock(), phr, u"MergeSwitchOPin"), m_pTee(pTee)
{
}

HRESULT CSimpleTeeOutputPin::CheckMediaType(const CMediaType* pmt)
{
    return CheckAudioMediaType(pmt, nullptr);
}

HRESULT CSimpleTeeOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    return GetCurrentTypeOnly(this, iPosition, pmt);
}

HRESULT CSimpleTeeOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    return EnumUpstreamTypes(m_pTee->GetInputPin(), ppEnum);
}

HRESULT CSimpleTeeOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    HRESULT hr = InitAllocator(ppAlloc);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES prop{};
    // Sizing precedes the notification, so the downstream pin is told of an allocator whose
    // buffers are already decided.
    hr = DecideBufferSize(*ppAlloc, &prop);
    if (SUCCEEDED(hr))
        hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    // A failed sizing or a refusal downstream gives back the reference and leaves a null result.
    if (FAILED(hr))
    {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CSimpleTeeOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return DecideCopyBufferSize(m_pTee->GetInputPin()->ConnectionAllocator(), m_pTee->GetGraph(), pAlloc, pProps);
}

HRESULT CSimpleTeeOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    if (ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    return m_pTee->GetGraph()->GetSourceAllocator(ppAlloc);
}

HRESULT CSimpleTeeOutputPin::Active()
{
    // Unconnected outputs report success without base activation, so a tee with spare outputs can
    // still start.
    return IsConnected() ? CEasyOutputPin::Active() : S_OK;
}
