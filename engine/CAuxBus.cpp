/*
 * Builds and runs an aux bus's part of the filter graph: a summing mixer feeds the effect chain,
 * the chain feeds a gain/pan filter, and that filter feeds the main mixer. Three dirty flags mark
 * links still to be made, and setting one through its Invalidate method tells the document that
 * the topology changed. ConnectIfFed makes the links in signal order, or cuts the output when the
 * bus has nothing to deliver. Init creates, adds and connects the filters in that order; Shutdown
 * starts from the output end. The rest handles meters, names, parameter edits and stored state.
 */
#include "CAuxBus.h"

#include "CAudioMixerIPin.h"
#include "CAudioMixerOPin.h"
#include "CDxFilterGraph.h"
#include "CMidiDoc.h"
#include "CStereoSumMixer.h"
#include "GainPanFilter.h"
#include "ReleaseAndClear.h"
#include "IBufMatcherControl.h"
#include "IAudioTransport.h"
#include "IJovPersist.h"
#include "IPanmixMeters.h"
#include "IRewireAudioTap.h"
#include "IVUMeterHost.h"
#include "ResStrings.h"

#include <cstdio>
#include <string>

namespace
{
    std::u16string BusFilterName(const char* pszWhat, short nId)
    {
        // Id 3 with "AuxSumMixer" gives "AuxSumMixer3". The copy below widens char by char, which
        // is right for ASCII names.
        char sz[48];
        std::snprintf(sz, sizeof(sz), "%s%d", pszWhat, nId);
        return std::u16string(sz, sz + std::char_traits<char>::length(sz));
    }
}

CAuxBus::CAuxBus() : CBus(PersistClassId::AuxBus, 1, GUID_AuxBusSource)
{
}

CAuxBus::~CAuxBus()
{
    // What a shutdown that stopped early left.
    if (m_bFiltersCreated || m_pGainPan != nullptr || m_pMixer != nullptr)
    {
        DisconnectOutput();
        ReleaseFilters();
    }
    // ReleaseFilters returns early without a graph and then releases nothing, so the remaining
    // references are dropped here.
    ReleaseInterfaces();
    ReleaseAndClear(m_pGainPan);
    ReleaseAndClear(m_pMixer);
}

HRESULT CAuxBus::InitBus(CMidiDoc* pDocument, short nId)
{
    // The document and the id, and the automation pattern with its instance.
    HRESULT hr = CBus::InitBus(pDocument, nId);
    if (FAILED(hr))
        return hr;
    return Init();
}

HRESULT CAuxBus::Init()
{
    HRESULT hr = S_OK;
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    // A missing graph is no error: the bus exists without filters, and InitBus still succeeds.
    if (pGraph == nullptr)
        return S_OK;
    hr = GetChain()->SetGraph(pGraph);
    if (SUCCEEDED(hr))
        hr = CreateFilters();
    if (SUCCEEDED(hr))
        hr = AddFilters();
    if (SUCCEEDED(hr))
        hr = ConnectSegment();
    return hr;
}

HRESULT CAuxBus::CreateFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    ReleaseAndClear(m_pGainPan);
    HRESULT hr = CreateGainPanFilter(&m_pGainPan);
    if (FAILED(hr))
        return hr;
    ReleaseInterfaces();
    hr = m_pGainPan->QueryInterface(IID_IVUMeterHost, reinterpret_cast<void**>(&m_pMeterHost));
    if (SUCCEEDED(hr))
        hr = m_pGainPan->QueryInterface(IID_IRewireAudioTap, reinterpret_cast<void**>(&m_pTap));
    if (SUCCEEDED(hr))
        hr = m_pGainPan->QueryInterface(IID_IPanmixMeters, reinterpret_cast<void**>(&m_pMeters));
    if (SUCCEEDED(hr))
        hr = AdoptGainPan();
    if (SUCCEEDED(hr))
        hr = CStereoSumMixer::Create(pGraph, nullptr, BusFilterName("AuxSumMixer", m_nId).c_str(), &m_pMixer);
    // A failure in any step above gives back the interfaces and the gain/pan filter and leaves
    // before m_bFiltersCreated is set, on which AddFilters and ConnectSegment insist.
    if (FAILED(hr))
    {
        ReleaseInterfaces();
        ReleaseAndClear(m_pGainPan);
        return hr;
    }
    // The bus's own reference on the mixer, given back in ReleaseFilters or the destructor.
    m_pMixer->AddRef();
    // New filters have no links yet. All three flags are needed, because the connect methods skip
    // a link whose flag is clear.
    InvalidateChain();
    InvalidateGraph();
    InvalidateOutput();
    m_bFiltersCreated = TRUE;
    return S_OK;
}

