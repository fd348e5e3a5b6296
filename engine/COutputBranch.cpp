#include "COutputBranch.h"

#include "CDxFilterGraph.h"
#include "CMediaParams.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "IAudioTransport.h"

#include <atomic>
#include <new>

namespace
{
    HRESULT g_hrFreezeForTest = E_NOTIMPL;

    const MP_CAPS kCurves = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE | MP_CAPS_CURVE_INVSQUARE;

    // The parameters of the gain/pan filter, as it reports them.
    const MediaParamEntry g_GainPanParams[9] = {
        {{MPT_BOOL, kCurves, 0.0f, 1.0f, 1.0f, u"", u"Enabled"}, 0.0f, 1.0f, nullptr},
        {{MPT_FLOAT, kCurves, 0.0f, 100.0f, 79.52756f, u"%", u"Volume"}, 0.0f, 100.0f, nullptr},
        {{MPT_FLOAT, kCurves, -45.0f, 45.0f, 0.0f, u"\u00BA", u"Pan"}, -45.0f, 45.0f, nullptr},
        {{MPT_FLOAT, kCurves, 0.0f, 120.0f, 90.0f, u"\u00BA", u"Width"}, 0.0f, 120.0f, nullptr},
        {{MPT_FLOAT, kCurves, -100.0f, 100.0f, 0.0f, u"%", u"Balance"}, -100.0f, 100.0f, nullptr},
        {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"Mute"}, 0.0f, 1.0f, nullptr},
        {{MPT_BOOL, kCurves, 0.0f, 1.0f, 1.0f, u"", u"Phase"}, 0.0f, 1.0f, nullptr},
        {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"MuteForSolo"}, 0.0f, 1.0f, nullptr},
        {{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr},
    };

    // Stands in for the gain/pan filter: one identity answering the media-parameter interfaces.
    class CGainPanStandIn final : public IUnknown
    {
    public:
        HRESULT Init() { return CMediaParams::CreateWithTable(&m_pParams, this, g_GainPanParams, 8); }

        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (IsEqualIID(riid, __uuidof(IUnknown)))
            {
                *ppv = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            // The parameter object counts the references taken on its interfaces.
            if (m_pParams && IsEqualIID(riid, __uuidof(IMediaParams)))
                *ppv = static_cast<IMediaParams*>(m_pParams);
            else if (m_pParams && IsEqualIID(riid, __uuidof(IMediaParamInfo)))
                *ppv = static_cast<IMediaParamInfo*>(m_pParams);
            else
                return E_NOINTERFACE;
            m_pParams->AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++m_cRef; }
        ULONG Release() override
        {
            ULONG n = --m_cRef;
            if (n == 0)
                delete this;
            return n;
        }

    private:
        virtual ~CGainPanStandIn()
        {
            if (m_pParams)
                m_pParams->Release();
        }
        std::atomic<ULONG> m_cRef{1};
        CMediaParams* m_pParams = nullptr;
    };

    HRESULT CreateStandIn(IUnknown** ppOut)
    {
        *ppOut = nullptr;
        CGainPanStandIn* p = new (std::nothrow) CGainPanStandIn();
        if (!p)
            return E_OUTOFMEMORY;
        HRESULT hr = p->Init();
        if (FAILED(hr))
        {
            p->Release();
            return hr;
        }
        *ppOut = p;
        return S_OK;
    }
}

COutputBranch::COutputBranch() : CChainHost(&m_lock)
{
    m_lock.Create();
}

COutputBranch::~COutputBranch()
{
    if (m_pGainPan)
        m_pGainPan->Release();
    for (IUnknown* p : m_pSends)
    {
        if (p)
            p->Release();
    }
    m_lock.Destroy();
}

void COutputBranch::SetFreezeResultForTest(HRESULT hr)
{
    g_hrFreezeForTest = hr;
}

HRESULT COutputBranch::InitBranch(CMidiDoc* pDocument, CTrack* pTrack)
{
    m_pDocument = pDocument;
    m_pTrack = pTrack;
    HRESULT hr = m_pGainPan ? S_OK : CreateStandIn(&m_pGainPan);
    for (int i = 0; SUCCEEDED(hr) && i < OUTPUT_BRANCH_SEND_COUNT; ++i)
    {
        if (!m_pSends[i])
            hr = CreateStandIn(&m_pSends[i]);
    }
    if (FAILED(hr))
        return hr;
    // The chain goes into the engine's graph (a document without engine has none).
    if (CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph())
        return GetChain()->SetGraph(pGraph);
    return S_OK;
}

short COutputBranch::GetContainerId()
{
    return m_pTrack ? m_pTrack->GetId() : -1;
}

CControlParamSet* COutputBranch::GetOwner()
{
    return m_pTrack ? m_pTrack->GetMasterTrack() : nullptr;
}

