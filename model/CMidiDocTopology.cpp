// The document's share of the audio graph: the lazy topology rebuild, the pooled source
// filters and the filters held across a rebuild.
#include "CMidiDoc.h"
#include "IOutputBranch.h"

#include "CRenderSharedLock.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CPattern.h"
#include "CTrack.h"
#include "CoreShellHooks.h"
#include "IAudioTransport.h"
#include "IBus.h"
#include "IFxChain.h"
#include "ISynthWrap.h"

#include <algorithm>

namespace
{
    const UINT kMsgRebuildFailed = 0x8001;   // WM_APP + 1
    const LONG kMaxRebuildFailures = 10;

    // Every track in ID order (the map's order).
    template <typename TCall>
    HRESULT ForEachTrack(CTrackMap& map, TCall call)
    {
        for (auto& [id, pTrack] : map)
        {
            if (!pTrack)
                continue;
            HRESULT hr = call(pTrack);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
}

HRESULT CMidiDoc::InvalidateTopologyAndStop()
{
    m_bStopAndRestart.store(TRUE, std::memory_order_release);
    return MarkTopologyDirty(FALSE);
}

void CMidiDoc::SetLoneSource(CDxSource* pSource)
{
    if (pSource)
        pSource->AddRef();
    if (m_pLoneSource)
        m_pLoneSource->Release();
    m_pLoneSource = pSource;
}

namespace
{
    CMidiDoc::SourceFactory g_pfnSourceFactory = nullptr;   // [ui]
    CMidiDoc::SourcePlayerBinder g_pfnSourcePlayerBinder = nullptr;   // [ui]

    HRESULT CreateGraphSource(CDxFilterGraph* pGraph, CDxSource** ppSource)
    {
        return g_pfnSourceFactory ? g_pfnSourceFactory(pGraph, ppSource) : CDxSource::Create(pGraph, ppSource);
    }
}

void CMidiDoc::SetSourceFactory(SourceFactory pfnFactory, SourcePlayerBinder pfnBinder)
{
    g_pfnSourceFactory = pfnFactory;
    g_pfnSourcePlayerBinder = pfnBinder;
}

CDxSource* CMidiDoc::AcquireSourceFilter()
{
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    if (!pGraph)
        return nullptr;
    for (CDxSource* pSource : m_sourcePool)
    {
        if (!pSource->IsConnected())
            return pSource;
    }
    CDxSource* pSource = nullptr;
    if (FAILED(CreateGraphSource(pGraph, &pSource)) || !pSource)
        return nullptr;
    try
    {
        m_sourcePool.push_back(pSource);
    }
    catch (...)
    {
        pSource->Release();
        return nullptr;
    }
    if (FAILED(pGraph->AddFilter(pSource, u"src")))
    {
        m_sourcePool.pop_back();
        pSource->Release();
        return nullptr;
    }
    pSource->Pause();
    return pSource;
}

CDxSource* CMidiDoc::FindSourceFilter(const CAudioTimelinePlayer* pPlayer)
{
    if (!pPlayer)
        return nullptr;
    for (auto& [pSource, pAttached] : m_sourcePlayers)
    {
        if (pAttached == pPlayer)
            return pSource;
    }
    return nullptr;
}

HRESULT CMidiDoc::AttachSourcePlayer(CDxSource* pSource, CAudioTimelinePlayer* pPlayer)
{
    if (!pSource)
        return E_POINTER;
    try
    {
        if (pPlayer)
            m_sourcePlayers[pSource] = pPlayer;
        else
            m_sourcePlayers.erase(pSource);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    if (g_pfnSourcePlayerBinder)
        g_pfnSourcePlayerBinder(pSource, pPlayer);
    return S_OK;
}

HRESULT CMidiDoc::GetMainMixerPin(int nInput, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    UNREFERENCED_PARAMETER(nInput);
    IBus* pMain = nullptr;
    if (FAILED(GetMainBus(&pMain)) || !pMain)
        return E_UNEXPECTED;
    return pMain->GetMixerPin(ppPin);
}

HRESULT CMidiDoc::GetAuxMixerPin(int nIndex, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    IBus* pAux = nullptr;
    if (FAILED(GetAuxBusByIndex(nIndex, &pAux)) || !pAux)
        return E_FAIL;
    HRESULT hr = pAux->GetMixerPin(ppPin);
    return FAILED(hr) || !*ppPin ? E_FAIL : hr;
}

void CMidiDoc::ReleaseHeldFilters()
{
    for (IBaseFilter* pFilter : m_heldFilters)
        pFilter->Release();
    m_heldFilters.clear();
    for (IUnknown* pControl : m_chainControls)
        pControl->Release();
    m_chainControls.clear();
}

HRESULT CMidiDoc::HoldFilter(IBaseFilter* pFilter)
{
    if (!pFilter)
        return S_FALSE;
    try
    {
        if (!m_heldFilters.insert(pFilter).second)
            return E_UNEXPECTED;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    pFilter->AddRef();
    return S_OK;
}

HRESULT CMidiDoc::ConnectSegments()
{
    IAudioTransport* pTransport = GetAudioTransport();
    CDxFilterGraph* pGraph = pTransport->GetFilterGraph();
    BOOL bAnyActive = FALSE;
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && !pTrack->IsLayer() && !pTrack->IsBypassed())
            bAnyActive = TRUE;
    }
    if (!bAnyActive)
    {
        // Nothing plays: one lone source keeps the main mixer fed.
        if (!m_pLoneSource)
        {
            HRESULT hr = CreateGraphSource(pGraph, &m_pLoneSource);
            if (FAILED(hr))
                return hr;
            hr = pGraph->AddFilter(m_pLoneSource, u"lone_src");
            if (FAILED(hr))
                return hr;
            m_pLoneSource->Pause();
        }
        if (!m_pLoneSource->IsConnected())
        {
            IPin* pMixerPin = nullptr;
            HRESULT hr = GetMainMixerPin(-1, &pMixerPin);
            if (FAILED(hr))
                return hr;
            hr = pGraph->ConnectPins(GetOutputPin(m_pLoneSource, 0), pMixerPin);
            if (FAILED(hr))
                return hr;
        }
    }
    else if (m_pLoneSource)
    {
        pGraph->DisconnectFilter(m_pLoneSource);
        pGraph->RemoveFilter(m_pLoneSource);
        m_pLoneSource->Release();
        m_pLoneSource = nullptr;
    }
    if (bAnyActive)
    {
        HRESULT hr = ForEachTrack(m_trackMap, [](CTrack* p) { return p->RebuildConnections(); });
        if (FAILED(hr))
            return hr;
    }
    for (short nAux : m_auxBusIds)
    {
        IBus* pAux = nullptr;
        if (SUCCEEDED(GetAuxBus(nAux, &pAux)) && pAux)
        {
            HRESULT hr = pAux->ConnectGraph();
            if (FAILED(hr))
                return hr;
        }
    }
    for (IBus* pMain : m_mainBuses)
    {
        if (!pMain)
            continue;
        HRESULT hr = pMain->ConnectGraph();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CMidiDoc::RebuildTopology()
{
    if (!IsTopologyDirty())
        return S_FALSE;
    IAudioTransport* pTransport = GetAudioTransport();
    CDxFilterGraph* pGraph = pTransport->GetFilterGraph();
    if (!pGraph)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    {
        // Lock A before the graph lock, as the engine update takes them (re-entrant there), so
        // that a rebuild and the worker never wait for each other the other way round.
        CCritSecPtr* pLockA = pTransport->GetEngineLockA();
        CRenderSharedLock lockA(pLockA ? pLockA->GetSection() : nullptr);
        CRenderSharedLock graph(m_csGraph.GetSection());
        if (!IsTopologyDirty())
            return S_FALSE;
        // Invalidations from other threads while this runs are noted (InvalidateTopology).
        m_bInvalidatedDuringRebuild.store(FALSE, std::memory_order_release);
        m_dwRebuildThread.store(GetCurrentThreadId(), std::memory_order_release);
        struct CRebuilding
        {
            std::atomic<DWORD>& thread;
            ~CRebuilding() { thread.store(0, std::memory_order_release); }
        } rebuilding{m_dwRebuildThread};
        const BOOL bStop = m_bStopAndRestart.load(std::memory_order_acquire);
        IBus* pMain = m_mainBuses.empty() ? nullptr : m_mainBuses[0];
        std::vector<IBus*> auxBuses;
        for (short nAux : m_auxBusIds)
        {
            IBus* pAux = nullptr;
            if (SUCCEEDED(GetAuxBus(nAux, &pAux)) && pAux)
                auxBuses.push_back(pAux);
        }
        // Rendering stops; the renderer's output is flushed.
        if (bStop)
        {
            hr = pTransport->StopRendering();
            if (FAILED(hr))
                return hr;
        }
        hr = pTransport->FlushRendererOutput(bStop);
        if (FAILED(hr) && hr != E_UNEXPECTED)
            return hr;
        // The merge switches catch up, before anything is reconnected.
        m_bTrackMapChanged.store(FALSE, std::memory_order_release);
        pGraph->CatchUpMergeSwitches();
        // The segments about to be rebuilt are told.
        for (IBus* pAux : auxBuses)
        {
            if (pAux->HasEffectsInUse())
                pAux->PrepareRebuild();
        }
        if (pMain)
            pMain->PrepareRebuild();
        // The deferred disconnections, before the connect pass (which connects only free
        // pins and would skip pins about to be cut); the renderer allocator is decommitted.
        pGraph->FlushDeferredDisconnects();
        pGraph->DecommitRendererAllocator();
        // After a device or rate change every part takes the graph's format again.
        if (bStop)
        {
            hr = ApplyGraphFormat();
            if (FAILED(hr))
                return hr;
        }
        // Connect; a failure is counted, the containers undo their part, and the topology
        // stays dirty (the tenth failure in a row gives up).
        HRESULT hrConnect = E_FAIL;
        try
        {
            hrConnect = ConnectSegments();
        }
        catch (long lError)
        {
            hrConnect = static_cast<HRESULT>(lError);
        }
        catch (...)
        {
            hrConnect = E_FAIL;
        }
        if (FAILED(hrConnect))
        {
            if (++m_lRebuildFailures < kMaxRebuildFailures)
            {
                HRESULT hrRecover = S_OK;
                if (pMain)
                    hrRecover = pMain->RecoverAfterFailedConnect(hrConnect);
                for (IBus* pAux : auxBuses)
                {
                    HRESULT h = pAux->RecoverAfterFailedConnect(hrConnect);
                    if (SUCCEEDED(hrRecover) && FAILED(h))
                        hrRecover = h;
                }
                pGraph->RemoveRetiredFilters();
                pGraph->ReleaseRetiredFilters();
                return FAILED(hrRecover) ? hrRecover : hrConnect;
            }
            m_bTopologyDirty.store(m_bInvalidatedDuringRebuild.load(std::memory_order_acquire), std::memory_order_release);
        }
        else
            m_lRebuildFailures = 0;
        // What the rebuild answers from here: S_OK, or the tenth connect failure in a row.
        hr = FAILED(hrConnect) ? hrConnect : S_OK;
        // The source allocator sized from the sources' needs and committed again; the
        // renderer allocator committed.
        LONG lInputs = pMain ? pMain->CountConnectedMixerInputs() : 0;
        for (IBus* pAux : auxBuses)
            lInputs += pAux->CountConnectedMixerInputs();
        const LONG lCount = std::max<LONG>(lInputs, 1) * pGraph->GetRendererBufferCount();
        LONG lCurrent = 0;
        IMemAllocator* pSourceAllocator = nullptr;
        if (SUCCEEDED(pGraph->GetSourceAllocator(&pSourceAllocator)))
        {
            ALLOCATOR_PROPERTIES props{};
            if (SUCCEEDED(pSourceAllocator->GetProperties(&props)))
                lCurrent = props.cBuffers;
            pSourceAllocator->Release();
        }
        if (bStop || lCount != lCurrent)
        {
            // A new size takes effect only once every buffer is back: the held mix goes first.
            pTransport->FlushRendererOutput(TRUE);
            pGraph->SetSourceAllocatorCount(lCount);
            pGraph->DecommitSourceAllocator();
            pGraph->CommitSourceAllocator();
        }
        pGraph->CommitRendererAllocator();
        // After a stop of the graph the groove-clip host's scratch buffer takes the graph's
        // buffer size (nothing to size without a host).
        if (bStop)
            pTransport->SetGrooveScratchFrames();
        // The filters held across the rebuild, and the buffer-matcher controls of the
        // chains in use for the renderer.
        ReleaseHeldFilters();
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (!pTrack || pTrack->IsLayer() || pTrack->IsBypassed() || pTrack->IsFrozen())
                continue;
            ISynthWrap* pSynth = pTrack->GetSynthAt(0);
            if (pSynth && pSynth->GetFilter() && pSynth->AnyOutputInUse())
                HoldFilter(pSynth->GetFilter());
        }
        auto holdControl = [&](IUnknown* pControl) {
            if (!pControl)
                return;
            try
            {
                m_chainControls.push_back(pControl);
                pControl->AddRef();
            }
            catch (...)
            {
            }
        };
        // The chains of the enabled outputs of the tracks that play.
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (!pTrack || pTrack->IsLayer() || pTrack->IsBypassed())
                continue;
            for (int i = 0; i < pTrack->GetOwnOutputCount(); ++i)
            {
                IOutputBranch* pBranch = pTrack->GetOwnOutputUnderGraphLock(i);
                if (pBranch && !pBranch->IsOutputDisabled())
                    holdControl(pBranch->GetChainBufMatcherControl());
            }
        }
        auto holdBus = [&](IBus* pBus) {
            HoldFilter(pBus->GetChainFilter());
            holdControl(pBus->GetChainBufMatcherControl());
        };
        for (IBus* pAux : auxBuses)
        {
            if (pAux->HasEffectsInUse())
                holdBus(pAux);
        }
        if (pMain)
            holdBus(pMain);
        // The renderers are located again; the deferred soft synths start there.
        LONG lReleasePosition = -1;
        if (bStop)
        {
            HRESULT hrLocate = pTransport->LocateImpl(-1);
            if (FAILED(hrLocate))
                return hrLocate;
        }
        else
        {
            const LONGLONG llRendered = pTransport->GetRenderedSamples() - 2;
            lReleasePosition = llRendered > 0 ? static_cast<LONG>(std::min<LONGLONG>(llRendered, 0x7FFFFFFF)) : 0;
        }
        pGraph->ReleaseDeferred(lReleasePosition);
        // Retired filters are stopped, removed and released before the graph lock is left.
        pGraph->RemoveRetiredFilters();
        pGraph->ReleaseRetiredFilters();
        // A change another thread made meanwhile (a stop asked for with it) is rebuilt at the
        // next update.
        const BOOL bChangedMeanwhile = m_bInvalidatedDuringRebuild.load(std::memory_order_acquire);
        if (bStop && !bChangedMeanwhile)
            m_bStopAndRestart.store(FALSE, std::memory_order_release);
        m_bTopologyDirty.store(bChangedMeanwhile, std::memory_order_release);
    }
    // The graph runs again; the aux buses without effects in use stop their idle filters.
    RestartGraph();
    for (short nAux : m_auxBusIds)
    {
        IBus* pAux = nullptr;
        if (SUCCEEDED(GetAuxBus(nAux, &pAux)) && pAux && !pAux->HasEffectsInUse())
            pAux->StopIdleFilters();
    }
    return hr;
}

HRESULT CMidiDoc::PrepareAutomationTargets()
{
    HRESULT hrFirst = S_OK;
    auto note = [&](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    };
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && !pTrack->IsLayer())
            note(pTrack->PrepareAutomationTargets());
    }
    std::vector<IBus*> buses(m_mainBuses.begin(), m_mainBuses.end());
    for (short nAux : m_auxBusIds)
    {
        IBus* pAux = nullptr;
        if (SUCCEEDED(GetAuxBus(nAux, &pAux)) && pAux)
            buses.push_back(pAux);
    }
    for (IBus* pBus : buses)
    {
        CPattern* pAutomation = pBus ? pBus->GetAutomationPattern() : nullptr;
        CControlParamSet* pSet = pBus ? pBus->GetParamSet() : nullptr;
        if (!pAutomation || !pSet)
            continue;
        std::map<DWORD, size_t> points;
        try
        {
            note(pAutomation->CountAutomationPoints(&points));
        }
        catch (const std::bad_alloc&)
        {
            note(E_OUTOFMEMORY);
            continue;
        }
        note(pSet->PrepareEnvelopeTargets(points));
    }
    return hrFirst;
}

