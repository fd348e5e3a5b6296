#pragma once

// CEasyPin<TPin>: a kit pin (CBaseInputPin or CBaseOutputPin) with Connect, ReceiveConnection
// and Disconnect replaced: no state check, so that the graph can be rewired while its filters
// run. The base of CEasyInputPin and CEasyOutputPin.
// Ownership: owned by its filter; counts on it. Threads: connection calls [ui][engine] may block,
// serialised by the graph builder's lock; streaming [audio] never blocks.
// Locks: the three connection calls hold the filter's lock (the one given to the constructor),
// as the kit's pins do: a render thread reads the connection under it (a try-lock on the device
// thread, which skips the block when a connection change holds it).

#include "DShow.h"

template <class TPin>
class CEasyPin : public TPin
{
public:
    CEasyPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
        : TPin(pObjectName, pFilter, pLock, phr, pName)
    {
    }

    // E_POINTER, VFW_E_ALREADY_CONNECTED, or the kit's type agreement (BreakConnect on failure).
    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override
    {
        if (pReceivePin == nullptr)
            return E_POINTER;
        CAutoLock lock(this->m_pLock);
        if (this->m_Connected != nullptr)
            return VFW_E_ALREADY_CONNECTED;
        HRESULT hr = this->AgreeMediaType(pReceivePin, static_cast<const CMediaType*>(pmt));
        if (FAILED(hr))
        {
            this->BreakConnect();
            return hr;
        }
        return S_OK;
    }

    // E_POINTER, VFW_E_ALREADY_CONNECTED, CheckConnect, CheckMediaType (anything but S_OK is
    // refused; S_FALSE, E_FAIL and E_INVALIDARG as VFW_E_TYPE_NOT_ACCEPTED), CompleteConnect.
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override
    {
        if (pConnector == nullptr || pmt == nullptr)
            return E_POINTER;
        CAutoLock lock(this->m_pLock);
        if (this->m_Connected != nullptr)
            return VFW_E_ALREADY_CONNECTED;
        HRESULT hr = this->CheckConnect(pConnector);
        if (FAILED(hr))
        {
            this->BreakConnect();
            return hr;
        }
        const CMediaType* pcmt = static_cast<const CMediaType*>(pmt);
        hr = this->CheckMediaType(pcmt);
        if (hr != S_OK)
        {
            this->BreakConnect();
            return CBasePin::MapTypeRefusal(hr);
        }
        this->m_Connected = pConnector;
        this->m_Connected->AddRef();
        this->SetMediaType(pcmt);
        hr = this->CompleteConnect(pConnector);
        if (FAILED(hr))
        {
            this->m_Connected->Release();
            this->m_Connected = nullptr;
            this->BreakConnect();
            return hr;
        }
        return S_OK;
    }

    // S_FALSE when not connected; BreakConnect's failure keeps the connection.
    HRESULT Disconnect() override
    {
        CAutoLock lock(this->m_pLock);
        return this->DisconnectInternal();
    }
};
