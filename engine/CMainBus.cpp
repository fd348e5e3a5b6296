/*
 * Builds the main bus's stretch of the filter graph, keeps it connected and takes it down again.
 * Init gives the chain its graph and then runs CreateFilters, AddFilters and ConnectGraph in that
 * order, because the later steps refuse to work until m_bFiltersCreated is set. ConnectGraph can
 * be called again at any time and makes the links that are not there. ReleaseFilters undoes the
 * build and leaves the bus ready to build anew, while Shutdown also destroys the two players and
 * so is final. Transport starts and stops reach the players' soft synths before the base class.
 */
#include "CMainBus.h"

#include "CAudioMixerIPin.h"
#include "CBufMatcher.h"
#include "CAudioMixerOPin.h"
#include "CDxBufRenderer.h"
#include "CDxBufRendererInputPin.h"
#include "CDxFilterGraph.h"
#include "CMetronome.h"
#include "CMidiDoc.h"
#include "CPersistArchive.h"
#include "IJovPersist.h"
#include "CStereoSumMixer.h"
#include "CTransport.h"
#include "IAudioTransport.h"
#include "IBufMatcherControl.h"
#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "GainPanFilter.h"
#include "ReleaseAndClear.h"
#include "IRewireAudioTap.h"
#include "IVUMeterHost.h"
#include "ResStrings.h"
#include "SoundActivity.h"
#include "CGroovePlayerWrap.h"
#include "INivoSoftSynth.h"

namespace
{
    // The soft synth of a groove player's filter told of a start or a stop (its failure; S_OK
    // without a filter).
    template <typename TCall>
    HRESULT NotifyPlayer(CGroovePlayerWrap* pPlayer, TCall call)
    {
        // A null player counts as one without a filter. A filter that is there but gives no soft
        // synth interface is a failure, E_NOINTERFACE, and the callback does not run.
        IBaseFilter* pFilter = pPlayer != nullptr ? pPlayer->GetFilter() : nullptr;
        if (pFilter == nullptr)
            return S_OK;
        INivoSoftSynth* pSynth = nullptr;
        if (FAILED(pFilter->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&pSynth))) || pSynth == nullptr)
            return E_NOINTERFACE;
        // The reference from the query lasts just for this call, so a callback must not keep the
        // pointer.
        HRESULT hr = call(pSynth);
        pSynth->Release();
        return hr;
    }
}

CMainBus::CMainBus()
    : CBus(PersistClassId::MainBus, 2, GUID_MainBusSource),
      m_pMetronome(std::make_unique<CMetronome>()),
      m_pPreview(std::make_unique<CGroovePlayerWrap>())
{
    LPCWSTR psz = LoadResString(16877);
    CControlParamSet::SetName((psz != nullptr && *psz != 0) ? psz : u"Master");
}

CMainBus* CMainBus::Of(CMidiDoc* pDocument)
{
    // The interface pointer goes down to this class in two static casts with no check at run time.
    // This rests on the document handing out a CMainBus as its main bus; the failure and null
    // tests cover the other cases.
    IBus* pBus = nullptr;
    if (!pDocument || FAILED(pDocument->GetMainBus(&pBus)) || !pBus)
        return nullptr;
    return static_cast<CMainBus*>(static_cast<CBus*>(pBus));
}

CMainBus::~CMainBus()
{
    // Nulls release the references taken for the test hook. The release further down tests single
    // filters as well as the flag, because a CreateFilters that failed halfway leaves some filters
    // made and the flag still FALSE.
    SetOutputFilters(nullptr, nullptr);
    // What a shutdown that stopped early left.
    if (m_bFiltersCreated || m_pMixer != nullptr || m_pGainPan != nullptr || m_pRenderer != nullptr)
        ReleaseFilters();
}

HRESULT CMainBus::InitBus(CMidiDoc* pDocument, short nId)
{
    // The document and the id, and the automation pattern with its instance.
    HRESULT hr = CBus::InitBus(pDocument, nId);
    if (FAILED(hr))
        return hr;
    return Init();
}

