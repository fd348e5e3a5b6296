/*
 * Wraps the graph builder for the engine: it connects pins, builds media types, owns the source
 * and renderer allocators, and queues edits that must wait for a suitable moment. The Defer
 * methods and RetireFilter put an object in a list with one reference; the matching flush does the
 * work and drops that reference. Retired filters go in two steps, RemoveRetiredFilters and then
 * ReleaseRetiredFilters. Each list has its own lock, and where the graph lock is needed as well it
 * is taken first.
 */
#include "CDxFilterGraph.h"

#include "CDxBufRenderer.h"
#include "CDxBufRendererInputPin.h"
#include "CDxGraphBuilder.h"
#include "CMergeSwitch.h"
#include "CPersistArchive.h"
#include "INivoSoftSynth.h"
#include "ITethraDevice.h"
#include "MedParam.h"
#include "MixUtils.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// One guard for the whole process, shared by every graph; null until SetPlugInGuard is called.
PFN_PLUGIN_GUARD g_pfnGuard = nullptr;

// Runs a plug-in call inside the installed guard; without one, a C++ exception that escapes
// the plug-in still ends as a failure rather than a crash.
HRESULT GuardedCall(REFCLSID clsid, const void* pPlugIn, const char* pszOperation, HRESULT (*pfnCall)(void*), void* pContext)
{
    if (g_pfnGuard != nullptr)
        return g_pfnGuard(clsid, pPlugIn, pszOperation, pfnCall, pContext);
    try
    {
        return pfnCall(pContext);
    }
    catch (...)
    {
        return E_FAIL;
    }
}

CLSID ClassIdOf(IBaseFilter* pFilter)
{
    CLSID clsid = GUID_NULL;
    // A failing call may have written part of the id, so it is set back to GUID_NULL.
    if (FAILED(pFilter->GetClassID(&clsid)))
        clsid = GUID_NULL;
    return clsid;
}

// Finds the n-th pin of one direction, counted from 0 without the pins of the other. With pins in,
// out, out and n = 1 for outputs, the third pin is returned. Null when there is none or a pin
// cannot be queried.
IPin* GetPinOfDirection(IBaseFilter* pFilter, PIN_DIRECTION wanted, int n)
{
    if (pFilter == nullptr || n < 0)
        return nullptr;
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum)) || pEnum == nullptr)
        return nullptr;
    IPin* pResult = nullptr;
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    int index = 0;
    while (pResult == nullptr && pEnum->Next(1, &pPin, &cFetched) == S_OK && cFetched == 1)
    {
        PIN_INFO info{};
        HRESULT hr = pPin->QueryPinInfo(&info);
        // QueryPinInfo hands out a reference on the filter, which would leak here.
        if (info.pFilter != nullptr)
            info.pFilter->Release();
        if (FAILED(hr))
        {
            pPin->Release();
            break;
        }
        // The index moves only for pins of the wanted direction, as the right side is not
        // evaluated for the others.
        if (info.dir == wanted && index++ == n)
            pResult = pPin;
        // The filter keeps its pins: the caller gets a borrowed pointer.
        pPin->Release();
    }
    pEnum->Release();
    return pResult;
}
} // namespace

IPin* GetOutputPin(IBaseFilter* pFilter, int n)
{
    return GetPinOfDirection(pFilter, PINDIR_OUTPUT, n);
}

IPin* GetInputPin(IBaseFilter* pFilter, int n)
{
    return GetPinOfDirection(pFilter, PINDIR_INPUT, n);
}

BOOL IsPinConnected(IPin* pPin)
{
    if (pPin == nullptr)
        return FALSE;
    IPin* pPeer = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer != nullptr)
    {
        pPeer->Release();
        return TRUE;
    }
    return FALSE;
}

BOOL ArePinsConnected(IPin* pPin, IPin* pPeer)
{
    if (pPin == nullptr || pPeer == nullptr)
        return FALSE;
    IPin* pConnected = nullptr;
    if (FAILED(pPin->ConnectedTo(&pConnected)) || pConnected == nullptr)
        return FALSE;
    // One side is enough: a connection is recorded at both pins.
    const BOOL bSame = pConnected == pPeer;
    pConnected->Release();
    return bSame;
}

