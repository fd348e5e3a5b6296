/*
 * Runs a DirectShow filter's state changes, clock, graph membership and pin lookup on top of the
 * GetPinCount and GetPin that a derived filter supplies. Stop, Pause and Run walk the connected
 * pins under the filter lock and write the new state only after the walk, so a pin called
 * meanwhile still sees the previous one. A start from stopped passes through Pause, which gives
 * the pins Active before Run. JoinFilterGraph stores the graph and sink that QueryFilterInfo,
 * NotifyEvent and ReconnectPin use later. The enumerator at the end walks the same pins by index.
 */
#include "CBaseFilter.h"

#include "AMovieSetup.h"
#include "CBasePin.h"

#include <cstring>
#include <new>

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock)
{
}

// The result pointer is never written, so the caller must initialise its HRESULT before
// construction.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* /*phr*/)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

// Only the name and the clock are given back; the graph and sink pointers hold no reference, so
// releasing them here would unbalance their counts.
CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    if (m_pClock != nullptr)
        m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IBaseFilter)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter)
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// Transitions finish inside Stop, Pause and Run, so there is nothing to wait for and the timeout
// is ignored.
HRESULT CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE* State)
{
    if (State == nullptr)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released: when both are the same object,
    // the other order could drop its last reference.
    if (pClock != nullptr)
        pClock->AddRef();
    if (m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (pClock == nullptr)
        return E_POINTER;
    // The lock keeps SetSyncSource from releasing the clock between the copy and the AddRef.
    // Without a clock the caller gets null and S_OK.
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock != nullptr)
        m_pClock->AddRef();
    return S_OK;
}

