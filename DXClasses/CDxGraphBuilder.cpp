/*
 * Keeps a set of DirectShow filters as one graph: it names them, holds references to them,
 * connects their pins directly and moves them between stopped, paused and running. Two tables
 * describe the same members, one from name to filter and one from filter to name, so edits must
 * change both. The filter recorded as the sink is where state changes begin; from there the pin
 * connections are followed upstream to find the filters to call. A clock set through the nested
 * media filter is passed to the filters and supplies the start time for running. One lock on the
 * builder guards the tables, sink, clock and state, and it is taken again by nested calls, so it
 * has to be recursive.
 */
#include "CDxGraphBuilder.h"

#include "CDxEnumFilters.h"

#include <algorithm>
#include <new>

namespace
{
// Shared by every builder of the program: the suffix of the next renamed filter.
std::atomic<int> g_nameCounter{0};

// Maps null to an empty string, because constructing a std::u16string from a null pointer is
// undefined.
std::u16string ToString(LPCWSTR p)
{
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// Calls fn(pin) for each pin of the filter; stops at the first failure of fn.
template <typename Fn>
HRESULT ForEachPin(IBaseFilter* pFilter, Fn fn)
{
    // The callback borrows its pin: the reference from Next is dropped right after the call, so a
    // callback that keeps the pin needs its own AddRef. Success codes of the callback are not
    // passed on, and a filter without pins gives S_OK.
    IEnumPins* pEnum = nullptr;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    if (FAILED(hr))
        return hr;
    // Guards against a filter that reports success but hands out no enumerator, which the loop
    // below would dereference.
    if (pEnum == nullptr)
        return E_UNEXPECTED;
    HRESULT hrResult = S_OK;
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pPin, &cFetched) == S_OK && cFetched == 1)
    {
        hr = fn(pPin);
        pPin->Release();
        if (FAILED(hr))
        {
            // Leaves through break rather than return so that the enumerator is still released.
            hrResult = hr;
            break;
        }
    }
    pEnum->Release();
    return hrResult;
}
} // namespace

HRESULT CreateGraphBuilder(IGraphBuilder** ppBuilder)
{
    if (ppBuilder == nullptr)
        return E_POINTER;
    *ppBuilder = nullptr;
    // Must start as S_OK, because the constructor writes to it only when it fails.
    HRESULT hr = S_OK;
    auto* pBuilder = new (std::nothrow) CDxGraphBuilder(&hr);
    if (pBuilder == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // No reference has been taken yet, so the object is deleted directly instead of through
        // Release.
        delete pBuilder;
        return hr;
    }
    pBuilder->AddRef();
    *ppBuilder = pBuilder;
    return S_OK;
}