// Null removes the guard, and GuardedCall falls back to its own catch.
void CDxFilterGraph::SetPlugInGuard(PFN_PLUGIN_GUARD pfnGuard)
{
    g_pfnGuard = pfnGuard;
}

// Does nothing for a filter without ITethraDevice, so it can be called for any filter that leaves
// the graph.
void CloseRewireDeviceFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr)
        return;
    ITethraDevice* pDevice = nullptr;
    if (FAILED(pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))) || pDevice == nullptr)
        return;
    int nOpen = 0;
    // The panel is asked to quit only when a single open is left, as others would still be using
    // it, and before the device closes.
    if (SUCCEEDED(pDevice->GetDeviceOpenCount(nullptr, &nOpen)) && nOpen == 1 && pDevice->IsPanelAppLaunched() == S_OK)
        pDevice->QuitPanelApp(5000);
    pDevice->CloseDevice(10000);
    pDevice->Release();
}

// On failure m_pBuilder or m_pMediaControl stays null; the methods that use them test for that and
// fail.
CDxFilterGraph::CDxFilterGraph(HRESULT* phr)
{
    HRESULT hr = CreateGraphBuilder(&m_pBuilder);
    if (SUCCEEDED(hr))
        hr = m_pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    if (phr != nullptr)
        *phr = hr;
}

CDxFilterGraph::~CDxFilterGraph()
{
    // Comes first, since the disconnects below need stopped filters.
    Stop();
    // The deferred edits still queued are made (nothing streams any more), so that connected
    // filters do not keep each other alive: the disconnects (the plug-ins are not restarted)
    // and the retired filters' removal.
    for (auto& entry : m_disconnects)
    {
        Disconnect(entry.first);
        entry.first->Release();
        if (entry.second != nullptr)
            entry.second->Release();
    }
    m_disconnects.clear();
    RemoveRetiredFilters();
    ReleaseRetiredFilters();
    if (m_pMediaControl != nullptr)
        m_pMediaControl->Release();
    if (m_pBuilder != nullptr)
        m_pBuilder->Release();
    // After the builder is gone. Decommitting before the Release matters: the commit's reference
    // would otherwise keep the allocator alive.
    for (CDxAllocator* pAllocator : {m_pSourceAllocator, m_pRendererAllocator})
    {
        if (pAllocator != nullptr)
        {
            pAllocator->DecommitBuffers();
            pAllocator->Release();
        }
    }
    // The lists should be empty here; whatever is left is released.
    for (IBaseFilter* pFilter : m_retired)
        pFilter->Release();
    // Released without CatchUp, and the synths below without Start: the graph they would act on no
    // longer exists.
    for (auto* pBatch : {&m_catchUpFirst, &m_catchUpSecond})
    {
        for (CMergeSwitch* pSwitch : *pBatch)
            pSwitch->Release();
    }
    for (INivoSoftSynth* pSynth : m_synths)
        pSynth->Release();
}

HRESULT CDxFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (m_pBuilder == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pBuilder->AddFilter(pFilter, pName);
    // Success codes such as the one for a changed duplicate name become S_OK, so callers may
    // compare with S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDxFilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (m_pBuilder == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pBuilder->RemoveFilter(pFilter);
    return FAILED(hr) ? hr : S_OK;
}

