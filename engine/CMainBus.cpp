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
#include "CGroovePlayerWrap.h"
#include "INivoSoftSynth.h"

namespace
{
    // The soft synth of a groove player's filter told of a start or a stop (its failure; S_OK
    // without a filter).
    template <typename TCall>
    HRESULT NotifyPlayer(CGroovePlayerWrap* pPlayer, TCall call)
    {
        IBaseFilter* pFilter = pPlayer != nullptr ? pPlayer->GetFilter() : nullptr;
        if (pFilter == nullptr)
            return S_OK;
        INivoSoftSynth* pSynth = nullptr;
        if (FAILED(pFilter->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&pSynth))) || pSynth == nullptr)
            return E_NOINTERFACE;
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
    IBus* pBus = nullptr;
    if (!pDocument || FAILED(pDocument->GetMainBus(&pBus)) || !pBus)
        return nullptr;
    return static_cast<CMainBus*>(static_cast<CBus*>(pBus));
}

CMainBus::~CMainBus()
{
    SetOutputFilters(nullptr, nullptr);
    ReleaseFilters();
}

HRESULT CMainBus::InitBus(CMidiDoc* pDocument, short nId)
{
    HRESULT hr = CBus::InitBus(pDocument, nId);
    if (FAILED(hr))
        return hr;
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    if (pGraph == nullptr)
        return S_OK;
    hr = GetChain()->SetGraph(pGraph);
    if (FAILED(hr))
        return hr;
    return CreateFilters();
}

HRESULT CMainBus::CreateFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hrPlayers = CreatePlayers(pGraph);
    if (FAILED(hrPlayers))
        return hrPlayers;
    if (m_pMixer == nullptr)
    {
        HRESULT hr = CStereoSumMixer::Create(pGraph, nullptr, u"MainSumMixer", &m_pMixer);
        if (FAILED(hr))
            return hr;
        m_pMixer->AddRef();
        hr = pGraph->AddFilter(m_pMixer, u"MainSumMixer");
        if (FAILED(hr))
            return hr;
    }
    if (m_pMatcher == nullptr)
    {
        HRESULT hr = CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&m_pMatcher));
        if (FAILED(hr))
            return hr;
        hr = m_pMatcher->QueryInterface(IID_IBufMatcherControl, reinterpret_cast<void**>(&m_pMatcherControl));
        if (FAILED(hr))
            return hr;
        hr = pGraph->AddFilter(m_pMatcher, u"MainBusBufMatcher");
        if (FAILED(hr))
            return hr;
    }
    if (m_pGainPan == nullptr)
    {
        HRESULT hr = CreateGainPanFilter(&m_pGainPan);
        if (SUCCEEDED(hr))
            hr = m_pGainPan->QueryInterface(IID_IVUMeterHost, reinterpret_cast<void**>(&m_pMeterHost));
        if (SUCCEEDED(hr))
            hr = m_pGainPan->QueryInterface(IID_IRewireAudioTap, reinterpret_cast<void**>(&m_pTap));
        if (SUCCEEDED(hr))
            hr = pGraph->AddFilter(m_pGainPan, u"MainBusGainPan");
        if (SUCCEEDED(hr))
            hr = AdoptGainPan();
        if (FAILED(hr))
            return hr;
    }
    // The pads behind the metronome, the preview player and the gain/pan.
    struct
    {
        CMergeSwitch** ppPad;
        LPCWSTR pszName;
    } pads[] = {{&m_pMetroPad, u"MetroPad"}, {&m_pPrevPad, u"PrevPad"}, {&m_pGPPad, u"GPPad"}};
    for (auto& pad : pads)
    {
        if (*pad.ppPad != nullptr)
            continue;
        HRESULT hr = CMergeSwitch::Create(pGraph, 1, 1, pad.ppPad);
        if (SUCCEEDED(hr))
            hr = (*pad.ppPad)->SetPassThrough(TRUE);
        if (SUCCEEDED(hr))
            hr = pGraph->AddFilter(*pad.ppPad, pad.pszName);
        if (FAILED(hr))
            return hr;
    }
    if (m_pRenderer == nullptr)
    {
        HRESULT hr = pGraph->CreateBufRenderer(&m_pRenderer);
        if (FAILED(hr))
            return hr;
        hr = pGraph->AddFilter(m_pRenderer, u"Render");
        if (FAILED(hr))
            return hr;
    }
    if (!GetChain()->IsInGraph())
    {
        HRESULT hr = GetChain()->RebuildGraph();
        if (FAILED(hr))
            return hr;
    }
    m_pMixer->Pause();
    for (IBaseFilter* pPlayer : {m_pMetronome->GetFilter(), m_pPreview->GetFilter()})
    {
        if (pPlayer != nullptr)
            pPlayer->Pause();
    }
    m_pMetroPad->Pause();
    m_pPrevPad->Pause();
    m_pGainPan->Pause();
    m_pGPPad->Pause();
    m_pMatcher->Pause();
    m_pRenderer->Pause();
    m_bChainDirty = TRUE;
    return S_OK;
}