HRESULT CMainBus::Init()
{
    // The metronome and the preview player exist from the construction on; the chain joins the
    // engine's graph (none: a document without engine).
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    if (pGraph == nullptr)
        return S_OK;
    // The chain must know the graph before the next steps: CreateFilters, AddFilters and
    // ConnectGraph each fetch it through the chain and answer E_UNEXPECTED when it is null.
    HRESULT hr = GetChain()->SetGraph(pGraph);
    if (FAILED(hr))
        return hr;
    // Its own code is not passed on: without the filters AddFilters answers E_UNEXPECTED.
    CreateFilters();
    hr = AddFilters();
    if (SUCCEEDED(hr))
        hr = ConnectGraph();
    // The parameters: read from the first gain/pan, given to a later one.
    if (SUCCEEDED(hr))
        hr = AdoptGainPan();
    return hr;
}

HRESULT CMainBus::CreateFilters()
{
    // The filters and the matcher's control interface are made only where the member is still
    // null. A call after a failure therefore goes on with what is missing, and what was already
    // made stays in the members for ReleaseFilters.
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    // S_FALSE, the answer without grooves, is not a failure here, so the rest of the bus is still
    // built.
    HRESULT hr = CreatePlayers();
    if (FAILED(hr))
        return hr;
    if (m_pGainPan == nullptr)
    {
        hr = CreateGainPanFilter(&m_pGainPan);
        if (FAILED(hr))
            return hr;
    }
    if (m_pMatcher == nullptr)
    {
        hr = CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&m_pMatcher));
        if (FAILED(hr))
            return hr;
    }
    if (m_pMatcherControl == nullptr)
    {
        hr = m_pMatcher->QueryInterface(IID_IBufMatcherControl, reinterpret_cast<void**>(&m_pMatcherControl));
        if (FAILED(hr))
            return hr;
    }
    // Both interfaces are asked for again on each run, and a successful query adds a reference.
    // Without these releases a second run would overwrite the pointers and leak the references of
    // the first.
    ReleaseAndClear(m_pMeterHost);
    ReleaseAndClear(m_pTap);
    hr = m_pGainPan->QueryInterface(IID_IVUMeterHost, reinterpret_cast<void**>(&m_pMeterHost));
    if (SUCCEEDED(hr))
        hr = m_pGainPan->QueryInterface(IID_IRewireAudioTap, reinterpret_cast<void**>(&m_pTap));
    if (FAILED(hr))
        return hr;
    if (m_pRenderer == nullptr)
    {
        hr = pGraph->CreateBufRenderer(&m_pRenderer);
        if (FAILED(hr))
            return hr;
    }
    if (m_pMixer == nullptr)
    {
        hr = CStereoSumMixer::Create(pGraph, nullptr, u"MainSumMixer", &m_pMixer);
        if (FAILED(hr))
            return hr;
        m_pMixer->AddRef();
    }
    // The pads behind the metronome, the preview player and the gain/pan.
    for (CMergeSwitch** ppPad : {&m_pMetroPad, &m_pPrevPad, &m_pGPPad})
    {
        if (*ppPad != nullptr)
            continue;
        // A Create that reports success but gives no pad is turned into E_OUTOFMEMORY, so that
        // SetPassThrough is not called through a null pointer.
        hr = CMergeSwitch::Create(pGraph, 1, 1, ppPad);
        if (SUCCEEDED(hr) && *ppPad == nullptr)
            hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr))
            hr = (*ppPad)->SetPassThrough(TRUE);
        if (FAILED(hr))
            return hr;
    }
    // Both calls answer E_UNEXPECTED without a document, but they set their flags first, so their
    // results can be dropped.
    InvalidateChain();
    InvalidateGraph();
    // This is set last on purpose: any earlier return leaves it FALSE, and AddFilters and
    // ConnectGraph then refuse the half-made set.
    m_bFiltersCreated = TRUE;
    return S_OK;
}