// Goes through the inputs, then the outputs, looking up each pin afresh by index. The first
// failure ends it, with the remaining pins still connected.
HRESULT CDxFilterGraph::DisconnectFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr)
        return E_INVALIDARG;
    for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT})
    {
        for (int n = 0;; n++)
        {
            IPin* pPin = GetPinOfDirection(pFilter, dir, n);
            if (pPin == nullptr)
                break;
            HRESULT hr = Disconnect(pPin);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CDxFilterGraph::ConnectFilters(IBaseFilter* pOut, int nOut, IBaseFilter* pIn, int nIn, const AM_MEDIA_TYPE* pmt)
{
    if (pOut == nullptr || pIn == nullptr || nOut < 0)
        return E_INVALIDARG;
    // The looked-up pins are borrowed from their filters, so there is nothing to release.
    return ConnectPins(GetOutputPin(pOut, nOut), GetInputPin(pIn, nIn), pmt);
}

HRESULT CDxFilterGraph::ConnectFilterToPin(IBaseFilter* pOut, int nOut, IPin* pIn, const AM_MEDIA_TYPE* pmt)
{
    if (pOut == nullptr || pIn == nullptr || nOut < 0)
        return E_INVALIDARG;
    return ConnectPins(GetOutputPin(pOut, nOut), pIn, pmt);
}

HRESULT CDxFilterGraph::ConnectPinToFilter(IPin* pOut, IBaseFilter* pIn, int nIn, const AM_MEDIA_TYPE* pmt)
{
    if (pOut == nullptr || pIn == nullptr)
        return E_INVALIDARG;
    return ConnectPins(pOut, GetInputPin(pIn, nIn), pmt);
}

// A given type is tried alone. Without one, stereo float comes first, then mono float, then mono
// 16-bit PCM, each at the graph's sample rate; the result is that of the last attempt made.
HRESULT CDxFilterGraph::ConnectPins(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt)
{
    if (m_pBuilder == nullptr)
        return E_UNEXPECTED;
    HRESULT hr;
    if (pmt != nullptr)
    {
        hr = m_pBuilder->ConnectDirect(pOut, pIn, pmt);
        return FAILED(hr) ? hr : S_OK;
    }
    CMediaType mt;
    hr = BuildFloatMediaType(&mt, 2);
    if (SUCCEEDED(hr))
        hr = m_pBuilder->ConnectDirect(pOut, pIn, &mt);
    if (FAILED(hr))
    {
        hr = BuildFloatMediaType(&mt, 1);
        if (SUCCEEDED(hr))
            hr = m_pBuilder->ConnectDirect(pOut, pIn, &mt);
    }
    if (FAILED(hr))
    {
        hr = BuildPcm16MediaType(&mt, 1);
        if (SUCCEEDED(hr))
            hr = m_pBuilder->ConnectDirect(pOut, pIn, &mt);
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDxFilterGraph::Disconnect(IPin* pPin)
{
    if (m_pBuilder == nullptr)
        return E_UNEXPECTED;
    return m_pBuilder->Disconnect(pPin);
}

HRESULT CDxFilterGraph::Relink(IPin* pOut, IPin* pIn)
{
    if (pOut == nullptr || pIn == nullptr)
        return E_POINTER;
    if (ArePinsConnected(pOut, pIn))
        return S_OK;
    // Either pin may be connected to some third pin, so both are freed. If the second disconnect
    // fails, the first stays disconnected.
    for (IPin* pPin : {pOut, pIn})
    {
        HRESULT hr = Disconnect(pPin);
        if (FAILED(hr))
            return hr;
    }
    return ConnectPins(pOut, pIn);
}

// When a pin cannot be queried the error is returned, and *pnCount holds the pins counted up to
// there.
HRESULT CDxFilterGraph::CountPins(IBaseFilter* pFilter, PIN_DIRECTION wanted, int* pnCount)
{
    if (pnCount == nullptr)
        return E_POINTER;
    *pnCount = 0;
    if (pFilter == nullptr)
        return E_INVALIDARG;
    CAutoLock lock(&m_csGraph);
    IEnumPins* pEnum = nullptr;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    if (FAILED(hr))
        return hr;
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pPin, &cFetched) == S_OK && cFetched == 1)
    {
        PIN_INFO info{};
        hr = pPin->QueryPinInfo(&info);
        if (info.pFilter != nullptr)
            info.pFilter->Release();
        pPin->Release();
        if (FAILED(hr))
            break;
        if (info.dir == wanted)
            ++*pnCount;
    }
    pEnum->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDxFilterGraph::CountInputPins(IBaseFilter* pFilter, int* pnCount)
{
    return CountPins(pFilter, PINDIR_INPUT, pnCount);
}

HRESULT CDxFilterGraph::CountOutputPins(IBaseFilter* pFilter, int* pnCount)
{
    return CountPins(pFilter, PINDIR_OUTPUT, pnCount);
}

HRESULT CDxFilterGraph::CreateBufRenderer(CDxBufRenderer** ppRenderer)
{
    if (ppRenderer == nullptr)
        return E_POINTER;
    *ppRenderer = nullptr;
    HRESULT hr = S_OK;
    auto* pRenderer = new (std::nothrow) CDxBufRenderer(nullptr, &hr);
    if (pRenderer == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // Deleted directly, as no reference was taken yet; from the AddRef below on, Release does
        // it.
        delete pRenderer;
        return hr;
    }
    pRenderer->AddRef();
    IMemAllocator* pAllocator = nullptr;
    hr = GetRendererAllocator(&pAllocator);
    if (FAILED(hr))
    {
        pRenderer->Release();
        return hr;
    }
    // The pin takes its own reference, so the one from GetRendererAllocator is given back. It must
    // know the allocator before it is connected.
    pRenderer->GetInputPin()->SetAllocator(pAllocator);
    pAllocator->Release();
    *ppRenderer = pRenderer;
    return S_OK;
}

HRESULT CDxFilterGraph::PersistFilterState(IBaseFilter* pFilter, CPersistArchive* pArchive)
{
    if (pFilter == nullptr || pArchive == nullptr)
        return E_POINTER;
    IPersistStream* pPersist = nullptr;
    // A filter without a stream interface has no state to transfer: S_FALSE tells that apart from
    // a failure.
    if (FAILED(pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist))) || pPersist == nullptr)
        return S_FALSE;
    struct Context
    {
        CPersistArchive* pArchive;
        IPersistStream* pPersist;
    } context{pArchive, pPersist};
    // The lambda captures nothing, so that it converts to the plain function pointer the guard
    // takes; its arguments travel in context.
    HRESULT hr = GuardedCall(ClassIdOf(pFilter), pPersist, "PersistFilter",
                             [](void* p) {
                                 auto* pContext = static_cast<Context*>(p);
                                 return pContext->pArchive->SerializeStreamObject(pContext->pPersist);
                             },
                             &context);
    pPersist->Release();
    // A plug-in that fails or faults mid-way leaves a partial block: that is reported, never
    // passed on as success.
    return hr;
}

HRESULT CDxFilterGraph::SetBufferFrames(LONG lFrames)
{
    // The frame count is a divisor in GetRendererBufferCount, so 0 must not get in.
    if (lFrames <= 0)
        return E_INVALIDARG;
    m_lBufferFrames.store(lFrames, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CDxFilterGraph::SetSampleRate(DWORD dwRate)
{
    // Used by media types built from now on and by the next renderer buffer count; existing
    // connections keep their format.
    m_dwSampleRate = dwRate;
    return S_OK;
}

HRESULT CDxFilterGraph::SetSyncSource(IReferenceClock* pClock)
{
    if (m_pBuilder == nullptr)
        return E_UNEXPECTED;
    IMediaFilter* pMediaFilter = nullptr;
    HRESULT hr = m_pBuilder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
    if (FAILED(hr))
        return hr;
    // A null clock is passed on as well: in DirectShow it makes the graph run without one.
    hr = pMediaFilter->SetSyncSource(pClock);
    pMediaFilter->Release();
    return hr;
}

HRESULT CDxFilterGraph::Run()
{
    if (m_pMediaControl == nullptr)
        return E_FAIL;
    CAutoLock lock(&m_csGraph);
    return m_pMediaControl->Run();
}

HRESULT CDxFilterGraph::Stop()
{
    if (m_pMediaControl == nullptr)
        return E_FAIL;
    // The same lock as in Run and RemoveRetiredFilters, so that state changes and removals follow
    // one another. The destructor relies on Stop coping with a builder that was never made.
    CAutoLock lock(&m_csGraph);
    return m_pMediaControl->Stop();
}

HRESULT CDxFilterGraph::SetLoop(BOOL bOn, LONGLONG llStart, LONGLONG llEnd)
{
    m_bLoopOn = bOn;
    // Switching the loop off keeps the last range.
    if (bOn)
    {
        m_llLoopStart = llStart;
        m_llLoopEnd = llEnd;
    }
    return S_OK;
}

HRESULT CDxFilterGraph::SetPlaying(BOOL bPlaying)
{
    m_bPlaying = bPlaying;
    return S_OK;
}

HRESULT CDxFilterGraph::BuildMediaType(CMediaType* pmt, int nChannels, WORD wFormatTag, WORD wBits)
{
    if (pmt == nullptr)
        return E_POINTER;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = wFormatTag;
    wfx.nChannels = static_cast<WORD>(nChannels);
    wfx.nSamplesPerSec = m_dwSampleRate;
    wfx.wBitsPerSample = wBits;
    // Stereo float: 32 / 8 * 2 = 8 bytes per frame, so 352800 bytes per second at 44100 Hz.
    wfx.nBlockAlign = static_cast<WORD>(wBits / 8 * nChannels);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * m_dwSampleRate;
    wfx.cbSize = 0;
    return MediaTypeFromFormat(pmt, wfx);
}

HRESULT CDxFilterGraph::MediaTypeFromFormat(CMediaType* pmt, const WAVEFORMATEX& wfx)
{
    if (pmt == nullptr)
        return E_POINTER;
    // ConnectPins reuses one CMediaType for several attempts. InitMediaType just clears the
    // fields, so the previous format block must be freed first.
    FreeMediaType(*pmt);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    // The subtype is PCM for float as well; wFormatTag in the format block tells the two apart.
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(wfx.nBlockAlign);
    if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx)))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CDxFilterGraph::BuildFloatMediaType(CMediaType* pmt, int nChannels)
{
    return BuildMediaType(pmt, nChannels, WAVE_FORMAT_IEEE_FLOAT, 32);
}

HRESULT CDxFilterGraph::BuildPcm16MediaType(CMediaType* pmt, int nChannels)
{
    return BuildMediaType(pmt, nChannels, WAVE_FORMAT_PCM, 16);
}

// Creates the allocator in pSlot, one of the two members, at the first request and hands out the
// same one afterwards, with a reference for the caller. The slot keeps the concrete class because
// the commit methods need calls that IMemAllocator lacks.
HRESULT CDxFilterGraph::GetAllocator(CDxAllocator*& pSlot, IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    if (pSlot == nullptr)
    {
        IMemAllocator* pAllocator = nullptr;
        HRESULT hr = CreateDxAllocator(&pAllocator);
        if (FAILED(hr))
            return hr;
        CDxAllocator* pOwn = nullptr;
        // On success pOwn is the same object as pAllocator.
        if (!IsOwnAllocator(pAllocator, &pOwn) || pOwn == nullptr)
        {
            pAllocator->Release();
            return E_UNEXPECTED;
        }
        pSlot = pOwn; // keeps the creation reference
    }
    pSlot->AddRef();
    *ppAllocator = static_cast<IMemAllocatorCallbackTemp*>(pSlot);
    return S_OK;
}

HRESULT CDxFilterGraph::GetSourceAllocator(IMemAllocator** ppAllocator)
{
    return GetAllocator(m_pSourceAllocator, ppAllocator);
}

HRESULT CDxFilterGraph::GetRendererAllocator(IMemAllocator** ppAllocator)
{
    return GetAllocator(m_pRendererAllocator, ppAllocator);
}

HRESULT CDxFilterGraph::SetSourceAllocatorCount(LONG lCount)
{
    if (m_pSourceAllocator == nullptr)
        return E_UNEXPECTED;
    return m_pSourceAllocator->SetCount(lCount);
}

HRESULT CDxFilterGraph::CommitSourceAllocator()
{
    // The allocator exists only once GetSourceAllocator was called.
    if (m_pSourceAllocator == nullptr)
        return E_UNEXPECTED;
    // Set just before the commit so that the block follows the present graph size; the same size
    // again costs no new allocation. The number of buffers comes from SetSourceAllocatorCount.
    m_pSourceAllocator->SetBufferSize(GetGraphBufferSize());
    return m_pSourceAllocator->CommitBuffers();
}

HRESULT CDxFilterGraph::DecommitSourceAllocator()
{
    if (m_pSourceAllocator == nullptr)
        return E_UNEXPECTED;
    return m_pSourceAllocator->DecommitBuffers();
}

HRESULT CDxFilterGraph::CommitRendererAllocator()
{
    if (m_pRendererAllocator == nullptr)
        return E_UNEXPECTED;
    m_pRendererAllocator->SetBufferSize(GetGraphBufferSize());
    // Unlike the source's, this count is worked out anew for each commit, from the sample rate and
    // buffer length.
    m_pRendererAllocator->SetCount(GetRendererBufferCount());
    return m_pRendererAllocator->CommitBuffers();
}

HRESULT CDxFilterGraph::DecommitRendererAllocator()
{
    if (m_pRendererAllocator == nullptr)
        return E_UNEXPECTED;
    return m_pRendererAllocator->DecommitBuffers();
}

// Enough buffers for half a second, and at least 8. At 44100 Hz, 512 frames give 43.07, rounded up
// to 44; 4096 frames give 5.4, so 6, raised to 8.
LONG CDxFilterGraph::GetRendererBufferCount() const
{
    float x = static_cast<float>(m_dwSampleRate) / static_cast<float>(GetBufferFrames()) * 0.5f;
    LONG lCount = static_cast<LONG>(std::ceil(x));
    return lCount < 8 ? 8 : lCount;
}

// Marks a filter for removal; it stays in the graph, connected, until RemoveRetiredFilters. A
// filter already marked gives E_UNEXPECTED.
HRESULT CDxFilterGraph::RetireFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr)
        return E_INVALIDARG;
    CAutoLock lock(&m_csRetired);
    if (m_retired.count(pFilter) != 0)
        return E_UNEXPECTED;
    try
    {
        m_retired.insert(pFilter);
    }
    catch (...)
    {
        return E_FAIL;
    }
    // Taken after the insert, so that a failed insert leaves no reference behind.
    pFilter->AddRef();
    return S_OK;
}

