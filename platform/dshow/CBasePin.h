#pragma once

// CBasePin: the kit's pin base (IPin, IQualityControl). A pin counts its references on its
// filter, which owns it. Connection changes run on the UI or engine thread under the lock
// given at construction; a derived pin supplies CheckMediaType and GetMediaType.

#include "CBaseFilter.h"
#include "CMediaType.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl
{
public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // A pin's references are its filter's.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // IPin
    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT QueryId(LPWSTR* Id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override = 0;
    HRESULT EndFlush() override = 0;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl
    HRESULT Notify(IBaseFilter* pSender, Quality q) override;
    HRESULT SetSink(IQualityControl* piqc) override;

    // Hooks of a derived pin.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The type at iPosition: VFW_S_NO_MORE_ITEMS past the end; E_UNEXPECTED by default.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
    void IncrementTypeVersion() { ++m_TypeVersion; }
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME /*tStart*/) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->m_State == State_Stopped; }
    LPCWSTR Name() const { return m_pName; }
    CMediaType& CurrentMediaType() { return m_mt; }

protected:
    // The kit's type agreement: a complete type is tried as it is, a partial or missing one
    // through the enumerated types of both pins.
    virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    HRESULT DisconnectInternal();
    // A refusal from CheckMediaType as the connection call answers it: S_FALSE (and any other
    // success), E_FAIL and E_INVALIDARG become VFW_E_TYPE_NOT_ACCEPTED; other failures stay.
    static HRESULT MapTypeRefusal(HRESULT hr);

    WCHAR* m_pName = nullptr;
    IPin* m_Connected = nullptr;        // one reference; changed only by connection calls
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;                  // borrowed
    BOOL m_bRunTimeError = FALSE;
    BOOL m_bCanReconnectWhenActive = FALSE;
    BOOL m_bTryMyTypesFirst = FALSE;
    CBaseFilter* m_pFilter;             // owner (not referenced)
    IQualityControl* m_pQSink = nullptr; // not referenced
    LONG m_TypeVersion = 1;
    CMediaType m_mt;                    // the connection's type
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    double m_dRate = 1.0;
};

// CEnumMediaTypes: the types of a pin, through its GetMediaType. COM-counted; holds a pin reference.
class CEnumMediaTypes : public CKitEnum<CEnumMediaTypes, IEnumMediaTypes, CBasePin>
{
public:
    CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes) : CKitEnum(pPin, pEnumMediaTypes) {}

    HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    HRESULT Skip(ULONG cMediaTypes) override;
};