// A constructor cannot return an error, so a failed allocation is reported through phr and leaves
// m_pMediaFilter null. CreateGraphBuilder then destroys the half-built object, and the destructor
// copes with the null.
CDxGraphBuilder::CDxGraphBuilder(HRESULT* phr) : CMediaControl(u"MediaControl", nullptr)
{
    m_pMediaFilter = new (std::nothrow) CMediaFilter(this);
    if (m_pMediaFilter == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

CDxGraphBuilder::~CDxGraphBuilder()
{
    // As the graph manager does on its last release: every filter left is disconnected (a
    // connection holds the peer's filter, so connected filters would keep each other alive)
    // and leaves the graph.
    for (auto& entry : m_filters)
        DisconnectFilterPins(entry.second);
    // A second pass, begun after the disconnecting pass has gone over the whole table, so that
    // filters are told to leave and released only then. The Release gives back the reference
    // AddFilter took for this entry.
    for (auto& entry : m_filters)
    {
        entry.second->JoinFilterGraph(nullptr, entry.first.c_str());
        entry.second->Release();
    }
    m_filters.clear();
    m_names.clear();
    delete m_pMediaFilter;
    if (m_pSink != nullptr)
        m_pSink->Release();
    if (m_pClock != nullptr)
        m_pClock->Release();
}

// IUnknown and the graph interfaces share one cast, because COM requires the same IUnknown pointer
// from each query on an object. The media filter is a separate object, but it forwards its
// IUnknown calls here, so the AddRef below on the builder covers that pointer too.
HRESULT CDxGraphBuilder::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
        *ppv = static_cast<IFilterGraph2*>(this);
    else if (riid == IID_IMediaControl)
        *ppv = static_cast<IMediaControl*>(this);
    else if (riid == IID_IMediaFilter && m_pMediaFilter != nullptr)
        *ppv = static_cast<IMediaFilter*>(m_pMediaFilter);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CDxGraphBuilder::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CDxGraphBuilder::Release()
{
    // The count is kept in a local because the members are gone after delete.
    LONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return static_cast<ULONG>(cRef);
}

// Picks a free key for m_filters; a null or empty request becomes "Filter". If "Gain" is taken and
// the counter stands at 7, the result is "Gain.7" and the counter moves to 8. The renamed case
// returns VFW_S_DUPLICATE_NAME, a success code, so callers must test with FAILED. The lock has to
// stay held until the name is inserted, as AddFilter does, or another thread could take it.
HRESULT CDxGraphBuilder::MakeUniqueName(LPCWSTR pRequested, std::u16string& name)
{
    CAutoLock lock(this);
    name = (pRequested != nullptr && pRequested[0] != 0) ? ToString(pRequested) : std::u16string(u"Filter");
    if (m_filters.find(name) == m_filters.end())
        return S_OK;
    int suffix = g_nameCounter.fetch_add(1);
    std::string digits = "." + std::to_string(suffix);
    std::u16string suffixed = name;
    // The digits are plain ASCII, so widening each char to char16_t gives the right character.
    suffixed.append(digits.begin(), digits.end());
    if (m_filters.find(suffixed) != m_filters.end())
        return VFW_E_DUPLICATE_NAME;
    name = suffixed;
    return VFW_S_DUPLICATE_NAME;
}

// Tells the filter its graph and name, hands it the current clock, which may be null, and then
// decides whether it becomes the sink. Filters added after SetSyncSource get their clock here. The
// sink is changed last, so a failure on the way leaves the previous one in place.
HRESULT CDxGraphBuilder::JoinFilter(IBaseFilter* pFilter, const std::u16string& name)
{
    HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph*>(this), name.c_str());
    if (FAILED(hr))
        return hr;
    hr = pFilter->SetSyncSource(m_pClock);
    if (FAILED(hr))
        return hr;
    int cInputs = 0;
    int cOutputs = 0;
    hr = ForEachPin(pFilter, [&](IPin* pPin) {
        // Preset so that a pin whose direction query fails without writing a value counts as an
        // input.
        PIN_DIRECTION dir = PINDIR_INPUT;
        pPin->QueryDirection(&dir);
        if (dir == PINDIR_OUTPUT)
            ++cOutputs;
        else
            ++cInputs;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // A sink has at least one input and no output: 2 inputs and 0 outputs qualify, 1 and 1 do not,
    // and neither does a filter without pins. The latest such filter replaces the earlier one.
    // Pins are counted at this moment, so pins created later do not alter the choice.
    if (cOutputs == 0 && cInputs > 0)
    {
        // Referenced before the old sink is released, so that adding the current sink again cannot
        // drop its last reference.
        pFilter->AddRef();
        if (m_pSink != nullptr)
            m_pSink->Release();
        m_pSink = pFilter;
    }
    return S_OK;
}

HRESULT CDxGraphBuilder::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (pFilter == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    std::u16string name;
    HRESULT hr = MakeUniqueName(pName, name);
    if (FAILED(hr))
        return hr;
    // One reference per entry in m_filters; m_names merely borrows the pointer. A filter added
    // twice therefore has two entries and two references.
    pFilter->AddRef();
    std::unordered_multimap<IBaseFilter*, std::u16string>::iterator named;
    try
    {
        // The iterator is kept so that a rollback erases exactly this entry. Erasing by key would
        // also drop the other names of a filter that was added before.
        named = m_names.emplace(pFilter, name);
    }
    catch (...)
    {
        pFilter->Release();
        return E_FAIL;
    }
    try
    {
        m_filters.emplace(name, pFilter);
    }
    catch (...)
    {
        m_names.erase(named);
        pFilter->Release();
        return E_FAIL;
    }
    // Done after both inserts: those can throw, and undoing them is simple while the filter does
    // not yet know about the graph.
    hr = JoinFilter(pFilter, name);
    if (FAILED(hr))
    {
        m_filters.erase(name);
        m_names.erase(named);
        pFilter->Release();
        return hr;
    }
    return S_OK;
}

// Failures of single pins are ignored so that the remaining pins are still handled; an error comes
// back only when the pins cannot be enumerated.
HRESULT CDxGraphBuilder::DisconnectFilterPins(IBaseFilter* pFilter)
{
    return ForEachPin(pFilter, [this](IPin* pPin) {
        IPin* pPeer = nullptr;
        if (SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer != nullptr)
        {
            Disconnect(pPin);
            // After a successful first call this finds no peer and returns S_OK. It matters when
            // the first call stopped halfway and the peer still holds its end.
            Disconnect(pPeer);
            pPeer->Release();
        }
        return S_OK;
    });
}

HRESULT CDxGraphBuilder::RemoveFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    // The sink has its own reference besides that of the table entry. With it cleared,
    // BuildFilterOrder returns S_FALSE until another sink is added.
    if (m_pSink == pFilter)
    {
        m_pSink->Release();
        m_pSink = nullptr;
    }
    // The filter's entry by the filter (the first of its names, when it was added twice).
    auto [first, last] = m_names.equal_range(pFilter);
    if (first == last)
        return S_FALSE;
    // Equal keys in an unordered multimap have no useful order, so the lexically smallest name is
    // searched for. With "Gain" and "Gain.7" the shorter one is its prefix, compares smaller and
    // goes first.
    auto named = first;
    for (auto at = first; at != last; ++at)
    {
        if (at->second < named->second)
            named = at;
    }
    HRESULT hr = DisconnectFilterPins(pFilter);
    if (FAILED(hr))
        return hr;
    std::u16string name = named->second;
    // Both entries go even if the filter reports an error here, and that error is returned. The
    // Release comes last because it may destroy the filter.
    hr = pFilter->JoinFilterGraph(nullptr, name.c_str());
    m_filters.erase(name);
    m_names.erase(named);
    pFilter->Release();
    return hr;
}

HRESULT CDxGraphBuilder::EnumFilters(IEnumFilters** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    CAutoLock lock(this);
    auto* pEnum = new (std::nothrow) CDxEnumFilters();
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    std::vector<IBaseFilter*> filters;
    try
    {
        filters.reserve(m_filters.size());
        for (auto& entry : m_filters)
            filters.push_back(entry.second);
    }
    catch (...)
    {
        delete pEnum;
        return E_OUTOFMEMORY;
    }
    // Collected under the lock, so the list is a consistent picture of the table. A filter added
    // under two names appears twice, and an empty graph passes a count of 0.
    HRESULT hr = pEnum->Init(filters.data(), filters.size());
    if (FAILED(hr))
    {
        delete pEnum;
        return hr;
    }
    pEnum->AddRef();
    *ppEnum = pEnum;
    return S_OK;
}

// The match is exact and uses the name stored by AddFilter, which may carry a suffix. The caller
// owns the returned reference.
HRESULT CDxGraphBuilder::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (pName == nullptr || ppFilter == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    auto it = m_filters.find(ToString(pName));
    if (it == m_filters.end())
    {
        *ppFilter = nullptr;
        return E_FAIL;
    }
    *ppFilter = it->second;
    (*ppFilter)->AddRef();
    return S_OK;
}

HRESULT CDxGraphBuilder::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (ppinOut == nullptr || ppinIn == nullptr || pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    auto isConnected = [](IPin* pPin) {
        IPin* pPeer = nullptr;
        if (SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer != nullptr)
        {
            pPeer->Release();
            return true;
        }
        return false;
    };
    // Both ends are sampled before Connect, since afterwards an older connection could not be told
    // from one made by this call.
    bool bOutWasConnected = isConnected(ppinOut);
    bool bInWasConnected = isConnected(ppinIn);
    HRESULT hr = ppinOut->Connect(ppinIn, pmt);
    if (FAILED(hr))
    {
        // Only what this call may have connected is undone: connections made before stay.
        if (!bOutWasConnected)
            Disconnect(ppinOut);
        if (!bInWasConnected)
            Disconnect(ppinIn);
        return hr;
    }
    return hr;
}

HRESULT CDxGraphBuilder::Reconnect(IPin* ppin)
{
    return ReconnectEx(ppin, nullptr);
}

// Breaks both ends of a connection, whichever end is passed in, because IPin::Disconnect clears
// just the pin it is called on. A pin without a peer gives S_OK, so repeated calls do no harm.
HRESULT CDxGraphBuilder::Disconnect(IPin* ppin)
{
    if (ppin == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    PIN_DIRECTION dir;
    HRESULT hr = ppin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    IPin* pPeer = nullptr;
    if (FAILED(ppin->ConnectedTo(&pPeer)) || pPeer == nullptr)
        return S_OK;
    // Puts the input end first and the output end second. For an output pin the peer is the input;
    // for an input pin it is the pin itself.
    IPin* pFirst = dir == PINDIR_OUTPUT ? pPeer : ppin;
    IPin* pSecond = dir == PINDIR_OUTPUT ? ppin : pPeer;
    hr = pFirst->Disconnect();
    if (SUCCEEDED(hr))
        hr = pSecond->Disconnect();
    // The reference from ConnectedTo is held until here, because the peer may be used in either
    // step.
    pPeer->Release();
    return FAILED(hr) ? hr : S_OK;
}

// Succeeds without choosing a clock. The clock comes from CMediaFilter::SetSyncSource, and Run
// fails while there is none.
HRESULT CDxGraphBuilder::SetDefaultSyncSource()
{
    return S_OK;
}

// Takes a connection apart and makes it again between the same two pins, with the given type or,
// when pmt is null, the current one. A pin that reports VFW_E_NOT_CONNECTED gives S_FALSE.
HRESULT CDxGraphBuilder::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt)
{
    if (ppin == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    IPin* pPeer = nullptr;
    HRESULT hr = ppin->ConnectedTo(&pPeer);
    if (hr == VFW_E_NOT_CONNECTED)
        return S_FALSE;
    if (FAILED(hr))
        return hr;
    if (pPeer == nullptr)
        return E_FAIL;
    CMediaType current;
    // Read before the pins are separated, since an unconnected pin has no connection type to
    // report.
    hr = ppin->ConnectionMediaType(&current);
    if (FAILED(hr))
    {
        pPeer->Release();
        return hr;
    }
    // The connection already has the requested type, so it is left untouched.
    if (pmt != nullptr && current == CMediaType(*pmt))
    {
        pPeer->Release();
        return S_OK;
    }
    CMediaType type = pmt != nullptr ? CMediaType(*pmt) : current;
    hr = pPeer->Disconnect();
    if (SUCCEEDED(hr))
        hr = ppin->Disconnect();
    PIN_DIRECTION dir = PINDIR_INPUT;
    if (SUCCEEDED(hr))
        hr = ppin->QueryDirection(&dir);
    // Connect has to be called on the output pin with the input as its argument, so the direction
    // decides which of the two makes the call.
    if (SUCCEEDED(hr))
        hr = dir == PINDIR_OUTPUT ? ppin->Connect(pPeer, &type) : pPeer->Connect(ppin, &type);
    pPeer->Release();
    return hr;
}

// From here on come the interface methods this builder does not support. Graphs are put together
// explicitly with AddFilter and ConnectDirect, without automatic connection or rendering.
HRESULT CDxGraphBuilder::Connect(IPin*, IPin*) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::Render(IPin*) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::SetLogFile(DWORD_PTR) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::Abort() { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::ShouldOperationContinue() { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::RenderEx(IPin*, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::RenderFile(BSTR) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::AddSourceFilter(BSTR, IUnknown**) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::get_FilterCollection(IUnknown**) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::get_RegFilterCollection(IUnknown**) { return E_NOTIMPL; }
HRESULT CDxGraphBuilder::StopWhenReady() { return E_NOTIMPL; }

// Walks breadth-first from the sink to whatever feeds it. Where A feeds B and C, and both feed
// sink D, the result is D, B, C, A or D, C, B, A, depending on D's pin order. Filters with no path
// to the sink are left out. The pointers carry no references, so the caller must keep the lock
// while using them.
HRESULT CDxGraphBuilder::BuildFilterOrder(std::vector<IBaseFilter*>& order)
{
    CAutoLock lock(this);
    order.clear();
    if (m_pSink == nullptr)
        return S_FALSE;
    try
    {
        // Bounded by what the walk reaches, not by the size of the table.
        order.reserve(m_filters.size() + 1);
        order.push_back(m_pSink);
        // The vector is both queue and result, and it grows inside the loop. The index stays valid
        // when push_back reallocates, and the size has to be read anew each round.
        for (size_t i = 0; i < order.size(); i++)
        {
            HRESULT hr = ForEachPin(order[i], [&order](IPin* pPin) {
                PIN_DIRECTION dir;
                if (FAILED(pPin->QueryDirection(&dir)) || dir != PINDIR_INPUT)
                    return S_OK;
                IPin* pPeer = nullptr;
                if (FAILED(pPin->ConnectedTo(&pPeer)) || pPeer == nullptr)
                    return S_OK;
                PIN_INFO info{};
                HRESULT hrInfo = pPeer->QueryPinInfo(&info);
                pPeer->Release();
                if (FAILED(hrInfo))
                    return hrInfo;
                IBaseFilter* pUpstream = info.pFilter;
                if (pUpstream != nullptr)
                {
                    // Enters a filter once although several paths lead to it; this also ends the
                    // walk if the connections form a loop.
                    if (std::find(order.begin(), order.end(), pUpstream) == order.end())
                        order.push_back(pUpstream);
                    // QueryPinInfo returns the filter with a reference, which must be given back
                    // or the filter would outlive the graph.
                    pUpstream->Release();
                }
                return S_OK;
            });
            if (FAILED(hr))
                return hr;
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Calls downstream filters first, beginning with the sink, so the receiving side is normally ready
// before a source starts to deliver. tStart matters to Run alone; the others pass 0.
HRESULT CDxGraphBuilder::TransitionFilters(Transition transition, REFERENCE_TIME tStart)
{
    CAutoLock lock(this);
    std::vector<IBaseFilter*> order;
    HRESULT hr = BuildFilterOrder(order);
    // S_FALSE, meaning no sink, also leaves here. Callers test with FAILED, so Pause and Stop then
    // record the new state without having called a filter.
    if (hr != S_OK)
        return hr;
    HRESULT hrResult = S_OK;
    for (IBaseFilter* pFilter : order)
    {
        switch (transition)
        {
        case Transition::Stop:
            hr = pFilter->Stop();
            break;
        case Transition::Pause:
            hr = pFilter->Pause();
            break;
        case Transition::Run:
            hr = pFilter->Run(tStart);
            break;
        }
        // The remaining filters are still called after a failure, and the last failure is the one
        // reported.
        if (FAILED(hr))
            hrResult = hr;
    }
    return hrResult;
}

// Goes from stopped through paused to running. If pausing works but there is no clock, E_FAIL is
// returned and the graph stays paused.
HRESULT CDxGraphBuilder::Run()
{
    CAutoLock lock(this);
    if (m_state == State_Running)
        return S_OK;
    if (m_state == State_Stopped)
    {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_pClock == nullptr)
        return E_FAIL;
    REFERENCE_TIME tStart = 0;
    // Read after pausing, so time spent on that step is not counted as running time. With a clock
    // at 5,000,000 units of 100 ns, the filters get a start time of half a second on that clock.
    HRESULT hr = m_pClock->GetTime(&tStart);
    if (FAILED(hr))
        return hr;
    hr = TransitionFilters(Transition::Run, tStart);
    if (FAILED(hr))
        return hr;
    m_state = State_Running;
    return S_OK;
}

HRESULT CDxGraphBuilder::Pause()
{
    CAutoLock lock(this);
    if (m_state == State_Paused)
        return S_OK;
    HRESULT hr = TransitionFilters(Transition::Pause, 0);
    // The recorded state changes only after full success; after a failure it keeps its old value
    // although some filters may have moved.
    if (FAILED(hr))
        return hr;
    m_state = State_Paused;
    return S_OK;
}

HRESULT CDxGraphBuilder::Stop()
{
    CAutoLock lock(this);
    if (m_state == State_Stopped)
        return S_OK;
    // A running graph is paused first, mirroring Run. If the stop itself then fails, the recorded
    // state is paused.
    if (m_state == State_Running)
    {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = TransitionFilters(Transition::Stop, 0);
    if (FAILED(hr))
        return hr;
    m_state = State_Stopped;
    return S_OK;
}

// Returns the recorded state at once, without asking the filters, so the timeout has no effect.
HRESULT CDxGraphBuilder::GetState(LONG /*msTimeout*/, OAFilterState* pfs)
{
    if (pfs == nullptr)
        return E_POINTER;
    CAutoLock lock(this);
    *pfs = m_state;
    return S_OK;
}

// The media filter has no reference count or identity of its own: IUnknown calls go to the
// builder, which owns it and deletes it in its destructor.
HRESULT CDxGraphBuilder::CMediaFilter::QueryInterface(REFIID riid, void** ppv)
{
    return static_cast<IFilterGraph2*>(m_pBuilder)->QueryInterface(riid, ppv);
}

ULONG CDxGraphBuilder::CMediaFilter::AddRef()
{
    return static_cast<IFilterGraph2*>(m_pBuilder)->AddRef();
}

ULONG CDxGraphBuilder::CMediaFilter::Release()
{
    return static_cast<IFilterGraph2*>(m_pBuilder)->Release();
}

HRESULT CDxGraphBuilder::CMediaFilter::GetClassID(CLSID* pClassID)
{
    if (pClassID == nullptr)
        return E_POINTER;
    *pClassID = GUID_NULL;
    return S_OK;
}

HRESULT CDxGraphBuilder::CMediaFilter::Stop()
{
    return m_pBuilder->TransitionFilters(Transition::Stop, 0);
}

HRESULT CDxGraphBuilder::CMediaFilter::Pause()
{
    return m_pBuilder->TransitionFilters(Transition::Pause, 0);
}

HRESULT CDxGraphBuilder::CMediaFilter::Run(REFERENCE_TIME tStart)
{
    return m_pBuilder->TransitionFilters(Transition::Run, tStart);
}

HRESULT CDxGraphBuilder::CMediaFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State)
{
    if (State == nullptr)
        return E_POINTER;
    OAFilterState state = State_Stopped;
    HRESULT hr = m_pBuilder->GetState(static_cast<LONG>(dwMilliSecsTimeout), &state);
    *State = static_cast<FILTER_STATE>(state);
    return hr;
}

// Replaces the graph's clock and passes it to the filters already present; JoinFilter does so for
// later ones. A null clock is accepted and leaves the graph without one. The new clock stays set
// even if a filter refuses it, and the last such failure is returned.
HRESULT CDxGraphBuilder::CMediaFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pBuilder);
    // Taken before the old reference is released, so that setting the same clock again cannot
    // destroy it in between.
    if (pClock != nullptr)
        pClock->AddRef();
    if (m_pBuilder->m_pClock != nullptr)
        m_pBuilder->m_pClock->Release();
    m_pBuilder->m_pClock = pClock;
    HRESULT hrResult = S_OK;
    for (auto& entry : m_pBuilder->m_filters)
    {
        HRESULT hr = entry.second->SetSyncSource(pClock);
        if (FAILED(hr))
            hrResult = hr;
    }
    return hrResult;
}

// Succeeds with a null pointer when no clock is set; otherwise the caller must release the clock.
HRESULT CDxGraphBuilder::CMediaFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (pClock == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pBuilder);
    *pClock = m_pBuilder->m_pClock;
    if (*pClock != nullptr)
        (*pClock)->AddRef();
    return S_OK;
}