HRESULT CDxFilterGraph::RemoveRetiredFilters()
{
    // Under the graph lock, so that stopping a retired filter never races a media-control call.
    CAutoLock graphLock(&m_csGraph);
    CAutoLock lock(&m_csRetired);
    // Separate passes, because retired filters may be connected to one another: all are stopped
    // before the first disconnect, and all disconnected before the first removal. One filter's
    // failure does not hold up the others.
    for (IBaseFilter* pFilter : m_retired)
        pFilter->Stop();
    for (IBaseFilter* pFilter : m_retired)
        DisconnectFilter(pFilter);
    for (IBaseFilter* pFilter : m_retired)
    {
        RemoveFilter(pFilter);
        CloseRewireDeviceFilter(pFilter);
        INivoSoftSynth* pSynth = nullptr;
        if (SUCCEEDED(pFilter->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&pSynth))) && pSynth != nullptr)
        {
            pSynth->Disconnect();
            pSynth->Release();
        }
        IMediaParamsSetUICallback* pCallback = nullptr;
        if (SUCCEEDED(pFilter->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pCallback))) &&
            pCallback != nullptr)
        {
            // The plug-in may live on through other references and must not call into the user
            // interface from then on.
            pCallback->SetUICallback(nullptr);
            pCallback->Release();
        }
    }
    // The filters stay in m_retired with their reference until ReleaseRetiredFilters.
    return S_OK;
}

