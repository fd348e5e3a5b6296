/*
 * Stores the bus's document and ID, and fetches a free input pin from a mixer.
 */
#include "CProvisionalBus.h"

#include "CAudioMixerIPin.h"
#include "CBaseAudioMixer.h"

HRESULT CProvisionalBus::InitBus(CMidiDoc* pDocument, short nId)
{
    m_pDocument = pDocument;
    m_nId = nId;
    return S_OK;
}

HRESULT CProvisionalBus::GetMixerPin(IPin** ppPin)
{
    // No mixer is passed, so a valid ppPin is set to null and the call gives E_UNEXPECTED.
    return GetFreeMixerInput(nullptr, ppPin);
}

HRESULT CProvisionalBus::GetFreeMixerInput(CBaseAudioMixer* pMixer, IPin** ppPin)
{
    if (ppPin == nullptr)
        return E_POINTER;
    *ppPin = nullptr;
    if (pMixer == nullptr)
        return E_UNEXPECTED;
    CAudioMixerIPin* pPin = pMixer->GetFreeInputPin();
    if (pPin == nullptr)
        return E_OUTOFMEMORY;
    *ppPin = pPin;
    return S_OK;
}
