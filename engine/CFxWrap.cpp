/*
 * Builds one effect's stretch of the graph and switches it between processing and bypass.
 * CreatePlugin gets the plug-in from the base class, makes the two switches on first use and lets
 * BuildGraph put the effect between output 0 of the Switcher and input 0 of the Merger, while
 * output 1 runs straight to input 1. Start then takes the three filters through pause and run. The
 * route follows m_bBypass, which outlives the switches and is applied when they are made. A
 * wrapper made without pads has no switches, so its graph operations return errors and its pins
 * are null.
 */
#include "CFxWrap.h"

#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "CPersistArchive.h"
#include "WrapperHelpers.h"

#include <cstring>
#include <new>

namespace
{
const WORD kFxWrapClassId = 0x6008;
}

CFxWrap::CFxWrap(CDxFilterGraph* pGraph) : CFilterWrap(PlugInKind::Effect, pGraph), CJovPersistObject(1, kFxWrapClassId, nullptr, 0)
{
}

CFxWrap::~CFxWrap()
{
    ReleaseSwitches();
}

HRESULT CFxWrap::Create(REFCLSID clsid, LPCWSTR pszName, CDxFilterGraph* pGraph, IUnknown* pHostSite, CFxWrap** ppOut,
                        LONG lBufferFrames, BOOL bNoPads)
{
    if (ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    // Only the empty wrapper may lack a graph, because CreatePlugin makes the switches in it.
    if (pGraph == nullptr && !IsEqualGUID(clsid, GUID_NULL))
        return E_POINTER;
    auto* pWrap = new (std::nothrow) CFxWrap(pGraph);
    if (pWrap == nullptr)
        return E_OUTOFMEMORY;
    pWrap->SetHostSite(pHostSite);
    pWrap->SetName(pszName);
    pWrap->SetClassId(clsid);
    if (!IsEqualGUID(clsid, GUID_NULL))
    {
        HRESULT hr = pWrap->CreateNew(lBufferFrames, bNoPads);
        if (FAILED(hr))
        {
            CFilterWrap::Destroy(pWrap);
            return hr;
        }
    }
    *ppOut = pWrap;
    return S_OK;
}

HRESULT CFxWrap::CreateNew(LONG lBufferFrames, BOOL bNoPads)
{
    return CreateNewPlugin(lBufferFrames, bNoPads);
}

// The copy goes into the source's graph and host site. *ppOut stays null until the last step has
// succeeded, so a caller never receives a half-made copy.
HRESULT CFxWrap::Duplicate(CFxWrap* pSource, CFxWrap** ppOut, LONG lBufferFrames, BOOL bNoPads)
{
    if (pSource == nullptr || ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    CFxWrap* pNew = nullptr;
    CString name = pSource->GetDisplayName();
    HRESULT hr = Create(pSource->m_clsid, name, pSource->m_pGraph, pSource->m_pHostSite, &pNew, lBufferFrames, bNoPads);
    if (FAILED(hr))
        return hr;
    // Create ran while the new wrapper's bypass was still FALSE, so its Switcher stands on output
    // 0. The route is therefore set again here: a bypassed source gives output 1. Nothing needs
    // flushing or catching up as in SetBypass.
    pNew->m_bBypass = pSource->m_bBypass;
    if (!bNoPads && pNew->m_pSwitcher != nullptr)
        pNew->m_pSwitcher->SelectOutput(pNew->m_bBypass ? 1 : 0);
    // The state: from the source's plug-in, else its kept block, else a recreated plug-in.
    if (pSource->m_pFilter != nullptr)
        hr = pSource->SaveState(&pNew->m_hState);
    else if (pSource->m_hState != nullptr)
    {
        // The block is copied byte for byte, so that each wrapper owns and frees its own handle.
        const SIZE_T cb = GlobalSize(pSource->m_hState);
        HGLOBAL hCopy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
        void* pFrom = GlobalLock(pSource->m_hState);
        void* pTo = hCopy != nullptr ? GlobalLock(hCopy) : nullptr;
        if (pFrom != nullptr && pTo != nullptr)
            std::memcpy(pTo, pFrom, cb);
        if (pFrom != nullptr)
            GlobalUnlock(pSource->m_hState);
        if (pTo != nullptr)
            GlobalUnlock(hCopy);
        if (hCopy == nullptr)
            hr = E_OUTOFMEMORY;
        else
        {
            // A state block the new wrapper already holds must be freed before the copy replaces
            // it, or it would leak.
            if (pNew->m_hState != nullptr)
                GlobalFree(pNew->m_hState);
            pNew->m_hState = hCopy;
        }
    }
    else
    {
        // This loads the plug-in into the source, not the copy; the source has neither a plug-in
        // nor a block to read a state from until then.
        hr = pSource->Recreate(lBufferFrames);
        if (SUCCEEDED(hr))
            hr = pSource->SaveState(&pNew->m_hState);
    }
    hr = FinishDuplicate(pSource, pNew, hr);
    if (FAILED(hr))
        return hr;
    *ppOut = pNew;
    return S_OK;
}

// The chain connects to the switches' outer pins, not to the plug-in's own. Restart can thus take
// the effect out and wire it again without touching the neighbours' connections.
IPin* CFxWrap::GetInputPin()
{
    return m_pSwitcher != nullptr ? static_cast<IPin*>(m_pSwitcher->GetInputPin(0)) : nullptr;
}

IPin* CFxWrap::GetOutputPin(int nIndex)
{
    return (nIndex == 0 && m_pMerger != nullptr) ? static_cast<IPin*>(m_pMerger->GetOutputPin(0)) : nullptr;
}

// Both pointers are cleared after the release, so that the destructor can call this again after
// ReleasePlugin.
void CFxWrap::ReleaseSwitches()
{
    if (m_pMerger != nullptr)
        m_pMerger->Release();
    m_pMerger = nullptr;
    if (m_pSwitcher != nullptr)
        m_pSwitcher->Release();
    m_pSwitcher = nullptr;
}

// Also copes with switches that exist already: they keep their route and links, and only the new
// plug-in is wired between them.
HRESULT CFxWrap::CreatePlugin(LONG lBufferFrames, BOOL bNoPads)
{
    HRESULT hr = CFilterWrap::CreatePlugin(lBufferFrames, bNoPads);
    if (FAILED(hr))
        return hr;
    // The result is not checked, so an effect that does not accept the buffer size is still wired.
    PassBufferFrames(m_pFilter, lBufferFrames);
    if (bNoPads)
        return S_OK;
    if (m_pSwitcher == nullptr)
    {
        hr = CMergeSwitch::Create(m_pGraph, 1, 2, &m_pSwitcher);
        if (FAILED(hr))
            return hr;
        m_pSwitcher->SetSyncMode(TRUE);
        m_pSwitcher->SelectOutput(m_bBypass ? 1 : 0);
        hr = CMergeSwitch::Create(m_pGraph, 2, 1, &m_pMerger);
        if (FAILED(hr))
            return hr;
        m_pSwitcher->SetPartner(m_pMerger);
        m_pMerger->SelectOutput(0);
    }
    AddFilterOnce(m_pGraph, m_pSwitcher, u"Switcher");
    AddFilterOnce(m_pGraph, m_pMerger, u"Merger");
    // The bypass link is made once. When the switches are reused it is still connected, and
    // connecting it again is skipped.
    if (!m_pSwitcher->GetOutputPin(1)->IsConnected())
    {
        hr = m_pGraph->ConnectPins(m_pSwitcher->GetOutputPin(1), m_pMerger->GetInputPin(1));
        if (FAILED(hr))
            return hr;
    }
    hr = BuildGraph();
    // Start runs even when the effect could not be wired, since BuildGraph may have put a straight
    // link in its place. The build's failure takes precedence over Start's result.
    HRESULT hrStart = Start();
    return FAILED(hr) ? hr : hrStart;
}

// Needs both switches and the plug-in. It connects the effect's input before its output, and on
// any failure falls back to a direct link from Switcher to Merger.
HRESULT CFxWrap::BuildGraph()
{
    if (m_pGraph == nullptr || m_pSwitcher == nullptr || m_pMerger == nullptr || m_pFilter == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = AddFilterOnce(m_pGraph, m_pFilter, u"Effect");
    IPin* pSwitchOut = m_pSwitcher->GetOutputPin(0);
    IPin* pMergeIn = m_pMerger->GetInputPin(0);
    if (SUCCEEDED(hr))
        hr = m_pGraph->ConnectPins(pSwitchOut, m_pInputPin);
    if (SUCCEEDED(hr))
        hr = m_pGraph->ConnectPins(m_nOutputs > 0 ? m_apOutputPins[0] : nullptr, pMergeIn);
    if (SUCCEEDED(hr))
    {
        // With the effect's output now connected, its input side is taken apart and connected a
        // second time. A failure here is returned as it is, without the fallback below.
        hr = m_pGraph->Disconnect(pSwitchOut);
        if (SUCCEEDED(hr))
            hr = m_pGraph->ConnectPins(pSwitchOut, m_pInputPin);
        return hr;
    }
    // The effect cannot be wired: the chain passes around it and it shows its name in parentheses.
    const HRESULT hrEffect = hr;
    // Both ends must be free before the switches can be joined directly. Afterwards outputs 0 and
    // 1 both lead to the Merger, so either route passes audio.
    m_pGraph->Disconnect(pSwitchOut);
    m_pGraph->Disconnect(pMergeIn);
    m_pGraph->RemoveFilter(m_pFilter);
    SetEnabled(FALSE);
    hr = m_pGraph->ConnectPins(pSwitchOut, pMergeIn);
    if (SUCCEEDED(hr))
        SetConnectFailed(TRUE);
    // The effect's error is returned even when the direct link worked, so the caller still learns
    // that the effect is not in the path.
    return FAILED(hr) ? hr : hrEffect;
}

// The switches take the graph's rate first, so that the effect is connected again at that rate.
// The first failure ends the sequence; unlike in CreatePlugin, a failed build is not followed by
// Start.
HRESULT CFxWrap::Restart()
{
    if (m_pSwitcher == nullptr || m_pMerger == nullptr || m_pFilter == nullptr || m_pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pSwitcher->ApplyGraphRate();
    if (SUCCEEDED(hr))
        hr = m_pMerger->ApplyGraphRate();
    if (SUCCEEDED(hr))
        hr = m_pFilter->Stop();
    if (SUCCEEDED(hr))
        hr = m_pGraph->RemoveFilter(m_pFilter);
    if (SUCCEEDED(hr))
        hr = BuildGraph();
    if (SUCCEEDED(hr))
        hr = Start();
    return hr;
}

// The outer pins are only queued for disconnection, and the filters are retired rather than
// released. One filter's failure does not keep the others from being retired; the first error is
// returned. The wrapper's own pointers stay set.
HRESULT CFxWrap::ReleaseToGraph()
{
    if (m_pGraph == nullptr || m_pSwitcher == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pGraph->DeferCatchUp(m_pSwitcher, TRUE);
    if (FAILED(hr))
        return hr;
    if (m_pSwitcher->GetInputPin(0)->IsConnected())
        m_pGraph->DeferDisconnect(m_pSwitcher->GetInputPin(0));
    if (m_pMerger != nullptr && m_pMerger->GetOutputPin(0)->IsConnected())
        m_pGraph->DeferDisconnect(m_pMerger->GetOutputPin(0));
    HRESULT hrRetire = S_OK;
    for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pFilter), static_cast<IBaseFilter*>(m_pSwitcher),
                                 static_cast<IBaseFilter*>(m_pMerger)})
    {
        if (pFilter == nullptr)
            continue;
        HRESULT h = m_pGraph->RetireFilter(pFilter);
        if (SUCCEEDED(hrRetire) && FAILED(h))
            hrRetire = h;
    }
    return hrRetire;
}

HRESULT CFxWrap::Run()
{
    HRESULT hr = S_OK;
    for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pSwitcher), static_cast<IBaseFilter*>(m_pFilter),
                                 static_cast<IBaseFilter*>(m_pMerger)})
    {
        // A missing filter counts as E_UNEXPECTED, but the remaining ones are still run. Pause
        // follows the same rule.
        HRESULT h = pFilter != nullptr ? pFilter->Run(0) : E_UNEXPECTED;
        if (SUCCEEDED(hr) && FAILED(h))
            hr = h;
    }
    return hr;
}

