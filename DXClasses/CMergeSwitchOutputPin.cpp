/*
 * Negotiates types and buffers for one output of the switch, borrowing what it can from the
 * inputs. Type checks are delegated to input 0, and type enumeration to the peer of a connected
 * input. On connection DecideAllocator fetches the graph's source allocator through InitAllocator,
 * sizes it in DecideBufferSize and only then announces it to the downstream pin. The channel count
 * kept by SetMediaType shapes the type proposed while no format is held.
 */
#include "CMergeSwitchOutputPin.h"

#include "CDxFilterGraph.h"
#include "TeeDelivery.h"
#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"

#include <algorithm>
#include <cstring>

CMergeSwitchOutputPin::CMergeSwitchOutputPin(CMergeSwitch* pSwitch, HRESULT* phr)
    : CEasyOutputPin(u"CMergeSwitchOutputPin", pSwitch, pSwitch->GetSwitchLock(), phr, u"MergeSwitchOPin"), m_pSwitch(pSwitch)
{
}

HRESULT CMergeSwitchOutputPin::CheckMediaType(const CMediaType* pmt)
{
    // The same rule as the inputs: float, 1 or 2 channels at the graph's rate.
    CMergeSwitchInputPin* pInput = m_pSwitch->GetInputPin(0);
    // Input 0 serves only as the holder of the rule, so it need not be connected.
    return pInput != nullptr ? pInput->CheckMediaType(pmt) : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMergeSwitchOutputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    if (pmt->pbFormat != nullptr && pmt->cbFormat >= sizeof(WAVEFORMATEX))
    {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
        m_nChannels = wfx.nChannels;
    }
    return S_OK;
}

HRESULT CMergeSwitchOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    // One type is offered, at position 0. The code returned here is a success code, so callers
    // must compare for it and not just test FAILED.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    CDxFilterGraph* pGraph = m_pSwitch->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    // With no usable format held, a float type is built: mono if the last channel count was 1,
    // otherwise stereo.
    if (m_mt.pbFormat == nullptr || m_mt.cbFormat < sizeof(WAVEFORMATEX))
        return pGraph->BuildFloatMediaType(pmt, m_nChannels == 1 ? 1 : 2);
    *pmt = m_mt;
    // CMediaType assignment duplicates the format block, so the edits below leave m_mt as it was.
    auto* pwfx = reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat);
    pwfx->nSamplesPerSec = pGraph->GetSampleRate();
    // The byte rate has to follow the new sample rate: 8-byte frames at 44100 give 352800.
    pwfx->nAvgBytesPerSec = pwfx->nBlockAlign * pwfx->nSamplesPerSec;
    return S_OK;
}

HRESULT CMergeSwitchOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    for (int i = 0; i < m_pSwitch->GetInputCount(); ++i)
    {
        CMergeSwitchInputPin* pInput = m_pSwitch->GetInputPin(i);
        // The first connected input decides; its peer's result is returned even if it is a
        // failure.
        if (pInput->IsConnected() && pInput->GetConnected() != nullptr)
            return pInput->GetConnected()->EnumMediaTypes(ppEnum);
    }
    return VFW_E_NOT_CONNECTED;
}

HRESULT CMergeSwitchOutputPin::CheckConnect(IPin* pPin)
{
    if (m_pSwitch->IsPinOfThisSwitch(pPin))
        return E_FAIL;
    return CEasyOutputPin::CheckConnect(pPin);
}

HRESULT CMergeSwitchOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    // Always the switch's own allocator.
    HRESULT hr = InitAllocator(ppAlloc);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES prop{};
    // The result is ignored on purpose of the zeroed struct: a pin that states no requirements
    // leaves zeros, which DecideBufferSize can handle.
    pPin->GetAllocatorRequirements(&prop);
    hr = DecideBufferSize(*ppAlloc, &prop);
    if (SUCCEEDED(hr))
        hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    // On failure the reference from InitAllocator is given back and the caller sees null.
    if (FAILED(hr))
    {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CMergeSwitchOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    CDxFilterGraph* pGraph = m_pSwitch->GetGraph();
    ALLOCATOR_PROPERTIES request = *pProps;
    // The downstream buffer count is replaced: it starts at 1 and is raised only by the allocator
    // of the first connected input that has one. The break keeps later inputs from being asked.
    request.cBuffers = 1;
    for (int i = 0; i < m_pSwitch->GetInputCount(); ++i)
    {
        CMergeSwitchInputPin* pInput = m_pSwitch->GetInputPin(i);
        IMemAllocator* pInputAllocator = pInput->ConnectionAllocator();
        if (pInput->IsConnected() && pInputAllocator != nullptr)
        {
            ALLOCATOR_PROPERTIES inputProps{};
            if (SUCCEEDED(pInputAllocator->GetProperties(&inputProps)) && inputProps.cBuffers > 1)
                request.cBuffers = inputProps.cBuffers;
            break;
        }
    }
    if (request.cbAlign == 0)
        request.cbAlign = 16;
    // The downstream size is replaced as well. Eight bytes hold one stereo float frame, so the
    // 441-frame fallback gives 441 * 8 + 32 = 3560 bytes, and a mono connection gets the same
    // size.
    request.cbBuffer = (pGraph != nullptr ? pGraph->GetBufferFrames() : 441) * 8 + 32;
    return SetSharedAllocatorProperties(pAlloc, request, pProps);
}

HRESULT CMergeSwitchOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    if (ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    CDxFilterGraph* pGraph = m_pSwitch->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    return pGraph->GetSourceAllocator(ppAlloc);
}

HRESULT CMergeSwitchOutputPin::Active()
{
    // An unconnected output reports success without reaching the base class, so unused outputs do
    // not fail activation.
    return IsConnected() ? CEasyOutputPin::Active() : S_OK;
}