HRESULT CAuxBus::AddFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (!m_bFiltersCreated || pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = pGraph->AddFilter(m_pMixer, BusFilterName("AuxSumMixer", m_nId).c_str());
    if (SUCCEEDED(hr))
        hr = pGraph->AddFilter(m_pGainPan, BusFilterName("AuxBusGainPan", m_nId).c_str());
    if (SUCCEEDED(hr) && !GetChain()->IsInGraph())
        hr = GetChain()->RebuildGraph();
    if (FAILED(hr))
        return hr;
    return StartFilters();
}

// Both filters are paused before either runs, so neither starts while the other is still stopped.
// The first failure ends the sequence and is returned.
HRESULT CAuxBus::StartFilters()
{
    HRESULT hr = GetChain()->Start();
    if (SUCCEEDED(hr))
        hr = m_pMixer->Pause();
    if (SUCCEEDED(hr))
        hr = m_pGainPan->Pause();
    if (SUCCEEDED(hr))
        hr = m_pMixer->Run(0);
    if (SUCCEEDED(hr))
        hr = m_pGainPan->Run(0);
    return hr;
}

// The flag is set even without a document; E_UNEXPECTED then says that nobody was told. The two
// methods below work the same way.
HRESULT CAuxBus::InvalidateChain()
{
    m_bChainDirty = TRUE;
    return m_pDocument != nullptr ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT CAuxBus::InvalidateGraph()
{
    m_bGraphDirty = TRUE;
    return m_pDocument != nullptr ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT CAuxBus::InvalidateOutput()
{
    m_bOutputDirty = TRUE;
    return m_pDocument != nullptr ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT CAuxBus::ConnectSegment()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (!m_bFiltersCreated || pGraph == nullptr || m_pMixer == nullptr)
        return E_UNEXPECTED;
    CFxChain* pChain = GetChain();
    // m_bGraphDirty covers two links, mixer to chain and chain to gain/pan, and is cleared once
    // both stand. If one fails the flag stays set, and the next call passes over a link that is
    // already connected.
    if (m_bGraphDirty && !IsPinConnected(m_pMixer->GetOutput()))
    {
        HRESULT hr = pGraph->ConnectPins(m_pMixer->GetOutput(), pChain->GetInputPin());
        if (FAILED(hr))
            return hr;
    }
    HRESULT hrChain = ConnectChainIfDirty(pGraph, &m_bChainDirty);
    if (FAILED(hrChain))
        return hrChain;
    if (m_bGraphDirty)
    {
        if (!IsPinConnected(pChain->GetOutputPin()))
        {
            HRESULT hr = pGraph->ConnectPinToFilter(pChain->GetOutputPin(), m_pGainPan, 0);
            if (FAILED(hr))
                return hr;
        }
        m_bGraphDirty = FALSE;
    }
    return S_OK;
}

HRESULT CAuxBus::ConnectOutput()
{
    if (!m_bOutputDirty)
        return S_OK;
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    IPin* pOut = m_pGainPan ? ::GetOutputPin(m_pGainPan, 0) : nullptr;
    if (pGraph == nullptr || pOut == nullptr)
        return E_UNEXPECTED;
    if (IsPinConnected(pOut))
        return S_OK;
    IPin* pMixerPin = nullptr;
    // The main mixer is asked for a pin after the output is known to be unconnected. The flag
    // clears once the pins are joined, so a failed attempt is made again on the next call.
    if (m_pDocument == nullptr || FAILED(m_pDocument->GetMainMixerPin(-1, &pMixerPin)) || pMixerPin == nullptr)
        return E_FAIL;
    HRESULT hr = pGraph->ConnectPins(pOut, pMixerPin);
    if (FAILED(hr))
        return hr;
    m_bOutputDirty = FALSE;
    return S_OK;
}

HRESULT CAuxBus::ConnectIfFed()
{
    // A mixer that nothing feeds, or without a connected input (its only senders are bypassed),
    // delivers nothing and would hold the main mixer waiting for it for good: its output is
    // connected only while the bus is fed and has an input, and cut here (the rebuild has made
    // the queued disconnections already) when either went. The last sender may go without the
    // bus being told (a deleted track still feeds it while it leaves the document), so the
    // rebuild is what decides.
    if (!IsFed())
    {
        CutOutput();
        return S_FALSE;
    }
    // The bus's inner links are made before the inputs are looked at, so a bus that is fed but has
    // no connected input keeps its segment and loses just the output.
    HRESULT hr = ConnectSegment();
    if (FAILED(hr))
        return hr;
    if (!HasConnectedInputs())
    {
        CutOutput();
        return S_FALSE;
    }
    return ConnectOutput();
}

// Cuts at once, where DisconnectOutput queues the cut in the graph. The flag is set even if
// nothing was connected, since ConnectOutput would otherwise return without connecting.
void CAuxBus::CutOutput()
{
    IPin* pOut = m_pGainPan ? ::GetOutputPin(m_pGainPan, 0) : nullptr;
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph && IsPinConnected(pOut))
        pGraph->Disconnect(pOut);
    m_bOutputDirty = TRUE;
}

BOOL CAuxBus::IsFed()
{
    return m_pDocument != nullptr && m_pDocument->IsAuxBusFed(m_nId);
}

BOOL CAuxBus::HasConnectedInputs()
{
    return m_pMixer != nullptr ? m_pMixer->HasConnectedInput() : FALSE;
}

// S_FALSE means the output was not connected; E_UNEXPECTED means there is no graph, filter or pin
// to work on, which SetFed accepts as nothing to do.
HRESULT CAuxBus::DisconnectOutput()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr || m_pGainPan == nullptr)
        return E_UNEXPECTED;
    IPin* pOut = ::GetOutputPin(m_pGainPan, 0);
    if (pOut == nullptr)
        return E_UNEXPECTED;
    if (!IsPinConnected(pOut))
        return S_FALSE;
    return pGraph->DeferDisconnect(pOut);
}

