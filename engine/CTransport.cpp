#include "CTransport.h"

#include "CCritSecLock.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CHostSiteStandIn.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "TransportFileServices.h"

#include <new>

namespace
{
    CTransport* g_pTransport = nullptr;
}

CTransport* GetTransport()
{
    if (!g_pTransport)
    {
        g_pTransport = new (std::nothrow) CTransport();
        if (g_pTransport)
            SetAudioTransport(g_pTransport);
    }
    return g_pTransport;
}

void DestroyTransport()
{
    if (g_pTransport)
        SetAudioTransport(nullptr);
    delete g_pTransport;
    g_pTransport = nullptr;
}

CTransport::CTransport()
{
    m_lockA.Create();
    m_lockB.Create();
}

CTransport::~CTransport()
{
    if (m_pHostSite != nullptr)
        m_pHostSite->Release();
    if (m_pStandInSite != nullptr)
        m_pStandInSite->Release();
    delete m_pGraph;
    m_lockB.Destroy();
    m_lockA.Destroy();
}

CDxFilterGraph* CTransport::GetFilterGraph() const
{
    if (m_pGraph == nullptr)
    {
        HRESULT hr = E_FAIL;
        auto* pGraph = new (std::nothrow) CDxFilterGraph(&hr);
        if (pGraph == nullptr)
            return nullptr;
        if (FAILED(hr))
        {
            delete pGraph;
            return nullptr;
        }
        pGraph->SetSampleRate(static_cast<DWORD>(m_lSampleRate.load(std::memory_order_acquire)));
        m_pGraph = pGraph;
    }
    return m_pGraph;
}

LONG CTransport::GetPluginBufferFrames()
{
    return m_pGraph != nullptr ? m_pGraph->GetBufferFrames() : -1;
}

IUnknown* CTransport::GetNivoHostSite()
{
    if (m_pHostSite != nullptr)
        return m_pHostSite;
    if (m_pStandInSite == nullptr)
        m_pStandInSite = new (std::nothrow) CHostSiteStandIn(this);
    return m_pStandInSite;
}

void CTransport::SetNivoHostSite(IUnknown* pHostSite)
{
    if (pHostSite != nullptr)
        pHostSite->AddRef();
    if (m_pHostSite != nullptr)
        m_pHostSite->Release();
    m_pHostSite = pHostSite;
}

HRESULT CTransport::StopRendering()
{
    CCritSecLock lockA(m_lockA.GetSection());
    CCritSecLock lockB(m_lockB.GetSection());
    return m_pGraph != nullptr ? m_pGraph->Stop() : S_OK;
}

HRESULT CTransport::LocateImpl(LONG lTick)
{
    CCritSecLock lockA(m_lockA.GetSection());
    CCritSecLock lockB(m_lockB.GetSection());
    if (lTick != -1)
        SetCurrentTick(lTick);
    if (m_pGraph == nullptr)
        return S_OK;
    return RestartGraph();
}

HRESULT CTransport::RestartGraph()
{
    if (m_pGraph == nullptr)
        return E_UNEXPECTED;
    IGraphBuilder* pBuilder = m_pGraph->GetGraphBuilder();
    IMediaControl* pControl = nullptr;
    HRESULT hr = pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    if (FAILED(hr))
        return hr;
    // A running graph is left running: the owners of the filters a rebuild added started them,
    // and the render pass may be inside the others (it does not wait for this thread).
    OAFilterState state = State_Stopped;
    pControl->GetState(0, &state);
    if (state == State_Running)
    {
        pControl->Release();
        return S_OK;
    }
    IReferenceClock* pClock = nullptr;
    IMediaFilter* pMediaFilter = nullptr;
    if (SUCCEEDED(pBuilder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter))))
    {
        pMediaFilter->GetSyncSource(&pClock);
        pMediaFilter->Release();
    }
    // Without a clock to run by, the graph only pauses.
    hr = pClock != nullptr ? pControl->Run() : pControl->Pause();
    if (pClock != nullptr)
        pClock->Release();
    pControl->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTransport::FlushRendererOutput(BOOL bTakeHeldSample)
{
    if (!bTakeHeldSample)
        return S_FALSE;
    CMainBus* pBus = CMainBus::Of(GetAttachedDocument());
    if (pBus && pBus->GetBufRenderer())
        pBus->GetBufRenderer()->TakeSample();
    return S_OK;
}

HRESULT CTransport::AddErrorText(LPCWSTR pszText)
{
    return ::AddErrorText(pszText);
}

HRESULT CTransport::EnableMidiInput(BOOL bOn)
{
    m_bMidiInput.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::SetDocument(CMidiDoc* pDocument)
{
    m_pDocument.store(pDocument, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::GetDocument(CMidiDoc** ppDocument)
{
    if (!ppDocument)
        return E_POINTER;
    *ppDocument = GetAttachedDocument();
    return *ppDocument ? S_OK : E_FAIL;
}

HRESULT CTransport::SetSampleRate(LONG lRate)
{
    if (lRate <= 0)
        return E_INVALIDARG;
    m_lSampleRate.store(lRate, std::memory_order_release);
    if (m_pGraph != nullptr)
        m_pGraph->SetSampleRate(static_cast<DWORD>(lRate));
    return S_OK;
}

void CTransport::SetPlayState(BOOL bPlaying, BOOL bSongPlay)
{
    m_bSongPlay.store(bSongPlay ? TRUE : FALSE, std::memory_order_release);
    m_bPlaying.store(bPlaying ? TRUE : FALSE, std::memory_order_release);
}

HRESULT CTransport::SetPlayMode(LONG lBits)
{
    m_lPlayMode.store(lBits, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::SetSongPlay(BOOL bOn)
{
    m_bSongPlay.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::KickDiskReader()
{
    m_lKicks.fetch_add(1, std::memory_order_acq_rel);
    return S_OK;
}

template <typename F>
HRESULT CTransport::ConvertThroughMap(F fnConvert)
{
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument)
        return E_UNEXPECTED;
    // The live map while the arrangement plays, else the song map.
    if (IsPlaying() && IsSongPlay())
    {
        CLiveTempoMap::CReadPin map = pDocument->GetLiveTempoMap().Read();
        fnConvert(*map);
    }
    else
        fnConvert(pDocument->GetSongTempoMap());
    return S_OK;
}

HRESULT CTransport::TickToSample(LONG lTick, LONGLONG* pllSample)
{
    if (!pllSample)
        return E_POINTER;
    *pllSample = 0;
    const LONG lRate = GetSampleRate();
    return ConvertThroughMap([&](const CTempoMap& map) { *pllSample = static_cast<LONGLONG>(map.TicksToSamples(lTick, lRate)); });
}

HRESULT CTransport::SampleToTick(LONGLONG llSample, LONG* plTick)
{
    if (!plTick)
        return E_POINTER;
    *plTick = 0;
    // Sample positions are 32-bit here: a larger one is clamped, never wrapped.
    const LONGLONG llClamped = llSample > 0x7FFFFFFF ? 0x7FFFFFFF : (llSample < -0x7FFFFFFF ? -0x7FFFFFFF : llSample);
    const LONG lRate = GetSampleRate();
    return ConvertThroughMap([&](const CTempoMap& map) { *plTick = map.SamplesToTicks(static_cast<int>(llClamped), lRate); });
}