HRESULT CFxWrap::Pause()
{
    HRESULT hr = S_OK;
    for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pSwitcher), static_cast<IBaseFilter*>(m_pFilter),
                                 static_cast<IBaseFilter*>(m_pMerger)})
    {
        HRESULT h = pFilter != nullptr ? pFilter->Pause() : E_UNEXPECTED;
        if (SUCCEEDED(hr) && FAILED(h))
            hr = h;
    }
    return hr;
}

HRESULT CFxWrap::Start()
{
    HRESULT hr = Pause();
    if (SUCCEEDED(hr))
        hr = Run();
    if (FAILED(hr))
        return hr;
    // Pause has failed already if a switch is missing, so both pointers are valid here. Positions
    // restart only after all three filters run.
    m_pSwitcher->SetDiscontinuityPending();
    m_pSwitcher->ResetPosition();
    m_pMerger->ResetPosition();
    return S_OK;
}

// The flag is stored before the switches are checked, so a wrapper without them returns E_FAIL yet
// remembers the choice for CreatePlugin.
HRESULT CFxWrap::SetBypass(BOOL bBypass)
{
    m_bBypass = bBypass ? TRUE : FALSE;
    if (m_pSwitcher == nullptr)
        return E_FAIL;
    // Held until the method returns, so that the route, the flush and a restart of the effect form
    // one change for others that take this lock.
    CAutoLock lock(m_pSwitcher->GetSwitchLock());
    HRESULT hr = m_pSwitcher->SelectOutput(m_bBypass ? 1 : 0);
    // Bypassing selects output 1 and flushes output 0, the effect's path. Switching back selects
    // output 0 and passes -1, which is no output's index.
    if (SUCCEEDED(hr))
        hr = m_pSwitcher->SetFlushOutput(m_bBypass ? 0 : -1);
    if (FAILED(hr))
        return hr;
    if (m_bBypass)
        return m_pSwitcher->RequestCatchUp();
    // The effect is stopped first, so that Start takes it through a full stop, pause and run
    // before it gets audio again.
    if (m_pFilter != nullptr)
    {
        hr = m_pFilter->Stop();
        if (FAILED(hr))
            return hr;
    }
    return Start();
}