HRESULT CAuxBus::SetFed(BOOL bOn)
{
    if (bOn)
    {
        if (m_pMixer)
            m_pMixer->MarkDiscontinuity();
        HRESULT hr = GetChain()->IsInGraph() ? GetChain()->Start() : S_OK;
        if (FAILED(hr))
            return hr;
    }
    else if (!IsFed())
    {
        // Reached when the document counts no sender any more: when one of two senders goes, IsFed
        // is still TRUE and the output stays connected.
        HRESULT hr = DisconnectOutput();
        if (FAILED(hr) && hr != E_UNEXPECTED)
            return hr;
    }
    return RebuildGraph();
}

HRESULT CAuxBus::RebuildGraph()
{
    HRESULT hr = GetChain()->Refresh();
    if (FAILED(hr))
        return hr;
    // Without a document this is a success, where InvalidateOutput itself would return
    // E_UNEXPECTED.
    return m_pDocument != nullptr ? InvalidateOutput() : S_OK;
}

// Takes the gain/pan filter out of the graph and adds it again, then makes its links anew: from
// the chain in any case, to the main mixer if the bus has a connected input. StartFilters at the
// end sets the re-added filter running.
HRESULT CAuxBus::ResetTail()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr || !m_bFiltersCreated)
        return E_UNEXPECTED;
    HRESULT hr = GetChain()->RestartBufMatcher();
    if (SUCCEEDED(hr))
        hr = pGraph->RemoveFilter(m_pGainPan);
    if (SUCCEEDED(hr))
        hr = pGraph->AddFilter(m_pGainPan, BusFilterName("AuxBusGainPan", m_nId).c_str());
    if (FAILED(hr))
        return hr;
    pGraph->ConnectPinToFilter(GetChain()->GetOutputPin(), m_pGainPan, 0);
    if (HasConnectedInputs())
    {
        // Must come before ConnectOutput, which does nothing while m_bOutputDirty is clear.
        InvalidateOutput();
        ConnectOutput();
    }
    return StartFilters();
}