HRESULT CMainBus::AddFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (!m_bFiltersCreated || pGraph == nullptr)
        return E_UNEXPECTED;
    // The players exist only while the grooves installed the player's creator.
    const struct
    {
        IBaseFilter* pFilter;
        LPCWSTR pszName;
    } filters[] = {{m_pMixer, u"MainSumMixer"},
                   {m_pMetronome->GetFilter(), u"Metronome"},
                   {m_pPreview->GetFilter(), u"Preview Groove Player"},
                   {m_pGainPan, u"MainBusGainPan"},
                   {m_pMatcher, u"MainBusBufMatcher"},
                   {m_pRenderer, u"Render"},
                   {m_pMetroPad, u"MetroPad"},
                   {m_pPrevPad, u"PrevPad"},
                   {m_pGPPad, u"GPPad"}};
    for (const auto& filter : filters)
    {
        if (filter.pFilter == nullptr)
            continue;
        HRESULT hr = pGraph->AddFilter(filter.pFilter, filter.pszName);
        if (FAILED(hr))
            return hr;
    }
    if (!GetChain()->IsInGraph())
    {
        HRESULT hr = GetChain()->RebuildGraph();
        if (FAILED(hr))
            return hr;
    }
    // The segment waits paused until the graph runs.
    for (const auto& filter : filters)
    {
        // Pausing is a second pass, so no filter is paused before the whole list and the chain
        // have joined the graph. The results are not looked at; only the chain's start decides
        // what is returned.
        if (filter.pFilter != nullptr)
            filter.pFilter->Pause();
    }
    return GetChain()->Start();
}

HRESULT CMainBus::StartPreview(short nPatternId)
{
    if (nPatternId < 0)
        return E_INVALIDARG;
    // The preview sounds while the transport stands stopped: the render pass runs the graph.
    const HRESULT hr = m_pPreview->AddPreviewClip(static_cast<ULONG>(nPatternId));
    // S_FALSE, for a pattern that already loops, passes this test too, so asking for the same
    // preview again also counts as sound activity.
    if (SUCCEEDED(hr))
        NoteSoundActivity();
    return hr;
}

HRESULT CMainBus::StopPreview()
{
    return m_pPreview->GetPlayer() != nullptr ? m_pPreview->ResetPlayer() : S_FALSE;
}

HRESULT CMainBus::CreatePlayers()
{
    // The metronome comes first. A wrap that already has a filter is skipped, which lets
    // CreateFilters run again without making a second one.
    for (CGroovePlayerWrap* pWrap : {static_cast<CGroovePlayerWrap*>(m_pMetronome.get()), m_pPreview.get()})
    {
        if (pWrap->GetFilter() != nullptr)
            continue;
        // When the class is not registered the loop ends at the first wrap that needs a filter,
        // and the click mode below is not touched either.
        HRESULT hr = pWrap->CreateFilter();
        if (hr == REGDB_E_CLASSNOTREG)
            return S_FALSE;   // no grooves: the bus runs without its players
        if (SUCCEEDED(hr) && pWrap == m_pPreview.get())
            hr = pWrap->GetPlayer()->SetPreviewEnabled(1);
        if (FAILED(hr))
        {
            // Giving the filter back makes GetFilter null again, so a later call starts over with
            // this player instead of skipping one that was only half set up.
            pWrap->ReleaseFilter();
            return hr;
        }
    }
    // A new metronome starts still; it clicks when the transport's metronome is on.
    CTransport* pTransport = PeekTransport();
    if (pTransport != nullptr && pTransport->GetMetronomeMode() != 0)
        m_pMetronome->SetClickMode(pTransport->GetMetronomeMode());
    return S_OK;
}

void CMainBus::SetOutputFilters(IBufMatcherControl* pMatcher, CDxBufRenderer* pRenderer)
{
    // The new references are taken before the old ones are released. Passing the pair that is
    // already set would otherwise risk destroying it between the two steps.
    if (pMatcher)
        pMatcher->AddRef();
    if (pRenderer)
        pRenderer->AddRef();
    if (m_pTestMatcher)
        m_pTestMatcher->Release();
    if (m_pTestRenderer)
        m_pTestRenderer->Release();
    m_pTestMatcher = pMatcher;
    m_pTestRenderer = pRenderer;
}

