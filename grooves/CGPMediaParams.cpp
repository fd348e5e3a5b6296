/*
 * Implements a COM media-parameter object that reports no parameters to a host, yet keeps one
 * value reachable at index 0. Create seeds that value's envelope and hands out the first
 * reference. GetParam and SetParam go straight to the envelope, while the three callback methods
 * first update it and then pass the same arguments to the registered UI callback, if there is one.
 * Envelope requests only have their arguments checked.
 */
#include "CGPMediaParams.h"

#include <new>

namespace
{
    // The groove player's one parameter: an all-zero description (an integer from 0 to 0).
    const MP_PARAMINFO kPlayerParam{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""};
}

HRESULT CGPMediaParams::Create(CGPMediaParams** ppOut, IUnknown* pOwner)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    // The owner is required because QueryInterface forwards to it without a null test.
    if (!pOwner)
        return E_POINTER;
    CGPMediaParams* p = new (std::nothrow) CGPMediaParams(pOwner);
    if (!p)
        return E_OUTOFMEMORY;
    // The description has zero width, so the envelope stores values unchanged: SetParam(0, 0.7)
    // reads back as 0.7, neither clamped nor rounded to an integer.
    p->m_envelopes[0].LoadDescription(kPlayerParam, 0.0f, 0.0f);
    // The count starts at 0, so this call creates the one reference the caller receives.
    p->AddRef();
    *ppOut = p;
    return S_OK;
}

CGPMediaParams::~CGPMediaParams()
{
    if (m_pCallback)
        m_pCallback->Release();
}

HRESULT CGPMediaParams::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The cast picks one of the four interface bases, since a direct conversion to IUnknown would
    // be ambiguous.
    if (riid == IID_IUnknown)
    {
        *ppv = static_cast<IMediaParams*>(this);
        AddRef();
        return S_OK;
    }
    return m_pOwner->QueryInterface(riid, ppv);
}

ULONG CGPMediaParams::AddRef()
{
    return ++m_cRef;
}

ULONG CGPMediaParams::Release()
{
    // The count is copied first because m_cRef no longer exists once the object has deleted
    // itself.
    const ULONG n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CGPMediaParams::GetParam(DWORD dwParamIndex, MP_DATA* pValue)
{
    if (dwParamIndex != 0)
        return E_INVALIDARG;
    if (!pValue)
        return E_POINTER;
    *pValue = m_envelopes[0].GetValue();
    return S_OK;
}

HRESULT CGPMediaParams::SetParam(DWORD dwParamIndex, MP_DATA value)
{
    if (dwParamIndex != 0)
        return E_INVALIDARG;
    m_envelopes[0].SetValue(value);
    return S_OK;
}

HRESULT CGPMediaParams::AddEnvelope(DWORD dwParamIndex, DWORD cSegments, MP_ENVELOPE_SEGMENT* pEnvelopeSegments)
{
    if (dwParamIndex != static_cast<DWORD>(-1))
        return E_INVALIDARG;
    // Tested before the pointer, so a null array with a zero count succeeds.
    if (cSegments == 0)
        return S_OK;
    if (!pEnvelopeSegments)
        return E_POINTER;
    return S_OK;
}

HRESULT CGPMediaParams::FlushEnvelope(DWORD dwParamIndex, REFERENCE_TIME refTimeStart, REFERENCE_TIME refTimeEnd)
{
    return (dwParamIndex == static_cast<DWORD>(-1) && refTimeStart <= refTimeEnd) ? S_OK : E_INVALIDARG;
}

HRESULT CGPMediaParams::SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA)
{
    return guidTimeFormat == GUID_TIME_REFERENCE ? S_OK : E_INVALIDARG;
}

HRESULT CGPMediaParams::GetParamCount(DWORD* pdwParams)
{
    // A count of 0 agrees with GetParamInfo and GetParamText, which reject every index.
    if (!pdwParams)
        return E_POINTER;
    *pdwParams = 0;
    return S_OK;
}

HRESULT CGPMediaParams::GetParamInfo(DWORD, MP_PARAMINFO*)
{
    return E_INVALIDARG;
}

HRESULT CGPMediaParams::GetParamText(DWORD, WCHAR**)
{
    return E_INVALIDARG;
}

HRESULT CGPMediaParams::GetNumTimeFormats(DWORD* pdwNumTimeFormats)
{
    if (!pdwNumTimeFormats)
        return E_POINTER;
    *pdwNumTimeFormats = 1;
    return S_OK;
}

HRESULT CGPMediaParams::GetSupportedTimeFormat(DWORD dwFormatIndex, GUID* pguidTimeFormat)
{
    if (!pguidTimeFormat)
        return E_POINTER;
    if (dwFormatIndex != 0)
        return E_INVALIDARG;
    *pguidTimeFormat = GUID_TIME_REFERENCE;
    return S_OK;
}

HRESULT CGPMediaParams::GetCurrentTimeFormat(GUID* pguidTimeFormat, MP_TIMEDATA* pTimeData)
{
    if (!pguidTimeFormat)
        return E_POINTER;
    *pguidTimeFormat = GUID_TIME_REFERENCE;
    if (pTimeData)
        *pTimeData = 0;
    return S_OK;
}

HRESULT CGPMediaParams::SetUICallback(IMediaParamsUICallback* pICallback)
{
    // Taking the new reference before dropping the old one keeps the callback alive when the same
    // pointer is set again.
    if (pICallback)
        pICallback->AddRef();
    if (m_pCallback)
        m_pCallback->Release();
    m_pCallback = pICallback;
    return S_OK;
}

HRESULT CGPMediaParams::SetCapture(const DWORD* aIndex, DWORD cPoints, BOOL bCaptured)
{
    if (cPoints && !aIndex)
        return E_POINTER;
    for (DWORD i = 0; i < cPoints; ++i)
    {
        // Other indexes are skipped without an error, so {0, 3} marks parameter 0 and succeeds.
        if (aIndex[i] == 0)
            m_envelopes[0].SetCaptured(bCaptured);
    }
    return S_OK;
}

HRESULT CGPMediaParams::ParamsBeginCapture(DWORD* aIndex, DWORD cPoints)
{
    HRESULT hr = SetCapture(aIndex, cPoints, TRUE);
    if (FAILED(hr))
        return hr;
    return m_pCallback ? m_pCallback->ParamsBeginCapture(aIndex, cPoints) : S_OK;
}

HRESULT CGPMediaParams::ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData)
{
    if (cPoints && (!aIndex || !paData))
        return E_POINTER;
    for (DWORD i = 0; i < cPoints; ++i)
    {
        // Values are applied in order up to the first bad index. With {0, 2} the first value stays
        // stored, E_INVALIDARG is returned and the callback is not told.
        HRESULT hr = SetParam(aIndex[i], paData[i]);
        if (FAILED(hr))
            return hr;
    }
    return m_pCallback ? m_pCallback->ParamsChanged(aIndex, cPoints, paData) : S_OK;
}

HRESULT CGPMediaParams::ParamsEndCapture(DWORD* aIndex, DWORD cPoints)
{
    HRESULT hr = SetCapture(aIndex, cPoints, FALSE);
    if (FAILED(hr))
        return hr;
    return m_pCallback ? m_pCallback->ParamsEndCapture(aIndex, cPoints) : S_OK;
}
