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


namespace
{
    // The most bytes of metronome settings the bus keeps from a file.
    constexpr ULONGLONG kMaxMetronomeBytes = 1 << 20;
}

CMainBus::CMainBus() : CBus(PersistClassId::MainBus, 2, GUID_MainBusSource)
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
    m_pMetroPad->Pause();
    m_pPrevPad->Pause();
    m_pGainPan->Pause();
    m_pGPPad->Pause();
    m_pMatcher->Pause();
    m_pRenderer->Pause();
    m_bChainDirty = TRUE;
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
        for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pMetroPad), static_cast<IBaseFilter*>(m_pPrevPad), m_pGainPan,
                                     static_cast<IBaseFilter*>(m_pGPPad), m_pMatcher, static_cast<IBaseFilter*>(m_pRenderer)})
        {
            if (pFilter != nullptr)
                pGraph->RetireFilter(pFilter);
        }
    }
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

HRESULT CMainBus::RecreateFilters()
{
    if (GetChain()->GetGraph() == nullptr)
        return E_UNEXPECTED;
    ReleaseFilters();
    return CreateFilters();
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
    HRESULT hrChain = ConnectChainIfDirty(pGraph, &m_bChainDirty);
    if (FAILED(hrChain))
        return hrChain;
    if (!IsPinConnected(m_pMixer->GetOutput()))
    {
        HRESULT hr = pGraph->ConnectPins(m_pMixer->GetOutput(), pChain->GetInputPin());
        if (FAILED(hr))
            return hr;
    }
    // The chain's output through the pads and the gain/pan to the buffer matcher (the
    // metronome and the preview player take their places before their pads once they exist).
    if (!IsPinConnected(pChain->GetOutputPin()))
    {
        HRESULT hr = pGraph->ConnectPins(pChain->GetOutputPin(), m_pMetroPad->GetInputPin(0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(m_pMetroPad->GetOutputPin(0)))
    {
        HRESULT hr = pGraph->ConnectPins(m_pMetroPad->GetOutputPin(0), m_pPrevPad->GetInputPin(0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(m_pPrevPad->GetOutputPin(0)))
    {
        HRESULT hr = pGraph->ConnectFilterToPin(m_pPrevPad, 0, ::GetInputPin(m_pGainPan, 0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(::GetOutputPin(m_pGainPan, 0)))
    {
        HRESULT hr = pGraph->ConnectPins(::GetOutputPin(m_pGainPan, 0), m_pGPPad->GetInputPin(0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(m_pGPPad->GetOutputPin(0)))
    {
        HRESULT hr = pGraph->ConnectFilterToPin(m_pGPPad, 0, ::GetInputPin(m_pMatcher, 0));
        if (FAILED(hr))
            return hr;
    }
    if (!IsPinConnected(m_pRenderer->GetInputPin()))
    {
        // The renderer takes a connection only while stopped; the segment streams again after.
        m_pRenderer->Stop();
        m_pMatcher->Stop();
        HRESULT hr = pGraph->ConnectFilterToPin(m_pMatcher, 0, m_pRenderer->GetInputPin());
        m_pMatcher->Pause();
        m_pRenderer->Pause();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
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
        return PersistMetronome(pArchive);
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}

HRESULT CMainBus::PersistMetronome(CPersistArchive* pArchive)
{
    if (!pArchive->IsSaving())
    {
        const ULONGLONG cb = pArchive->GetBytesLeft();
        if (cb > kMaxMetronomeBytes)
            return STG_E_DOCFILECORRUPT;
        std::vector<BYTE> bytes;
        try
        {
            bytes.resize(static_cast<size_t>(cb));
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = bytes.empty() ? S_OK : pArchive->SerializeBytes(static_cast<ULONG>(cb), bytes.data());
        if (FAILED(hr))
            return hr;
        m_metronomeBytes.swap(bytes);
        return S_OK;
    }
    if (!m_metronomeBytes.empty())
        return pArchive->SerializeBytes(static_cast<ULONG>(m_metronomeBytes.size()), m_metronomeBytes.data());
    // Never read: the settings a new metronome starts with.
    CMetronome defaults;
    return defaults.Persist(2, pArchive);
}