HRESULT CMainBus::ReleaseFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    // Each to the graph's retired filters (stopped, removed and released at its next clean-up),
    // then released here.
    auto retire = [pGraph](IBaseFilter* pFilter) {
        if (pFilter != nullptr)
            pGraph->RetireFilter(pFilter);
    };
    // The wraps are null when the destructor comes here after Shutdown has reset them, hence the
    // test in the loop.
    for (CGroovePlayerWrap* pPlayer : {static_cast<CGroovePlayerWrap*>(m_pMetronome.get()), m_pPreview.get()})
    {
        if (pPlayer == nullptr)
            continue;
        // Retiring has to come before the release, here and for each filter below: once the wrap
        // or the member has let go, there is no pointer left to hand to the graph, and retire
        // skips a null.
        retire(pPlayer->GetFilter());
        pPlayer->ReleaseFilter();
    }
    retire(m_pGainPan);
    ReleaseAndClear(m_pGainPan);
    retire(m_pMatcher);
    ReleaseAndClear(m_pMatcherControl);
    ReleaseAndClear(m_pMatcher);
    ReleaseAndClear(m_pMeterHost);
    ReleaseAndClear(m_pTap);
    retire(m_pMetroPad);
    ReleaseAndClear(m_pMetroPad);
    retire(m_pPrevPad);
    ReleaseAndClear(m_pPrevPad);
    retire(m_pGPPad);
    ReleaseAndClear(m_pGPPad);
    if (m_pRenderer != nullptr)
    {
        retire(m_pRenderer);
        m_pRenderer->TakeSample();
    }
    ReleaseAndClear(m_pRenderer);
    if (m_pMixer != nullptr)
    {
        retire(m_pMixer);
    }
    ReleaseAndClear(m_pMixer);
    GetChain()->RemoveFromGraph();
    // Dirty for filters made again; the document is not told (it may be closing).
    m_bChainDirty = TRUE;
    m_bGraphDirty = TRUE;
    m_bFiltersCreated = FALSE;
    return S_OK;
}

HRESULT CMainBus::Shutdown()
{
    // The filters go first because ReleaseFilters reaches the players' filters through the wraps
    // that are reset below. The effects' windows are closed by index, so that loop must run while
    // the chain still holds its effects.
    ReleaseFilters();
    for (int i = 0; i < GetChain()->GetEffectCount(); ++i)
        CloseEffectProperties(i);
    m_pMetronome.reset();
    m_pPreview.reset();
    DestroyAutomation();
    DestroyEffects();
    return S_OK;
}

