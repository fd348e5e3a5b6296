/*
 * Passes a plug-in's parameter notices on to the control parameter set: value changes go straight
 * through with the source's id, while the begin and end of a capture share one helper that turns
 * plug-in indices into set handles.
 */
#include "CParamCallbackProxy.h"

HRESULT CParamCallbackProxy::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IMediaParamsUICallback)))
    {
        *ppv = static_cast<IMediaParamsUICallback*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CParamCallbackProxy::ParamsBeginCapture(DWORD* aIndex, DWORD cPoints)
{
    return Capture(aIndex, cPoints, TRUE);
}

HRESULT CParamCallbackProxy::ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData)
{
    HRESULT hr = m_pSet->OnPlugInParamsChanged(m_id, aIndex, cPoints, paData);
    // Other success codes, such as S_FALSE, become S_OK for the plug-in.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CParamCallbackProxy::ParamsEndCapture(DWORD* aIndex, DWORD cPoints)
{
    return Capture(aIndex, cPoints, FALSE);
}

HRESULT CParamCallbackProxy::Capture(const DWORD* aIndex, DWORD cPoints, BOOL bBegin)
{
    DWORD range[2] = {};
    // range[0] is the source's first handle and range[1] limits cPoints. With a first handle of
    // 40, index 2 edits handle 42.
    if (m_pSet->ListSourceParams(m_id.source, m_id.identity, nullptr, nullptr, range) != S_OK || cPoints > range[1])
        return E_UNEXPECTED;
    if (cPoints && !aIndex)
        return E_POINTER;
    for (DWORD i = 0; i < cPoints; ++i)
    {
        if (bBegin)
            m_pSet->BeginParamEdit(range[0] + aIndex[i], static_cast<int>(CControlParamSet::kPlugInEditorBit));
        else
            m_pSet->EndParamEdit(range[0] + aIndex[i], static_cast<int>(CControlParamSet::kPlugInEditorBit));
    }
    return S_OK;
}