HRESULT CMainBus::CreatePlayers(CDxFilterGraph* pGraph)
{
    struct
    {
        CGroovePlayerWrap* pWrap;
        LPCWSTR pszName;
    } players[] = {{m_pMetronome.get(), u"Metronome"}, {m_pPreview.get(), u"Preview Groove Player"}};
    for (auto& player : players)
    {
        if (player.pWrap->GetFilter() != nullptr)
            continue;
        HRESULT hr = player.pWrap->CreateFilter();
        if (hr == REGDB_E_CLASSNOTREG)
            return S_FALSE;   // no grooves: the bus runs without its players
        if (SUCCEEDED(hr) && player.pWrap == m_pPreview.get())
            hr = player.pWrap->GetPlayer()->SetPreviewEnabled(1);
        if (SUCCEEDED(hr))
            hr = pGraph->AddFilter(player.pWrap->GetFilter(), player.pszName);
        if (FAILED(hr))
        {
            player.pWrap->ReleaseFilter();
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

void CMainBus::ReleaseFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph != nullptr)
    {
        GetChain()->RemoveFromGraph();
        if (m_pMixer != nullptr)
            pGraph->RetireFilter(m_pMixer);
        for (IBaseFilter* pFilter : {m_pMetronome->GetFilter(), m_pPreview->GetFilter(), static_cast<IBaseFilter*>(m_pMetroPad), static_cast<IBaseFilter*>(m_pPrevPad), m_pGainPan,
                                     static_cast<IBaseFilter*>(m_pGPPad), m_pMatcher, static_cast<IBaseFilter*>(m_pRenderer)})
        {
            if (pFilter != nullptr)
                pGraph->RetireFilter(pFilter);
        }
    }
    m_pMetronome->ReleaseFilter();
    m_pPreview->ReleaseFilter();
    ReleaseAndClear(m_pMeterHost);
    ReleaseAndClear(m_pTap);
    ReleaseAndClear(m_pGainPan);
    ReleaseAndClear(m_pMetroPad);
    ReleaseAndClear(m_pPrevPad);
    ReleaseAndClear(m_pGPPad);
    if (m_pMatcherControl != nullptr)
        m_pMatcherControl->Release();
    m_pMatcherControl = nullptr;
    if (m_pMatcher != nullptr)
        m_pMatcher->Release();
    m_pMatcher = nullptr;
    if (m_pRenderer != nullptr)
    {
        m_pRenderer->TakeSample();
        m_pRenderer->Release();
    }
    m_pRenderer = nullptr;
    if (m_pMixer != nullptr)
        m_pMixer->Release();
    m_pMixer = nullptr;
}

HRESULT CMainBus::InvalidateChain()
{
    m_bChainDirty = TRUE;
    return m_pDocument != nullptr ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT CMainBus::ConnectGraph()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    if (m_pMixer == nullptr || m_pMatcher == nullptr || m_pRenderer == nullptr || m_pGainPan == nullptr || m_pGPPad == nullptr)
    {
        HRESULT hr = CreateFilters();
        if (FAILED(hr))
            return hr;
    }
    CFxChain* pChain = GetChain();
    HRESULT hr = ConnectChainIfDirty(pGraph, &m_bChainDirty);
    if (FAILED(hr))
        return hr;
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
        hr = pGraph->ConnectFilterToPin(m_pMatcher, 0, m_pRenderer->GetInputPin());
        m_pMatcher->Pause();
        m_pRenderer->Pause();
        if (FAILED(hr))
            return hr;
    }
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
    for (auto& step : steps)
    {
        if (step.pPlayer != nullptr)
        {
            if (bForce || !IsPinConnected(pFrom))
            {
                HRESULT hr = pGraph->ConnectPins(pFrom, ::GetInputPin(step.pPlayer, 0));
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
    pGraph->ConnectPins(::GetOutputPin(m_pGainPan, 0), m_pGPPad->GetInputPin(0));
    pGraph->ConnectFilterToPin(m_pGPPad, 0, ::GetInputPin(m_pMatcher, 0));
    m_pRenderer->Stop();
    m_pMatcher->Stop();
    pGraph->ConnectFilterToPin(m_pMatcher, 0, m_pRenderer->GetInputPin());
    m_pMatcher->Pause();
    m_pRenderer->Pause();
    return S_OK;
}

HRESULT CMainBus::OnStartOwn(LONG lTick)
{
    // The metronome clicks only while the transport plays; the preview player always starts.
    if (GetAudioTransport()->IsPlaying())
        NotifyPlayer(m_pMetronome.get(), [lTick](INivoSoftSynth* p) { return p->Start(lTick); });
    NotifyPlayer(m_pPreview.get(), [lTick](INivoSoftSynth* p) { return p->Start(lTick); });
    // The meters start their peaks over (asked of them: they never make the pass wait).
    if (m_pMeterHost != nullptr)
        m_pMeterHost->ResetVUMeterPeaks();
    return S_OK;
}

HRESULT CMainBus::OnStopOwn(LONG lTick)
{
    HRESULT hr = NotifyPlayer(m_pMetronome.get(), [lTick](INivoSoftSynth* p) { return p->Stop(lTick); });
    if (FAILED(hr))
        return hr;
    return NotifyPlayer(m_pPreview.get(), [lTick](INivoSoftSynth* p) { return p->Stop(lTick); });
}

HRESULT CMainBus::RecordParamCommand(DWORD dwHandle, float fValue)
{
    return m_pDocument != nullptr ? m_pDocument->SetMainBusParam(dwHandle, fValue, TRUE) : S_FALSE;
}

CString CMainBus::GetOwnSourceName()
{
    LPCWSTR psz = LoadResString(16428);
    return CString((psz != nullptr && *psz != 0) ? psz : u"Master Bus");
}

HRESULT CMainBus::PersistVersion(WORD wVersion, CPersistArchive* pArchive)
{
    switch (wVersion)
    {
    case 0:
    {
        HRESULT hr = PersistOwnState(pArchive);
        return FAILED(hr) ? hr : S_OK;
    }
    case 1:
    {
        HRESULT hr = PersistChain(pArchive);
        return FAILED(hr) ? hr : PersistAutomation(pArchive);
    }
    case 2:
        return m_pMetronome->Persist(2, pArchive);
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}