// A failing pin does not end the walk: the remaining connected pins still get Inactive, and the
// filter ends up stopped in any case. The first failure is returned, so if pin 0 answers
// VFW_E_NO_ALLOCATOR and pin 1 S_OK, the result is VFW_E_NO_ALLOCATOR.
HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped)
    {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++)
        {
            CBasePin* pPin = GetPin(c);
            if (pPin != nullptr && pPin->IsConnected())
            {
                HRESULT hrTmp = pPin->Inactive();
                if (FAILED(hrTmp) && SUCCEEDED(hr))
                    hr = hrTmp;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only on the way up from stopped. Going from running to paused changes the
    // state alone, without a call to the pins.
    if (m_State == State_Stopped)
    {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++)
        {
            CBasePin* pPin = GetPin(c);
            if (pPin != nullptr && pPin->IsConnected())
            {
                // A failure returns before the state is written, so the filter still counts as
                // stopped.
                HRESULT hr = pPin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before the pins run, so that a pin asking for StreamTime inside its Run already gets
    // it relative to the new start.
    m_tStart = tStart;
    if (m_State == State_Stopped)
    {
        // Pause takes the filter lock again on this thread, so the lock must be recursive.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // When the filter already runs, a second Run only replaces the start time.
    if (m_State != State_Running)
    {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++)
        {
            CBasePin* pPin = GetPin(c);
            if (pPin != nullptr && pPin->IsConnected())
            {
                HRESULT hr = pPin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// With the clock at 50,000,000 and a start time of 30,000,000 the result is 20,000,000, two
// seconds in 100 ns units. It is negative while the start time lies ahead. A success code other
// than S_OK from the clock is folded into S_OK.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream)
{
    if (m_pClock == nullptr)
        return VFW_E_NO_CLOCK;
    HRESULT hr = m_pClock->GetTime(&rtStream);
    if (FAILED(hr))
        return hr;
    rtStream -= m_tStart;
    return S_OK;
}

BOOL CBaseFilter::IsActive()
{
    return m_State != State_Stopped ? TRUE : FALSE;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (ppPin == nullptr || Id == nullptr)
        return E_POINTER;
    *ppPin = nullptr;
    CAutoLock lock(m_pLock);
    int cPins = GetPinCount();
    for (int c = 0; c < cPins; c++)
    {
        CBasePin* pPin = GetPin(c);
        if (pPin == nullptr)
            continue;
        LPCWSTR pName = pPin->Name();
        // Equal lengths are required before the compare, so memcmp stays inside both strings and
        // "In" does not match "Input". The match is case-sensitive and the first pin that fits
        // wins.
        if (pName != nullptr && wcslen(pName) == wcslen(Id) &&
            std::memcmp(pName, Id, wcslen(Id) * sizeof(WCHAR)) == 0)
        {
            return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (pInfo == nullptr)
        return E_POINTER;
    pInfo->achName[0] = 0;
    if (m_pName != nullptr)
    {
        size_t n = wcslen(m_pName);
        // Longer names are cut to leave room for the terminator: with a limit of 128, a name of
        // 200 characters keeps 127.
        if (n >= MAX_FILTER_NAME)
            n = MAX_FILTER_NAME - 1;
        std::memcpy(pInfo->achName, m_pName, n * sizeof(WCHAR));
        pInfo->achName[n] = 0;
    }
    pInfo->pGraph = m_pGraph;
    // The stored graph pointer is uncounted, but the one handed out carries a reference that the
    // caller must release.
    if (m_pGraph != nullptr)
        m_pGraph->AddRef();
    return S_OK;
}

// A null graph means the filter leaves: graph and sink are cleared, and the name too when none is
// given.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    m_pSink = nullptr;
    IMediaEventSink* pSink = nullptr;
    if (pGraph != nullptr && SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))) &&
        pSink != nullptr)
    {
        m_pSink = pSink;
        pSink->Release();
    }
    delete[] m_pName;
    // Cleared at once, so that a failed allocation below leaves no freed pointer for the
    // destructor to delete again.
    m_pName = nullptr;
    if (pName != nullptr)
    {
        size_t n = wcslen(pName);
        m_pName = new (std::nothrow) WCHAR[n + 1];
        if (m_pName == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(m_pName, pName, (n + 1) * sizeof(WCHAR));
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* /*pVendorInfo*/)
{
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* pSink = m_pSink;
    if (pSink == nullptr)
        return S_FALSE;
    // The event parameter is a plain integer, so the cast to IBaseFilter has to happen first; the
    // receiver cannot adjust the pointer afterwards.
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt)
{
    if (pPin == nullptr)
        return E_POINTER;
    if (m_pGraph == nullptr)
        return VFW_E_NOT_IN_GRAPH;
    IFilterGraph2* pGraph2 = nullptr;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&pGraph2))))
    {
        // Once the graph offers IFilterGraph2 its answer is final; a failed ReconnectEx does not
        // fall back to Reconnect.
        HRESULT hr = pGraph2->ReconnectEx(pPin, pmt);
        pGraph2->Release();
        return hr;
    }
    return m_pGraph->Reconnect(pPin);
}

HRESULT CBaseFilter::Register()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    return pSetup != nullptr ? AMovieSetupRegister(pSetup, TRUE) : S_FALSE;
}

HRESULT CBaseFilter::Unregister()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    return pSetup != nullptr ? AMovieSetupRegister(pSetup, FALSE) : S_FALSE;
}

// Null pins are passed over and not counted. With three pins and the position at 2, a request for
// two yields one pin and S_FALSE. Each pin returned carries a reference for the caller.
HRESULT CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (ppPins == nullptr)
        return E_POINTER;
    // The count may be omitted only for a single pin, where S_OK or S_FALSE already tells whether
    // one was fetched.
    if (pcFetched == nullptr && cPins > 1)
        return E_POINTER;
    ULONG cFetched = 0;
    int cTotal = m_pOwner->GetPinCount();
    while (cFetched < cPins && m_Position < cTotal)
    {
        CBasePin* pPin = m_pOwner->GetPin(m_Position++);
        if (pPin == nullptr)
            continue;
        ppPins[cFetched] = pPin;
        pPin->AddRef();
        ++cFetched;
    }
    if (pcFetched != nullptr)
        *pcFetched = cFetched;
    return cFetched == cPins ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG cPins)
{
    int cTotal = m_pOwner->GetPinCount();
    // Skip counts indexes, including those whose pin is null. With three pins and the position at
    // 1, skipping two lands on 3 with S_OK, while skipping three is clamped to 3 with S_FALSE.
    if (static_cast<LONG>(cPins) > cTotal - m_Position)
    {
        m_Position = cTotal;
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