HRESULT CFxWrap::AlignBypassPath()
{
    if (m_pSwitcher == nullptr)
        return E_UNEXPECTED;
    return m_pSwitcher->CatchUp();
}

HRESULT CFxWrap::RegisterSwitch(BOOL bFirstBatch)
{
    if (m_pGraph == nullptr || m_pSwitcher == nullptr)
        return E_UNEXPECTED;
    return m_pGraph->DeferCatchUp(m_pSwitcher, bFirstBatch);
}

HRESULT CFxWrap::SetBufferFrames(LONG lFrames)
{
    if (lFrames <= 0)
        return 0;
    HRESULT hr = PassBufferFrames(m_pFilter, lFrames);
    // S_FALSE is turned into 0, so callers see only plain success or a failure.
    return hr == S_FALSE ? 0 : hr;
}

HRESULT CFxWrap::CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy)
{
    if (ppCopy == nullptr)
        return E_POINTER;
    *ppCopy = nullptr;
    CFxWrap* pCopy = nullptr;
    HRESULT hr = Duplicate(this, &pCopy, lBufferFrames, TRUE);
    if (FAILED(hr))
        return hr;
    if (pCopy == nullptr)
        return E_FAIL;
    // The copy needs its plug-in only until its state has been taken; a copy that cannot be
    // suspended is destroyed, not handed out.
    hr = pCopy->Suspend();
    if (FAILED(hr))
    {
        Destroy(pCopy);
        return hr;
    }
    *ppCopy = pCopy;
    return S_OK;
}

