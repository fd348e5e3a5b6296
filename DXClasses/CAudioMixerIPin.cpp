/*
 * Queues what one upstream pin sends and lets the mixer use it in step with the other inputs.
 * Receive pushes a sample and at once calls the mixer's ProcessInputs, which comes back through
 * PopHead once a mix has used the head. End of stream is held back until the queue runs empty. The
 * queue and the ended flag are shared with the mixer, so PopHead must be called with the mixer's
 * lock held.
 */
#include "CAudioMixerIPin.h"

#include "CBaseAudioMixer.h"
#include "CDxFilterGraph.h"
#include "FilterPinHelpers.h"

#include <cstring>

CAudioMixerIPin::CAudioMixerIPin(CBaseAudioMixer* pMixer, int nIndex, LPCWSTR pszPinName, HRESULT* phr)
    : CEasyInputPin(u"CAudioMixerIPin", pMixer, pMixer->GetMixerLock(), phr, pszPinName), m_pMixer(pMixer),
      m_nIndex(nIndex)
{
}

HRESULT CAudioMixerIPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pMixer->CheckInputTypeAt(m_nIndex, pmt);
}

HRESULT CAudioMixerIPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    // Cleared first, so a type with a missing or short format block leaves 0 channels and FALSE
    // instead of an earlier type's values.
    m_nChannels = 0;
    m_bStereoFloat = FALSE;
    if (pmt->pbFormat != nullptr && pmt->cbFormat >= sizeof(WAVEFORMATEX))
    {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
        m_nChannels = wfx.nChannels;
        // Only the plain float tag counts: an extensible format gives FALSE even when its
        // subformat is float.
        m_bStereoFloat = (wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx.wBitsPerSample == 32 && wfx.nChannels == 2);
    }
    return S_OK;
}

HRESULT CAudioMixerIPin::CheckConnect(IPin* pPin)
{
    // Never to the mixer's own output.
    if (m_pMixer->IsPinOfThisMixer(pPin))
        return E_FAIL;
    return CEasyInputPin::CheckConnect(pPin);
}

HRESULT CAudioMixerIPin::BreakConnect()
{
    HRESULT hr = CEasyInputPin::BreakConnect();
    m_mt.majortype = GUID_NULL;
    m_nChannels = 0;
    m_bStereoFloat = FALSE;
    return hr;
}

HRESULT CAudioMixerIPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    // The types of the upstream peer of the first other connected input.
    for (int i = 0; i < m_pMixer->GetInputCount(); ++i)
    {
        CAudioMixerIPin* pOther = m_pMixer->GetInput(i);
        if (pOther != this && pOther->IsConnected() && pOther->GetConnected() != nullptr)
            return pOther->GetConnected()->EnumMediaTypes(ppEnum);
    }
    return E_UNEXPECTED;
}

HRESULT CAudioMixerIPin::GetAllocator(IMemAllocator** ppAllocator)
{
    CAutoLock lock(m_pLock);
    return OfferSourceAllocator(m_pMixer->GetGraph(), &m_pAllocator, ppAllocator);
}

HRESULT CAudioMixerIPin::Active()
{
    // An ended flag left from the last run would make Receive refuse every sample.
    m_bEndOfStream = FALSE;
    return S_OK;
}

HRESULT CAudioMixerIPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IReceiveReadOnly)
        return GetInterface(static_cast<IReceiveReadOnly*>(this), ppv);
    return CEasyInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioMixerIPin::ReceiveReadOnly(IMediaSample* pSample)
{
    const HRESULT hr = Receive(pSample);
    return hr == S_FALSE ? S_OK : hr;
}

HRESULT CAudioMixerIPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    CCritSec* pLock = m_pMixer->GetMixerLock();
    // Render path: the lock is only tried (edits take it under the document's graph lock).
    if (!pLock->TryLock())
        return S_FALSE;
    HRESULT hr = S_FALSE;
    // Push comes last, so an ended or stopped input queues nothing.
    if (!m_bEndOfStream && !m_pMixer->IsStopped() && m_fifo.Push(pSample))
        hr = m_pMixer->ProcessInputs();
    pLock->Unlock();
    return hr;
}

void CAudioMixerIPin::PopHead()
{
    // With two samples queued at end of stream, the first pop leaves one and reports nothing; the
    // second empties the queue and calls InputEnded.
    m_fifo.Pop();
    if (m_bEndOfStream && m_fifo.IsEmpty())
        m_pMixer->InputEnded();
}

HRESULT CAudioMixerIPin::EndOfStream()
{
    CAutoLock lock(m_pLock);
    if (m_pMixer->IsStopped())
        return VFW_E_WRONG_STATE;
    m_bEndOfStream = TRUE;
    if (m_fifo.IsEmpty())
        return m_pMixer->InputEnded();
    return S_OK;
}

HRESULT CAudioMixerIPin::BeginFlush()
{
    // The pin's own flush starts first, so its failure leaves the mixer's queues untouched.
    HRESULT hr = CEasyInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pMixer->OnBeginFlush();
}

HRESULT CAudioMixerIPin::EndFlush()
{
    HRESULT hr = m_pMixer->OnEndFlush();
    if (FAILED(hr))
        return hr;
    // Reached only when the mixer ended its flush; on failure the input stays ended.
    m_bEndOfStream = FALSE;
    return CEasyInputPin::EndFlush();
}
