#include "CEasyOutputPin.h"

CEasyOutputPin::CEasyOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pFilter, pLock, phr, pName)
{
}

HRESULT CEasyOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (pReceivePin == nullptr)
        return E_POINTER;
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = AgreeMediaType(pReceivePin, static_cast<const CMediaType*>(pmt));
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT CEasyOutputPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (pConnector == nullptr || pmt == nullptr)
        return E_POINTER;
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }
    const CMediaType* pcmt = static_cast<const CMediaType*>(pmt);
    hr = CheckMediaType(pcmt);
    if (hr != S_OK)
    {
        BreakConnect();
        if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG)
            hr = VFW_E_TYPE_NOT_ACCEPTED;
        return hr;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    SetMediaType(pcmt);
    hr = CompleteConnect(pConnector);
    if (FAILED(hr))
    {
        m_Connected->Release();
        m_Connected = nullptr;
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT CEasyOutputPin::Disconnect()
{
    return DisconnectInternal();
}