HRESULT CDxFilterGraph::ReleaseRetiredFilters()
{
    CAutoLock graphLock(&m_csGraph);
    CAutoLock lock(&m_csRetired);
    // The last Release runs the plug-in's own destructor, so it goes through the guard. This must
    // follow RemoveRetiredFilters, as the list is then forgotten.
    for (IBaseFilter* pFilter : m_retired)
        ProtectedReleaseFilter(pFilter);
    m_retired.clear();
    return S_OK;
}

HRESULT CDxFilterGraph::ProtectedReleaseFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr)
        return S_OK;
    // The class id is read before the call, while the filter surely still exists. The outcome is
    // dropped: after a failed release there is nothing left to try.
    GuardedCall(ClassIdOf(pFilter), pFilter, "ProtectedReleaseFilter",
                [](void* p) {
                    static_cast<IBaseFilter*>(p)->Release();
                    return S_OK;
                },
                pFilter);
    return S_OK;
}

HRESULT CDxFilterGraph::DeferDisconnect(IPin* pPin, IBaseFilter* pPlugIn)
{
    if (pPin == nullptr)
        return E_INVALIDARG;
    CAutoLock lock(&m_csDisconnects);
    // The pair is the key: the same pin with another plug-in is a separate entry. A null plug-in
    // means that nothing is stopped around the disconnect.
    auto entry = std::make_pair(pPin, pPlugIn);
    if (m_disconnects.count(entry) != 0)
        return S_FALSE;
    try
    {
        m_disconnects.insert(entry);
    }
    catch (...)
    {
        return E_FAIL;
    }
    pPin->AddRef();
    // The plug-in is stopped and restarted at the flush: it must still exist then.
    if (pPlugIn != nullptr)
        pPlugIn->AddRef();
    return S_OK;
}

