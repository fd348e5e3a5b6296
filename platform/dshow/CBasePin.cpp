/*
 * Negotiates, holds and ends the connection between two pins. Connect picks candidate types
 * through AgreeMediaType and TryMediaTypes, and AttemptConnection tries each one, calling the
 * peer's ReceiveConnection for the other half. Derived pins take part through CheckConnect,
 * CheckMediaType, SetMediaType and CompleteConnect, called in that order. BreakConnect undoes them
 * after a failure at any stage, possibly more than once, so it must cope with a half-made
 * connection. m_Connected carries a reference to the peer and marks the pin as connected.
 */
#include "CBasePin.h"

#include <cstring>
#include <new>

// Callers come here with anything but S_OK, so a success code such as S_FALSE is a refusal too.
// S_FALSE, E_FAIL and E_INVALIDARG become VFW_E_TYPE_NOT_ACCEPTED, while a telling code such as
// E_OUTOFMEMORY passes through.
HRESULT CBasePin::MapTypeRefusal(HRESULT hr)
{
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
}

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* /*phr*/, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter)
{
    if (pName != nullptr)
    {
        size_t n = wcslen(pName);
        m_pName = new (std::nothrow) WCHAR[n + 1];
        // If the allocation fails the name stays null, which QueryPinInfo and QueryId report as an
        // empty string.
        if (m_pName != nullptr)
            std::memcpy(m_pName, pName, (n + 1) * sizeof(WCHAR));
    }
}