HRESULT CFxWrap::Suspend()
{
    if (m_pSoftSynth != nullptr && m_bHostAttached)
    {
        // Cleared before the call, so a later Suspend does not disconnect twice. If Disconnect
        // fails, the plug-in stays loaded.
        m_bHostAttached = FALSE;
        HRESULT hr = m_pSoftSynth->Disconnect();
        if (FAILED(hr))
            return hr;
    }
    return Unload(TRUE);
}

HRESULT CFxWrap::ReleasePlugin()
{
    ReleaseSwitches();
    ReleaseSoftSynth();
    ClearPlugInUiCallback(m_pFilter);
    // The base's release comes last, because the callback is cleared through m_pFilter.
    return CFilterWrap::ReleasePlugin();
}

HRESULT CFxWrap::Teardown()
{
    return TeardownPlugin();
}

HRESULT CFxWrap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    {
        HRESULT hr = CFilterWrap::PersistData(0, pArchive);
        if (FAILED(hr))
            return hr;
        // The bypass follows the wrapper block, and this order is the stored layout. Reading it
        // changes only the field; the route is set when CreatePlugin makes the switches.
        return pArchive->SerializeBool(&m_bBypass);
    }
    case 1:
        return PersistUserValue(pArchive);
    default:
        return E_FAIL;
    }
}