HRESULT COutputBranch::InvalidateChain()
{
    m_bChainDirty = TRUE;
    return m_pDocument ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT COutputBranch::InvalidateAll()
{
    m_bChainDirty = TRUE;
    m_bSendsDirty = TRUE;
    m_bConnectDirty = TRUE;
    if (m_pTrack)
        m_pTrack->InvalidateGraph();
    return m_pDocument ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT COutputBranch::DisconnectInputs()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (!pGraph)
        return E_UNEXPECTED;
    IPin* pIn = GetChain()->GetInputPin();
    if (IsPinConnected(pIn))
    {
        pGraph->DeferDisconnect(pIn);
        if (m_pTrack)
            m_pTrack->ReleaseSynthOutput(this);
    }
    IPin* pOut = GetChain()->GetOutputPin();
    if (IsPinConnected(pOut))
        pGraph->DeferDisconnect(pOut);
    return S_OK;
}

HRESULT COutputBranch::SetBypass(BOOL bBypassed)
{
    const BOOL bNew = bBypassed ? TRUE : FALSE;
    const BOOL bChanged = bNew != m_bBypassed;
    m_bBypassed = bNew;
    if (bChanged && bNew)
        DisconnectInputs();
    if (m_pTrack)
        m_pTrack->OnOutputStateChanged();
    if (!bNew && GetChain()->IsInGraph())
        GetChain()->Start();
    if (!m_pDocument)
        return S_OK;
    InvalidateAll();
    return S_OK;
}

HRESULT COutputBranch::ConnectGraph()
{
    if (m_bBypassed)
        return S_OK;
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (!pGraph || !m_bFiltersCreated || !m_pDocument)
        return E_UNEXPECTED;
    if (m_bChainDirty)
    {
        HRESULT hr = GetChain()->ConnectEffects(pGraph);
        if (FAILED(hr))
            return hr;
        m_bChainDirty = FALSE;
    }
    m_bConnectDirty = FALSE;
    m_bSendsDirty = FALSE;
    IPin* pOut = GetChain()->GetOutputPin();
    if (!pOut)
        return E_UNEXPECTED;
    if (IsPinConnected(pOut))
        return S_OK;
    IPin* pMixerPin = nullptr;
    HRESULT hr = m_pDocument->GetMainMixerPin(-1, &pMixerPin);
    if (FAILED(hr))
        return hr;
    if (!pMixerPin)
        return E_UNEXPECTED;
    return pGraph->ConnectPins(pOut, pMixerPin);
}

HRESULT COutputBranch::ReleaseFilters()
{
    CFxChain* pChain = GetChain();
    if (!pChain->GetGraph())
        return E_UNEXPECTED;
    pChain->RegisterSwitches(TRUE);
    pChain->RemoveFromGraph();
    m_bChainDirty = TRUE;
    m_bSendsDirty = TRUE;
    m_bConnectDirty = TRUE;
    m_bFiltersCreated = FALSE;
    return S_OK;
}

HRESULT COutputBranch::Attach()
{
    CFxChain* pChain = GetChain();
    if (!pChain->GetGraph())
    {
        // A document without engine: nothing goes into a graph.
        CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
        if (!pGraph)
            return S_FALSE;
        HRESULT hr = pChain->SetGraph(pGraph);
        if (FAILED(hr))
            return hr;
    }
    if (!pChain->IsInGraph())
    {
        HRESULT hr = pChain->RebuildGraph();
        if (FAILED(hr))
            return hr;
    }
    m_bFiltersCreated = TRUE;
    if (!m_bBypassed)
        pChain->Start();
    return InvalidateAll();
}

HRESULT COutputBranch::Detach()
{
    if (!GetChain()->GetGraph())
        return S_FALSE;
    for (int i = 0; i < GetChain()->GetEffectCount(); ++i)
        CloseEffectProperties(i);
    DisconnectInputs();
    return ReleaseFilters();
}

HRESULT COutputBranch::Freeze()
{
    if (SUCCEEDED(g_hrFreezeForTest))
        m_bFrozenAudio = TRUE;
    return g_hrFreezeForTest;
}

HRESULT COutputBranch::ClearFrozenAudio()
{
    m_bFrozenAudio = FALSE;
    return S_OK;
}

IUnknown* COutputBranch::GetGainPanFilter() const
{
    return m_pGainPan;
}

IUnknown* COutputBranch::GetSendFilter(int nSend) const
{
    return (nSend >= 0 && nSend < OUTPUT_BRANCH_SEND_COUNT) ? m_pSends[nSend] : nullptr;
}

BOOL COutputBranch::IsSendEnabled(int nSend) const
{
    return (nSend >= 0 && nSend < OUTPUT_BRANCH_SEND_COUNT) ? m_bSendOn[nSend] : FALSE;
}

HRESULT COutputBranch::SetSendEnabled(int nSend, BOOL bOn)
{
    if (nSend < 0 || nSend >= OUTPUT_BRANCH_SEND_COUNT)
        return E_INVALIDARG;
    BOOL bNew = bOn ? TRUE : FALSE;
    if (m_bSendOn[nSend] == bNew)
        return S_FALSE;
    m_bSendOn[nSend] = bNew;
    return S_OK;
}
