/*
 * Presents the mixer's output downstream and leaves nearly every decision to the mixer: which
 * types fit, how large the buffers are and what follows a type change. The pin itself keeps the
 * channel count of the agreed type and picks the types to propose.
 */
#include "CAudioMixerOPin.h"

#include "CBaseAudioMixer.h"
#include "CDxFilterGraph.h"

#include <cstring>

CAudioMixerOPin::CAudioMixerOPin(CBaseAudioMixer* pMixer, HRESULT* phr)
    : CEasyOutputPin(u"CAudioMixerOPin", pMixer, pMixer->GetMixerLock(), phr, u"MixerOutput"), m_pMixer(pMixer)
{
}

HRESULT CAudioMixerOPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pMixer->CheckOutputTypeAndPeer(pmt);
}

HRESULT CAudioMixerOPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    if (pmt->pbFormat != nullptr && pmt->cbFormat >= sizeof(WAVEFORMATEX))
    {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
        // A type without a full format block keeps the previous count, which starts at 2.
        m_nChannels = wfx.nChannels;
    }
    return m_pMixer->OnOutputTypeSet(pmt);
}

HRESULT CAudioMixerOPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    // A success code, so callers must compare the value to notice the end of the list.
    if (iPosition > 1)
        return VFW_S_NO_MORE_ITEMS;
    CDxFilterGraph* pGraph = m_pMixer->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    if (iPosition == 0)
    {
        HRESULT hr = pGraph->BuildFloatMediaType(pmt, 2);
        if (SUCCEEDED(hr) && m_pMixer->CheckOutputType(pmt) == S_OK)
            return S_OK;
    }
    // Reached by position 1, and by position 0 when stereo cannot be built or is refused; such a
    // mixer proposes mono at both positions.
    return pGraph->BuildFloatMediaType(pmt, 1);
}

HRESULT CAudioMixerOPin::CheckConnect(IPin* pPin)
{
    // Never to one of the mixer's own inputs.
    if (m_pMixer->IsPinOfThisMixer(pPin))
        return E_FAIL;
    return CEasyOutputPin::CheckConnect(pPin);
}

HRESULT CAudioMixerOPin::BreakConnect()
{
    HRESULT hr = CEasyOutputPin::BreakConnect();
    // Marks the output as untyped: CheckConnectionsTyped then fails, and a flush arriving at an
    // input stops there with E_FAIL.
    m_mt.majortype = GUID_NULL;
    return hr;
}

HRESULT CAudioMixerOPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return m_pMixer->DecideOutputBufferSize(pAlloc, pProps);
}

HRESULT CAudioMixerOPin::InitAllocator(IMemAllocator** ppAlloc)
{
    if (ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    CDxFilterGraph* pGraph = m_pMixer->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    return pGraph->GetSourceAllocator(ppAlloc);
}