CBasePin::~CBasePin()
{
    if (m_Connected != nullptr)
    {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    delete[] m_pName;
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no count of its own: whoever holds a pin keeps the whole filter alive, and the filter
// decides when its pins are destroyed. The filter pointer must therefore be valid for the pin's
// whole life.
ULONG CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (pReceivePin == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    // A running or paused filter refuses new connections unless the pin was marked as able to
    // reconnect while active.
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = AgreeMediaType(pReceivePin, static_cast<const CMediaType*>(pmt));
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr == S_OK)
    {
        // Set before the calls below, so that SetMediaType, CompleteConnect and a peer calling
        // back already find the pin connected.
        m_Connected = pReceivePin;
        m_Connected->AddRef();
        hr = SetMediaType(pmt);
        if (SUCCEEDED(hr))
        {
            // The peer finishes its half first, so by the time CompleteConnect runs here, for
            // instance to agree an allocator, the peer has accepted the type.
            hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
            if (SUCCEEDED(hr))
            {
                hr = CompleteConnect(pReceivePin);
                if (SUCCEEDED(hr))
                    return hr;
                // The peer already regards itself as connected. Left so, it would answer the next
                // candidate type with VFW_E_ALREADY_CONNECTED.
                pReceivePin->Disconnect();
            }
        }
    }
    else
    {
        hr = MapTypeRefusal(hr);
    }
    // Still null when the type was refused, since no peer had been stored by then.
    if (m_Connected != nullptr)
    {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    // Here BreakConnect runs after m_Connected was cleared, whereas DisconnectInternal calls it
    // before; an override must not rely on the peer pointer.
    BreakConnect();
    return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr))
        return hr;
    HRESULT hrFailure = S_OK;
    for (;;)
    {
        AM_MEDIA_TYPE* pMediaType = nullptr;
        ULONG cFetched = 0;
        hr = pEnum->Next(1, &pMediaType, &cFetched);
        // The end of the list and an enumerator failure are treated alike: the search is over and
        // the most useful failure seen is returned.
        if (hr != S_OK || cFetched != 1 || pMediaType == nullptr)
        {
            if (pMediaType != nullptr)
                DeleteMediaType(pMediaType);
            return SUCCEEDED(hrFailure) ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
        }
        const CMediaType* pCandidate = static_cast<const CMediaType*>(pMediaType);
        // A partial type serves as a filter on the list; with none given, each candidate is tried.
        if (pmt == nullptr || pCandidate->MatchesPartial(pmt))
        {
            hr = AttemptConnection(pReceivePin, pCandidate);
            // The first failure that says more than a plain refusal is kept. If three types give
            // VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ALLOCATOR and E_FAIL, the result is
            // VFW_E_NO_ALLOCATOR.
            if (FAILED(hr) && SUCCEEDED(hrFailure) && hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
                hrFailure = hr;
        }
        else
        {
            // Marks the skipped candidate as failed, or the success of Next would end the loop as
            // if a connection had been made.
            hr = VFW_E_NO_ACCEPTABLE_TYPES;
        }
        DeleteMediaType(pMediaType);
        if (SUCCEEDED(hr))
            return S_OK;
    }
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // A complete type leaves no choice, so it is tried alone and neither pin's list is consulted.
    if (pmt != nullptr && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < 2; i++)
    {
        IEnumMediaTypes* pEnum = nullptr;
        // With m_bTryMyTypesFirst FALSE (0), round 0 matches and takes the peer's list, then round
        // 1 takes this pin's. With TRUE (1) the order is reversed. The flag must be exactly 0 or
        // 1: a 2 would match neither round and use this pin's list twice.
        HRESULT hr = (i == static_cast<int>(m_bTryMyTypesFirst)) ? pReceivePin->EnumMediaTypes(&pEnum)
                                                                  : EnumMediaTypes(&pEnum);
        if (SUCCEEDED(hr) && pEnum != nullptr)
        {
            hr = TryMediaTypes(pReceivePin, pmt, pEnum);
            pEnum->Release();
            if (SUCCEEDED(hr))
                return S_OK;
            if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
                hrFailure = hr;
        }
    }
    return hrFailure;
}

// The passive half of AttemptConnection: it runs the same hooks but does not call the connector's
// ReceiveConnection, so the exchange ends here. The type must be given, as no list is searched.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (pConnector == nullptr || pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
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
        return MapTypeRefusal(hr);
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(pcmt);
    if (SUCCEEDED(hr))
    {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Ends this side only; the peer keeps its own reference until it is disconnected as well.
HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Takes no lock and does not test the state, so the caller must do both. If BreakConnect fails,
// the peer is kept and the pin stays connected.
HRESULT CBasePin::DisconnectInternal()
{
    if (m_Connected == nullptr)
        return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin)
{
    if (pPin == nullptr)
        return E_POINTER;
    IPin* pConnected = m_Connected;
    *pPin = pConnected;
    if (pConnected == nullptr)
        return VFW_E_NOT_CONNECTED;
    pConnected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr)
    {
        // Zeroed so that the caller finds no stray format pointer to free after the failure.
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (pInfo == nullptr)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller receives a counted filter pointer and must release it.
    if (m_pFilter != nullptr)
        m_pFilter->AddRef();
    pInfo->achName[0] = 0;
    if (m_pName != nullptr)
    {
        size_t n = wcslen(m_pName);
        if (n >= MAX_PIN_NAME)
            n = MAX_PIN_NAME - 1;
        std::memcpy(pInfo->achName, m_pName, n * sizeof(WCHAR));
        pInfo->achName[n] = 0;
    }
    pInfo->dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (pPinDir == nullptr)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id)
{
    if (Id == nullptr)
        return E_POINTER;
    *Id = nullptr;
    size_t n = m_pName != nullptr ? wcslen(m_pName) : 0;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
    if (*Id == nullptr)
        return E_OUTOFMEMORY;
    if (n != 0)
        std::memcpy(*Id, m_pName, n * sizeof(WCHAR));
    (*Id)[n] = 0;
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    HRESULT hr = CheckMediaType(static_cast<const CMediaType*>(pmt));
    // Failures become S_FALSE, so the caller gets a plain no instead of an error code.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/)
{
    // By DirectShow convention E_NOTIMPL tells the graph that each input pin feeds all output
    // pins.
    return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream()
{
    return S_OK;
}

// Only records the segment; passing it downstream is left to the derived filter.
HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter* /*pSender*/, Quality /*q*/)
{
    return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* piqc)
{
    // Kept without a reference, so the sink must outlive its use here or be reset to null.
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION pd;
    HRESULT hr = pPin->QueryDirection(&pd);
    if (FAILED(hr))
        return hr;
    // Two pins connect only when their directions differ: input to input gives
    // VFW_E_INVALID_DIRECTION.
    return pd == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*pReceivePin*/)
{
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int /*iPosition*/, CMediaType* /*pMediaType*/)
{
    // Anything but S_OK ends the enumeration, so a pin that does not override this offers an empty
    // list.
    return E_UNEXPECTED;
}

// Asks the pin for one type after another until it answers with something other than S_OK. A pin
// with two types asked for three returns two and S_FALSE. The caller owns each returned type and
// frees it with DeleteMediaType, as TryMediaTypes does.
HRESULT CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    if (ppMediaTypes == nullptr)
        return E_POINTER;
    if (pcFetched == nullptr && cMediaTypes > 1)
        return E_POINTER;
    ULONG cFetched = 0;
    while (cFetched < cMediaTypes)
    {
        CMediaType cmt;
        HRESULT hr = m_pOwner->GetMediaType(m_Position, &cmt);
        if (hr != S_OK)
            break;
        ++m_Position;
        AM_MEDIA_TYPE* pmt = CreateMediaType(&cmt);
        if (pmt == nullptr)
            break;
        ppMediaTypes[cFetched++] = pmt;
    }
    if (pcFetched != nullptr)
        *pcFetched = cFetched;
    return cFetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    // The number of types is unknown here, so the position may pass the end; it shows only when
    // the following Next comes back short.
    m_Position += static_cast<int>(cMediaTypes);
    return S_OK;
}