HRESULT CMidiDoc::ApplyGraphFormat()
{
    try
    {
        CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
        if (!pGraph)
            return E_UNEXPECTED;
        HRESULT hr = S_OK;
        for (CDxSource* pSource : m_sourcePool)
        {
            hr = pSource->ApplyGraphFormat();
            if (FAILED(hr))
                return hr;
        }
        hr = ForEachTrack(m_trackMap, [](CTrack* p) { return p->IsLayer() ? S_OK : p->OnEngineRestart(); });
        if (FAILED(hr))
            return hr;
        for (IBus* pMain : m_mainBuses)
        {
            hr = pMain ? pMain->ResetTail() : S_OK;
            if (FAILED(hr))
                return hr;
        }
        for (short nAux : m_auxBusIds)
        {
            IBus* pAux = nullptr;
            if (SUCCEEDED(GetAuxBus(nAux, &pAux)) && pAux)
            {
                hr = pAux->ResetTail();
                if (FAILED(hr))
                    return hr;
            }
        }
        // Every pattern takes the engine's format (a groove pattern converts its clip's audio).
        WAVEFORMATEX wfx = {};
        hr = GetEngineWaveFormat(&wfx);
        if (FAILED(hr))
            return hr;
        for (auto& [id, pPattern] : m_patternMap)
        {
            hr = pPattern ? pPattern->ConvertGrooveClipFormat(&wfx) : E_UNEXPECTED;
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

HRESULT CMidiDoc::FollowProjectSampleRate()
{
    const LONG lRate = GetProjectSampleRate();
    IAudioTransport* pTransport = GetAudioTransport();
    CDxFilterGraph* pGraph = pTransport->GetFilterGraph();
    if (!pGraph || lRate <= 0 || lRate == pTransport->GetSampleRate() || pGraph->GetSampleRate() == static_cast<DWORD>(lRate))
        return S_FALSE;
    HRESULT hr = pGraph->SetSampleRate(static_cast<DWORD>(lRate));
    if (FAILED(hr))
        return hr;
    InvalidateTopologyAndStop();
    return S_OK;
}

HRESULT CMidiDoc::RestartGraph()
{
    if (m_lRebuildFailures > kMaxRebuildFailures - 1)
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnPostMainWindowMessage)
            hooks.pfnPostMainWindowMessage(kMsgRebuildFailed, 0, 0);
        m_lRebuildFailures = 0;
    }
    return GetAudioTransport()->RestartGraph();
}

void CMidiDoc::ReleaseEngineFilters()
{
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    CRenderSharedLock graph(m_csGraph.GetSection());
    ReleaseHeldFilters();
    std::vector<CDxSource*> sources(m_sourcePool.begin(), m_sourcePool.end());
    if (m_pLoneSource)
        sources.push_back(m_pLoneSource);
    m_sourcePool.clear();
    m_sourcePlayers.clear();
    m_pLoneSource = nullptr;
    for (CDxSource* pSource : sources)
    {
        // A source someone else still holds must not pull a player of this document.
        if (g_pfnSourcePlayerBinder)
            g_pfnSourcePlayerBinder(pSource, nullptr);
        if (pGraph)
        {
            pSource->Stop();
            pGraph->DisconnectFilter(pSource);
            pGraph->RemoveFilter(pSource);
        }
        pSource->Release();
    }
    if (pGraph)
    {
        // The deferred lists hold nothing of this document once it is closed.
        pGraph->CatchUpMergeSwitches();
        pGraph->FlushDeferredDisconnects();
        pGraph->ReleaseDeferred(-1);
        pGraph->RemoveRetiredFilters();
        pGraph->ReleaseRetiredFilters();
    }
}
