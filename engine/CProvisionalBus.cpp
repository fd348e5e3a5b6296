#include "CProvisionalBus.h"

HRESULT CProvisionalBus::InitBus(CMidiDoc* pDocument, short nId)
{
    m_pDocument = pDocument;
    m_nId = nId;
    return S_OK;
}

HRESULT CProvisionalBus::GetMixerPin(IPin** ppPin)
{
    if (ppPin == nullptr)
        return E_POINTER;
    *ppPin = nullptr;
    return E_UNEXPECTED;
}
