/*
 * Builds a filter that passes its input on to 1 to 64 outputs and binds its pins to one media
 * type. A connected pin other than the asking one serves as the model, the input before any
 * output, and an offer must equal its current type. Pausing runs the base transition first, then
 * EndUnconnectedInput, both under the filter lock.
 */
#include "CNullSynth.h"

CNullSynth::CNullSynth(CDxFilterGraph* pGraph, HRESULT* phr, int nOutputs)
    : CCopyingFilter(u"CNullSynth", CLSID_NullSynthFilter, pGraph)
{
    HRESULT hr = (pGraph == nullptr || nOutputs < 1 || nOutputs > kMaxOutputs) ? E_INVALIDARG : CreatePins(nOutputs);
    // An error already in *phr is kept; the result here replaces only a success code.
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = hr;
}

HRESULT CNullSynth::Create(CDxFilterGraph* pGraph, int nOutputs, CNullSynth** ppSynth)
{
    if (ppSynth == nullptr)
        return E_POINTER;
    *ppSynth = nullptr;
    HRESULT hr = S_OK;
    CNullSynth* pSynth = new (std::nothrow) CNullSynth(pGraph, &hr, nOutputs);
    return Hand(pSynth, hr, ppSynth);
}

HRESULT CNullSynth::CheckPinType(CBasePin* pPin, const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CBasePin* pModel = nullptr;
    if (m_pInput->IsConnected() && m_pInput != pPin)
        pModel = m_pInput;
    for (size_t i = 0; pModel == nullptr && !m_pInput->IsConnected() && i < m_outputs.size(); ++i)
    {
        if (m_outputs[i]->IsConnected() && m_outputs[i] != pPin)
            pModel = m_outputs[i];
    }
    if (pModel == nullptr)
        return S_OK;
    return *pmt == pModel->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CNullSynth::Pause()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Pause();
    EndUnconnectedInput();
    return hr;
}
