// CControlParamSet: automation envelopes (points of a render window, sending, flushing).
#include "CControlParamSet.h"

#include "CNivoEvent.h"
#include "IEnvelopeClock.h"

#include <new>

HRESULT CControlParamSet::AddAutomationPoint(const CNivoEvent& event, CEnvelopeTargetMap* pMap)
{
    CEnvelopeTargetMap& targets = pMap ? *pMap : m_envelopeTargets;
    IEnvelopeClock* pClock = GetEnvelopeClock();
    if (!pClock)
        return E_UNEXPECTED;
    double dSeconds = 0.0;
    HRESULT hr = pClock->TicksToSeconds(event.GetTime(), &dSeconds);
    if (FAILED(hr))
        return hr;
    m_scratchSegment.rtStart = static_cast<REFERENCE_TIME>(dSeconds * 10000000.0 + 0.5);
    m_scratchSegment.rtEnd = m_scratchSegment.rtStart + 1;
    m_scratchSegment.valStart = m_scratchSegment.valEnd = event.automation.fValue;
    const DWORD dwHandle = static_cast<DWORD>(event.automation.lParam);
    try
    {
        auto it = targets.find(dwHandle);
        if (it == targets.end())
            it = targets.emplace(dwHandle, std::make_unique<CEnvelopeTarget>()).first;
        it->second->AddPoint(m_scratchSegment);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CControlParamSet::ClearEnvelopePoints()
{
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
        pTarget->ClearPoints();
}

void CControlParamSet::ResetEnvelopeTargets()
{
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
        pTarget->Reset();
}

HRESULT CControlParamSet::SendEnvelopes(LONG t0, LONG t1)
{
    HRESULT hrFirst = S_OK;
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
    {
        const HRESULT hr = pTarget->SendEnvelope(this, dwHandle, t0, t1);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

HRESULT CControlParamSet::FlushPlugInEnvelopes(IUnknown* pPlugIn)
{
    if (!pPlugIn)
        return E_INVALIDARG;
    IMediaParams* pParams = nullptr;
    if (FAILED(pPlugIn->QueryInterface(__uuidof(IMediaParams), reinterpret_cast<void**>(&pParams))) || !pParams)
        return S_FALSE;
    IMediaParamInfo* pInfo = nullptr;
    HRESULT hr = pPlugIn->QueryInterface(__uuidof(IMediaParamInfo), reinterpret_cast<void**>(&pInfo));
    DWORD dwCount = 0;
    if (SUCCEEDED(hr))
        hr = pInfo->GetParamCount(&dwCount);
    for (DWORD i = 0; SUCCEEDED(hr) && i < dwCount; ++i)
        hr = pParams->FlushEnvelope(i, 0, 0x7FFFFFFFFFFFFFFFLL);
    if (pInfo)
        pInfo->Release();
    pParams->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CControlParamSet::GetSourceMediaParams(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance,
                                               IMediaParams** ppParams)
{
    if (!pdwIndex || !ppParams)
        return E_POINTER;
    *ppParams = nullptr;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    if (pClass)
        *pClass = pEntry->source;
    if (pInstance)
        *pInstance = pEntry->identity;
    IUnknown* pTarget = nullptr;
    HRESULT hr = FindParamTarget(dwHandle, pdwIndex, &pTarget);
    if (FAILED(hr))
        return hr;
    if (!pTarget)
        return S_FALSE;
    hr = pTarget->QueryInterface(__uuidof(IMediaParams), reinterpret_cast<void**>(ppParams));
    pTarget->Release();
    if (FAILED(hr))
    {
        *ppParams = nullptr;
        return S_FALSE;
    }
    return S_OK;
}
