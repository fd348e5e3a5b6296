/*
 * Builds a filter that copies one input to several outputs and checks each offered type on its
 * own, without comparing it with the other pins. Creation reports pin failures through the
 * constructor's HRESULT.
 */
#include "CSimpleTee.h"

#include "FilterPinHelpers.h"

CSimpleTee::CSimpleTee(CDxFilterGraph* pGraph, int nOutputs, HRESULT* phr)
    : CCopyingFilter(u"CSimpleTee", CLSID_SimpleTee, pGraph)
{
    HRESULT hr = CreatePins(nOutputs);
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = hr;
}

HRESULT CSimpleTee::Create(CDxFilterGraph* pGraph, int nOutputs, CSimpleTee** ppTee)
{
    if (ppTee == nullptr)
        return E_POINTER;
    *ppTee = nullptr;
    if (pGraph == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    CSimpleTee* pTee = new (std::nothrow) CSimpleTee(pGraph, nOutputs, &hr);
    return Hand(pTee, hr, ppTee);
}

HRESULT CSimpleTee::CheckPinType(CBasePin* /*pPin*/, const CMediaType* pmt)
{
    return CheckAudioMediaType(pmt, nullptr);
}

HRESULT CSimpleTee::Pause()
{
    CAutoLock lock(&m_csFilter);
    // A repeated pause returns here, so EndUnconnectedInput runs only on a real transition.
    if (m_State == State_Paused)
        return S_OK;
    HRESULT hr = CBaseFilter::Pause();
    EndUnconnectedInput();
    return hr;
}