HRESULT CAuxBus::ReleaseFilters()
{
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    GetChain()->RegisterSwitches(FALSE);
    // The graph gets each filter while the bus still holds its reference, so the pointer is valid
    // during the call; the bus lets go afterwards.
    if (m_pGainPan)
        pGraph->RetireFilter(m_pGainPan);
    ReleaseAndClear(m_pGainPan);
    // The meter and tap interfaces were queried from the gain/pan filter, and each holds a
    // reference that would keep it alive.
    ReleaseInterfaces();
    if (m_pMixer)
    {
        pGraph->RetireFilter(m_pMixer);
    }
    ReleaseAndClear(m_pMixer);
    GetChain()->RemoveFromGraph();
    // Back to the flags CreateFilters sets, so a later build makes every link again.
    m_bChainDirty = TRUE;
    m_bGraphDirty = TRUE;
    m_bOutputDirty = TRUE;
    m_bFiltersCreated = FALSE;
    return S_OK;
}

void CAuxBus::ReleaseInterfaces()
{
    ReleaseAndClear(m_pMeterHost);
    ReleaseAndClear(m_pTap);
    ReleaseAndClear(m_pMeters);
}

HRESULT CAuxBus::Shutdown()
{
    for (int i = 0; i < GetChain()->GetEffectCount(); ++i)
        CloseEffectProperties(i);
    // Without a graph (a document without engine) there is nothing to disconnect or release.
    if (GetChain()->GetGraph() != nullptr)
    {
        HRESULT hr = DisconnectOutput();
        // With a gain/pan filter present, a failure stops the shutdown and the destructor releases
        // what is left. Without one, the failure means there was no output to disconnect.
        if (FAILED(hr) && m_pGainPan != nullptr)
            return hr;
        hr = ReleaseFilters();
        if (FAILED(hr))
            return hr;
    }
    // Automation and effects go last, after the filters and the chain have been taken out of the
    // graph.
    DestroyAutomation();
    DestroyEffects();
    return S_OK;
}

HRESULT CAuxBus::RestartMeters(int nFlag)
{
    // Any flag but 0 is accepted and leaves the meters as they are.
    if (nFlag != 0)
        return S_OK;
    if (!m_pMeterHost || !m_pMeters)
        return E_UNEXPECTED;
    HRESULT hr = m_pMeterHost->ResetVUMeters();
    if (SUCCEEDED(hr))
        hr = m_pMeters->AttachGraphClock();
    return hr;
}

HRESULT CAuxBus::RecordParamCommand(DWORD dwHandle, float fStart, float fValue)
{
    return m_pDocument != nullptr
               ? m_pDocument->RecordParamEdit(CMidiDoc::kAuxBusParamEdit, m_nId, dwHandle, fStart, fValue)
               : S_FALSE;
}

CString CAuxBus::GetOwnSourceName()
{
    CString name;
    if (m_pDocument == nullptr)
        return name;
    LPCWSTR psz = LoadResString(16429);
    // The number is the bus's position counted from 1, not its id: index 0 gives "Aux 1" with the
    // built-in format, which serves when the resource string is missing or empty.
    name.Format((psz != nullptr && *psz != 0) ? psz : u"Aux %d", m_pDocument->IndexOfAuxBus(m_nId) + 1);
    return name;
}

CString CAuxBus::GetName()
{
    if (!GetOwnName().IsEmpty())
        return GetOwnName();
    // The default name is made on first use and kept, so a later change of the bus's position does
    // not rename it while the kept text stands.
    if (m_strDefaultName.IsEmpty())
        m_strDefaultName = GetOwnSourceName();
    return m_strDefaultName;
}

HRESULT CAuxBus::PersistData(WORD wVersion, CPersistArchive* pArchive)
{
    switch (wVersion)
    {
    case 0:
    {
        // A success code other than S_OK ends the chunk early: the chain is not read, and the
        // caller gets S_OK.
        HRESULT hr = PersistOwnState(pArchive);
        // A chunk from a build that kept bus chunks unread ends after its zero word.
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_OK;
        return PersistChain(pArchive);
    }
    case 1:
        return PersistAutomation(pArchive);
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}