HRESULT CMainBus::InvalidateChain()
{
    // The flag is set before the document is looked at, so it stays set even when the caller gets
    // E_UNEXPECTED.
    m_bChainDirty = TRUE;
    return m_pDocument != nullptr ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT CMainBus::InvalidateGraph()
{
    m_bGraphDirty = TRUE;
    return m_pDocument != nullptr ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT CMainBus::RebuildGraph()
{
    HRESULT hr = GetChain()->Refresh();
    if (FAILED(hr))
        return hr;
    return InvalidateGraph();
}

HRESULT CMainBus::ConnectGraph()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (!m_bFiltersCreated || pGraph == nullptr)
        return E_UNEXPECTED;
    if (m_pMixer == nullptr || m_pRenderer == nullptr)
        return E_UNEXPECTED;
    CFxChain* pChain = GetChain();
    HRESULT hr = ConnectChainIfDirty(pGraph, &m_bChainDirty);
    if (FAILED(hr))
        return hr;
    // Each link is tested on its output pin and not by m_bGraphDirty, which this method does not
    // read. A call after a failed one therefore passes over the links already made and takes up
    // the first that is missing.
    if (!IsPinConnected(m_pMixer->GetOutput()))
    {
        hr = pGraph->ConnectPins(m_pMixer->GetOutput(), pChain->GetInputPin());
        if (FAILED(hr))
            return hr;
    }
    hr = ConnectPlayers(pGraph, FALSE);
    if (FAILED(hr))
        return hr;
    if (!IsPinConnected(::GetOutputPin(m_pGainPan, 0)))
    {
        hr = pGraph->ConnectPins(::GetOutputPin(m_pGainPan, 0), m_pGPPad->GetInputPin(0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(m_pGPPad->GetOutputPin(0)))
    {
        hr = pGraph->ConnectFilterToPin(m_pGPPad, 0, ::GetInputPin(m_pMatcher, 0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(m_pRenderer->GetInputPin()))
    {
        // The renderer takes a connection only while stopped; the segment streams again after.
        m_pRenderer->Stop();
        m_pMatcher->Stop();
        // The result is checked only after both filters are paused again, so a refused connection
        // does not leave the matcher and the renderer stopped.
        hr = pGraph->ConnectFilterToPin(m_pMatcher, 0, m_pRenderer->GetInputPin());
        m_pMatcher->Pause();
        m_pRenderer->Pause();
        if (FAILED(hr))
            return hr;
    }
    // An early return above leaves the flag as it was, so a segment that is only partly connected
    // is not marked as done.
    m_bGraphDirty = FALSE;
    return S_OK;
}

HRESULT CMainBus::ConnectPlayers(CDxFilterGraph* pGraph, BOOL bForce)
{
    // The chain's output, each player (when the bus has it) and its pad, then the gain/pan.
    IPin* pFrom = GetChain()->GetOutputPin();
    struct
    {
        IBaseFilter* pPlayer;
        CMergeSwitch* pPad;
    } steps[] = {{m_pMetronome->GetFilter(), m_pMetroPad}, {m_pPreview->GetFilter(), m_pPrevPad}};
    // pFrom is the output at the end of the path so far and moves on with each piece. With a
    // preview player but no metronome the links are chain to MetroPad, MetroPad to preview player,
    // preview player to PrevPad, and after the loop PrevPad to gain/pan. A missing player just
    // drops out, since its pad is linked to whatever pFrom holds.
    for (auto& step : steps)
    {
        if (step.pPlayer != nullptr)
        {
            if (bForce || !IsPinConnected(pFrom))
            {
                HRESULT hr = pGraph->ConnectPins(pFrom, ::GetInputPin(step.pPlayer, 0));
                // With bForce a failed link is passed over and the later ones are still tried, so
                // a forced call returns S_OK whatever happened. Without it the first failure ends
                // the walk.
                if (FAILED(hr) && !bForce)
                    return hr;
            }
            pFrom = ::GetOutputPin(step.pPlayer, 0);
        }
        if (bForce || !IsPinConnected(pFrom))
        {
            HRESULT hr = pGraph->ConnectPins(pFrom, step.pPad->GetInputPin(0));
            if (FAILED(hr) && !bForce)
                return hr;
        }
        pFrom = step.pPad->GetOutputPin(0);
    }
    if (bForce || !IsPinConnected(pFrom))
    {
        HRESULT hr = pGraph->ConnectPins(pFrom, ::GetInputPin(m_pGainPan, 0));
        if (FAILED(hr) && !bForce)
            return hr;
    }
    return S_OK;
}

HRESULT CMainBus::ResetTail()
{
    HRESULT hr = GetChain()->RestartBufMatcher();
    if (FAILED(hr))
        return hr;
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    // These are checked before anything is removed, so a bus without its tail filters is refused
    // with the graph untouched by the loops below.
    if (m_pGainPan == nullptr || m_pMatcher == nullptr || m_pGPPad == nullptr || m_pRenderer == nullptr)
        return E_UNEXPECTED;
    struct
    {
        IBaseFilter* pFilter;
        LPCWSTR pszName;
    } tail[] = {{m_pMetronome->GetFilter(), u"Metronome"},
                {m_pPreview->GetFilter(), u"Preview Groove Player"},
                {m_pGainPan, u"MainBusGainPan"},
                {m_pMatcher, u"MainBusBufMatcher"}};
    // All removals come before the first filter is added back. The mixer, the three pads and the
    // renderer are not in this list and stay in the graph. A failure in either loop returns at
    // once, before any link is made again.
    for (auto& filter : tail)
    {
        if (filter.pFilter == nullptr)
            continue;
        hr = pGraph->RemoveFilter(filter.pFilter);
        if (FAILED(hr))
            return hr;
    }
    for (auto& filter : tail)
    {
        if (filter.pFilter == nullptr)
            continue;
        hr = pGraph->AddFilter(filter.pFilter, filter.pszName);
        if (FAILED(hr))
            return hr;
        filter.pFilter->Pause();
    }
    // The links again, results ignored.
    ConnectPlayers(pGraph, TRUE);
    // These are the same links in the same order as in ConnectGraph, made without asking whether
    // the pins are connected. The renderer and the matcher are stopped around the last one for the
    // reason given there.
    pGraph->ConnectPins(::GetOutputPin(m_pGainPan, 0), m_pGPPad->GetInputPin(0));
    pGraph->ConnectFilterToPin(m_pGPPad, 0, ::GetInputPin(m_pMatcher, 0));
    m_pRenderer->Stop();
    m_pMatcher->Stop();
    pGraph->ConnectFilterToPin(m_pMatcher, 0, m_pRenderer->GetInputPin());
    m_pMatcher->Pause();
    m_pRenderer->Pause();
    return S_OK;
}

HRESULT CMainBus::OnTransportStart(LONG lTick)
{
    // The metronome clicks only while the transport plays; the preview player always starts.
    if (GetAudioTransport()->IsPlaying())
        NotifyPlayer(m_pMetronome.get(), [lTick](INivoSoftSynth* p) { return p->Start(lTick); });
    // The results of both starts are dropped, so a player that has no soft synth or fails to start
    // does not keep the rest of the bus from starting.
    NotifyPlayer(m_pPreview.get(), [lTick](INivoSoftSynth* p) { return p->Start(lTick); });
    // The meters start their peaks over (asked of them: they never make the pass wait).
    if (m_pMeterHost != nullptr)
        m_pMeterHost->ResetVUMeterPeaks();
    return CBus::OnTransportStart(lTick);
}

HRESULT CMainBus::OnTransportStop(LONG lTick)
{
    // Unlike the start, the stop does not ask whether the transport is playing: the metronome is
    // told to stop even if it was not started.
    HRESULT hr = NotifyPlayer(m_pMetronome.get(), [lTick](INivoSoftSynth* p) { return p->Stop(lTick); });
    if (SUCCEEDED(hr))
        hr = NotifyPlayer(m_pPreview.get(), [lTick](INivoSoftSynth* p) { return p->Stop(lTick); });
    if (FAILED(hr))
        return hr;
    return CBus::OnTransportStop(lTick);
}

HRESULT CMainBus::RecordParamCommand(DWORD dwHandle, float fStart, float fValue)
{
    return m_pDocument != nullptr ? m_pDocument->RecordParamEdit(CMidiDoc::kMainBusParamEdit, 0, dwHandle, fStart, fValue)
                                  : S_FALSE;
}

CString CMainBus::GetOwnSourceName()
{
    LPCWSTR psz = LoadResString(16428);
    return CString((psz != nullptr && *psz != 0) ? psz : u"Master Bus");
}

HRESULT CMainBus::PersistData(WORD wVersion, CPersistArchive* pArchive)
{
    // The cases run from 0 to 2, and 2 is also the number the constructor gives CBus next to the
    // class id. Any other version is refused before the archive is touched.
    switch (wVersion)
    {
    case 0:
    {
        // Success codes other than S_OK are flattened here; the other two cases pass on what their
        // last call returned.
        HRESULT hr = PersistOwnState(pArchive);
        return FAILED(hr) ? hr : S_OK;
    }
    case 1:
    {
        // The chain comes before the automation, and this order is the layout of the chunk.
        // Swapping the two calls would break projects already saved.
        HRESULT hr = PersistChain(pArchive);
        return FAILED(hr) ? hr : PersistAutomation(pArchive);
    }
    case 2:
        return m_pMetronome->Persist(2, pArchive);
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}