HRESULT CDxFilterGraph::FlushDeferredDisconnects()
{
    CAutoLock lock(&m_csDisconnects);
    for (auto& entry : m_disconnects)
    {
        IPin* pPin = entry.first;
        IBaseFilter* pPlugIn = entry.second;
        if (pPlugIn != nullptr)
        {
            // Stopped because a running filter's pins cannot be disconnected.
            pPlugIn->Stop();
            ITethraDevice2* pDevice = nullptr;
            if (SUCCEEDED(pPlugIn->QueryInterface(IID_ITethraDevice2, reinterpret_cast<void**>(&pDevice))) && pDevice != nullptr)
            {
                pDevice->SetIdleDrive(TRUE);
                pDevice->Release();
            }
        }
        Disconnect(pPin);
        if (pPlugIn != nullptr)
        {
            // Stopped, paused, running is the order of DirectShow's filter states. The plug-in is
            // restarted even if the disconnect failed, so that it does not stay silent.
            pPlugIn->Pause();
            pPlugIn->Run(0);
            pPlugIn->Release();
        }
        pPin->Release();
    }
    m_disconnects.clear();
    return S_OK;
}

// Unlike the other queues this one takes duplicates: a switch queued twice is caught up twice,
// with a reference for each entry.
HRESULT CDxFilterGraph::DeferCatchUp(CMergeSwitch* pSwitch, BOOL bFirstBatch)
{
    if (pSwitch == nullptr)
        return E_INVALIDARG;
    CAutoLock lock(&m_csCatchUp);
    try
    {
        (bFirstBatch ? m_catchUpFirst : m_catchUpSecond).push_back(pSwitch);
    }
    catch (...)
    {
        return E_FAIL;
    }
    pSwitch->AddRef();
    return S_OK;
}

