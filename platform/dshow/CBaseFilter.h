#pragma once

// CBaseFilter: the kit's filter base (IBaseFilter, IMediaFilter, IAMovieSetup). A derived
// filter owns its pins and answers GetPin and GetPinCount. COM-counted; pins count on it.
// Threads: state changes on the UI or engine thread under the filter lock given at
// construction; streaming code reads m_State without the lock.

#include "CCritSec.h"
#include "CKitEnum.h"
#include "CUnknown.h"
#include "StrmIf.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup
{
public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    HRESULT GetClassID(CLSID* pClsID) override;

    // IMediaFilter. [ui][engine] may block on the filter lock.
    HRESULT GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    HRESULT SetSyncSource(IReferenceClock* pClock) override;
    HRESULT GetSyncSource(IReferenceClock** pClock) override;
    // Inactive on every connected pin, then stopped.
    HRESULT Stop() override;
    // From stopped, Active on every connected pin; then paused.
    HRESULT Pause() override;
    // From stopped, Pause first; Run(tStart) on every connected pin; then running.
    HRESULT Run(REFERENCE_TIME tStart) override;

    // IBaseFilter
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    // Keeps the graph (not referenced), its event sink when it answers IMediaEventSink (not
    // referenced either: the graph outlives its members) and a copy of the name.
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: the filter's own registration with the filter mapper from its setup data
    // (AMovieSetup.h); S_FALSE without setup data, else the mapper's answer.
    HRESULT Register() override;
    HRESULT Unregister() override;

    // The stream time: the clock's time minus the start time; VFW_E_NO_CLOCK without clock.
    virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);

    BOOL IsActive();
    BOOL IsStopped() const { return m_State == State_Stopped; }
    virtual int GetPinCount() = 0;
    // The n-th pin (borrowed), null when there is none.
    virtual CBasePin* GetPin(int n) = 0;
    virtual LONG GetPinVersion() { return m_PinVersion; }
    // The filter's registration record, or null (the default).
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }
    // Graph events go to the graph's event sink (EC_COMPLETE carries the filter as its second
    // parameter). The program's graph has none: nothing is raised (S_FALSE).
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    // [ui][engine] may block. Asks the graph to reconnect the pin, with the type when the graph
    // takes one (IFilterGraph2), else with its current type. VFW_E_NOT_IN_GRAPH outside a graph.
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);
    void IncrementPinVersion() { ++m_PinVersion; }
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    LPCWSTR GetFilterName() const { return m_pName; }

protected:
    FILTER_STATE m_State = State_Stopped;  // guarded by m_pLock for writes
    IReferenceClock* m_pClock = nullptr;   // one reference; guarded by m_pLock
    REFERENCE_TIME m_tStart = 0;           // guarded by m_pLock
    CLSID m_clsid;
    CCritSec* m_pLock;                     // the filter lock (borrowed)
    WCHAR* m_pName = nullptr;              // owned copy of the graph name
    IFilterGraph* m_pGraph = nullptr;      // not referenced
    IMediaEventSink* m_pSink = nullptr;    // the graph's, not referenced
    LONG m_PinVersion = 1;

    friend class CBasePin;
};

// CEnumPins: enumerates a filter's pins in GetPin order. COM-counted; holds a filter reference.
class CEnumPins : public CKitEnum<CEnumPins, IEnumPins, CBaseFilter>
{
public:
    CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins) : CKitEnum(pFilter, pEnumPins) {}

    HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    HRESULT Skip(ULONG cPins) override;
};