HRESULT CDxFilterGraph::CatchUpMergeSwitches()
{
    CAutoLock lock(&m_csCatchUp);
    // The whole first batch runs before the second begins, each in the order of queuing, so a
    // switch that depends on another belongs in the second.
    for (auto* pBatch : {&m_catchUpFirst, &m_catchUpSecond})
    {
        for (CMergeSwitch* pSwitch : *pBatch)
        {
            pSwitch->CatchUp();
            pSwitch->Release();
        }
        pBatch->clear();
    }
    return S_OK;
}

// Queues a synth once; a repeat gives S_FALSE and takes no further reference.
HRESULT CDxFilterGraph::DeferRelease(INivoSoftSynth* pSynth)
{
    if (pSynth == nullptr)
        return E_INVALIDARG;
    CAutoLock lock(&m_csSynths);
    if (m_synths.count(pSynth) != 0)
        return S_FALSE;
    try
    {
        m_synths.insert(pSynth);
    }
    catch (...)
    {
        return E_FAIL;
    }
    pSynth->AddRef();
    return S_OK;
}

HRESULT CDxFilterGraph::ReleaseDeferred(LONG lPosition)
{
    CAutoLock lock(&m_csSynths);
    for (INivoSoftSynth* pSynth : m_synths)
    {
        // A position of -1 just releases the synths; any other, 0 included, starts each one there
        // first.
        if (lPosition != -1)
            pSynth->Start(lPosition);
        pSynth->Release();
    }
    m_synths.clear();
    return S_OK;
}

size_t CDxFilterGraph::CountRetiredFilters()
{
    CAutoLock lock(&m_csRetired);
    return m_retired.size();
}

// Counts queue entries, so a switch queued twice counts as two.
size_t CDxFilterGraph::CountDeferredCatchUps()
{
    CAutoLock lock(&m_csCatchUp);
    return m_catchUpFirst.size() + m_catchUpSecond.size();
}

size_t CDxFilterGraph::CountDeferredReleases()
{
    CAutoLock lock(&m_csSynths);
    return m_synths.size();
}

size_t CDxFilterGraph::CountDeferredDisconnects()
{
    CAutoLock lock(&m_csDisconnects);
    return m_disconnects.size();
}
