/*
 * Hosts one synth plug-in in the filter graph, between an input pad and one output pad per output,
 * the pads being merge switches. CreatePlugin makes the input pad, has BuildGraph add and connect
 * the rest, and leaves the filters paused; ActivateOutput later connects an output and sets the
 * filters running. Where a class cannot be created the null synth stands in, while a placeholder
 * (m_bMissing) plays through the null synth but keeps its source's class and state. Bank and patch
 * of the 16 channels are kept beside the plug-in and saved after the base's data.
 */
#include "CSynthWrap.h"
#include "PlugInPageHost.h"

#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "CPersistArchive.h"
#include "CTransport.h"
#include "GlobalCopy.h"
#include "IAudioTransport.h"
#include "IGroovePlayer.h"
#include "INivoNameList.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "WrapperHelpers.h"

#include <new>

namespace
{
const WORD kSynthWrapClassId = 0x6009;

// The engine's graph, host site and buffer frames as the installed transport has them.
struct EngineContext
{
    // Null while there is no engine; InitClass then only notes the class and leaves the creation
    // for later.
    CDxFilterGraph* pGraph;
    IUnknown* pHostSite;
    LONG lFrames;
};

EngineContext GetEngineContext()
{
    IAudioTransport* pTransport = GetAudioTransport();
    return {pTransport->GetFilterGraph(), pTransport->GetNivoHostSite(), pTransport->GetPluginBufferFrames()};
}

// The engine's groove-clip manager, which a groove player as instrument plays its clips from.
CGrooveClipManager* EngineGrooveClipManager()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetGrooveClipManager() : nullptr;
}
// A copy of a state block into the handle (freeing the block it held); none for none.
HRESULT CopyStateBlock(HGLOBAL hFrom, HGLOBAL* phTo)
{
    HGLOBAL hCopy = OleCopyGlobal(hFrom);
    // A null copy of a block that was there means either an empty block or no memory; the size
    // tells which. A null source is no error and leaves the target null.
    if (hCopy == nullptr && hFrom != nullptr)
    {
        // An empty block stays an empty block.
        if (GlobalSize(hFrom) != 0 || (hCopy = GlobalAlloc(GMEM_MOVEABLE, 0)) == nullptr)
            return E_OUTOFMEMORY;
    }
    // The old block is freed only once the new one is certain, so a failed copy leaves the target
    // as it was.
    if (*phTo != nullptr)
        GlobalFree(*phTo);
    *phTo = hCopy;
    return S_OK;
}
} // namespace

CSynthWrap::CSynthWrap() : CFilterWrap(PlugInKind::Synth, nullptr), CJovPersistObject(1, kSynthWrapClassId, nullptr, 0)
{
    // -1 marks a channel without a chosen bank or patch.
    for (int i = 0; i < 16; ++i)
    {
        m_alBank[i].store(-1);
        m_alPatch[i].store(-1);
    }
    // Room for kMaxOutputs pads from the start, so appending up to that many in BuildGraph moves
    // no entry. ReleasePads clears the list but the vector keeps its room.
    m_outputPads.reserve(kMaxOutputs);
}

CSynthWrap::~CSynthWrap()
{
    ReleasePads();
}

// Makes a wrapper with its plug-in. S_OK means the wanted class, S_FALSE that the null synth took
// its place, and a failure leaves *ppOut null. The substitute comes from a second call of this
// method, with no name, no groove-clip manager and 64 frames. CLSID_SynthlessTrack gets a wrapper
// for which no plug-in is created.
HRESULT CSynthWrap::Create(REFCLSID clsid, LPCWSTR pszName, CDxFilterGraph* pGraph, IUnknown* pHostSite, CSynthWrap** ppOut,
                           CGrooveClipManager* pGrooveClipManager, LONG lBufferFrames, BOOL bNoPads)
{
    if (ppOut == nullptr || pGraph == nullptr || pHostSite == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    auto* pWrap = new (std::nothrow) CSynthWrap();
    if (pWrap == nullptr)
        return E_OUTOFMEMORY;
    pWrap->SetHostSite(pHostSite);
    pWrap->m_pGraph = pGraph;
    pWrap->SetName(pszName);
    pWrap->SetClassId(clsid);
    HRESULT hr = S_OK;
    if (!IsEqualGUID(clsid, CLSID_SynthlessTrack))
    {
        // A plug-in that throws while it is created is treated like one that fails, and so also
        // ends in the null synth.
        try
        {
            hr = pWrap->CreateNew(lBufferFrames, bNoPads);
        }
        catch (...)
        {
            hr = E_FAIL;
        }
        if (FAILED(hr))
        {
            CFilterWrap::Destroy(pWrap);
            // Ends the recursion: when the null synth itself fails there is nothing left to fall
            // back on.
            if (IsEqualGUID(clsid, CLSID_NullSynth))
                return hr;
            hr = Create(CLSID_NullSynth, u"", pGraph, pHostSite, ppOut, nullptr, 64, bNoPads);
            return FAILED(hr) ? hr : S_FALSE;
        }
    }
    pWrap->SetGrooveClipManager(pGrooveClipManager);
    *ppOut = pWrap;
    return hr;
}

// Gives this wrapper its class in place, where Create makes a new object. It also returns S_OK
// when creation is put off for want of a graph, and for the two track classes that get no plug-in
// here; S_FALSE means the class is now the null synth's.
HRESULT CSynthWrap::InitClass(REFCLSID clsid, LPCWSTR pszName)
{
    const EngineContext engine = GetEngineContext();
    SetName(pszName);
    SetClassId(clsid);
    NewInstanceId();
    if (engine.pGraph == nullptr)
    {
        // No engine: the plug-in is created once the wrapper gets a graph. A class that could
        // never be created gives the null synth, as creation would.
        const BOOL bSpecial = IsEqualGUID(clsid, CLSID_NullSynth) || IsEqualGUID(clsid, CLSID_SynthlessTrack) ||
                              IsEqualGUID(clsid, CLSID_SlaveTrack);
        if (!bSpecial && !IsCreatableClass(clsid))
        {
            SetName(u"");
            SetClassId(CLSID_NullSynth);
            return S_FALSE;
        }
        return S_OK;
    }
    // The base's version is named outright because the override would also set the groove-clip
    // manager, which the next line does anyway.
    CFilterWrap::AttachGraph(engine.pGraph, engine.pHostSite);
    SetGrooveClipManager(EngineGrooveClipManager());
    if (IsEqualGUID(clsid, CLSID_SynthlessTrack) || IsEqualGUID(clsid, CLSID_SlaveTrack))
        return S_OK;
    if (m_pHostSite == nullptr)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    try
    {
        hr = CreateNew(engine.lFrames, FALSE);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        return hr;
    if (IsEqualGUID(clsid, CLSID_NullSynth))
        return hr;
    // The plug-in cannot be created: the null synth stands in, without a name.
    ReleasePlugin();
    // The class is changed before the second CreateNew because that call is given no class and
    // works from the one the wrapper holds.
    SetName(u"");
    SetClassId(CLSID_NullSynth);
    hr = CreateNew(64, FALSE);
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CSynthWrap::AttachGraph(CDxFilterGraph* pGraph, IUnknown* pHostSite)
{
    // Attaching takes the current engine's manager before the base gets the graph; detaching with
    // a null graph leaves the manager as it was.
    if (pGraph != nullptr)
        SetGrooveClipManager(EngineGrooveClipManager());
    return CFilterWrap::AttachGraph(pGraph, pHostSite);
}

HRESULT CSynthWrap::CreateNew(LONG lBufferFrames, BOOL bNoPads)
{
    return CreateNewPlugin(lBufferFrames, bNoPads);
}

// Makes a second wrapper with the same class and state; the source must have its graph and host
// site. ReWire devices are refused with E_FAIL. When the plug-in cannot be made again, the result
// is a placeholder and still a success, so a caller cannot tell the two apart by the return value.
HRESULT CSynthWrap::Duplicate(CSynthWrap* pSource, CSynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads)
{
    if (pSource == nullptr || ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    if (pSource->CFilterWrap::IsRewireDevice())
        return E_FAIL;
    // A placeholder stays one: its plug-in is not installed here.
    if (pSource->m_bMissing)
        return DuplicateAsPlaceholder(pSource, ppOut, lBufferFrames, bNoPads);
    CSynthWrap* pNew = nullptr;
    CString name = pSource->CFilterWrap::GetDisplayName();
    HRESULT hr = Create(pSource->m_clsid, name, pSource->m_pGraph, pSource->m_pHostSite, &pNew, pSource->m_pGrooveClipManager,
                        lBufferFrames, bNoPads);
    if (FAILED(hr))
        return hr;
    // Create also succeeds when it fell back to the null synth, so the classes are compared. A
    // source that is a null synth itself is a proper copy and goes on.
    if (IsEqualGUID(pNew->m_clsid, CLSID_NullSynth) && !IsEqualGUID(pSource->m_clsid, CLSID_NullSynth))
    {
        // The plug-in could not be made again: not the null synth in its place, which would
        // lose the class and the state, but a placeholder keeping them.
        CFilterWrap::Destroy(pNew);
        return DuplicateAsPlaceholder(pSource, ppOut, lBufferFrames, bNoPads);
    }
    // The source, not the copy, is created again here, so that SaveState below has a plug-in to
    // ask.
    if (pSource->m_pSoftSynth == nullptr && pSource->m_pFilter == nullptr)
        pSource->CFilterWrap::Recreate(lBufferFrames);
    hr = pSource->SaveState(&pNew->m_hState);
    hr = FinishDuplicate(pSource, pNew, hr);
    if (FAILED(hr))
        return hr;
    *ppOut = pNew;
    return S_OK;
}

// Builds a wrapper that sounds as the null synth but carries the source's class, name, preset
// name, output count and state, so that saving it later loses nothing of them.
HRESULT CSynthWrap::DuplicateAsPlaceholder(CSynthWrap* pSource, CSynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads)
{
    if (pSource->m_pGraph == nullptr || pSource->m_pHostSite == nullptr)
        return E_POINTER;
    auto* pWrap = new (std::nothrow) CSynthWrap();
    if (pWrap == nullptr)
        return E_OUTOFMEMORY;
    pWrap->SetHostSite(pSource->m_pHostSite);
    pWrap->m_pGraph = pSource->m_pGraph;
    pWrap->SetName(pSource->m_szName);
    pWrap->SetClassId(pSource->m_clsid);
    // With a filter the current count holds, without one the saved count. A count of 0 becomes 1,
    // so the placeholder has at least one output.
    ULONG nOutputs = pSource->m_pFilter != nullptr ? pSource->m_nOutputs : pSource->m_nSavedOutputs;
    pWrap->m_nSavedOutputs = nOutputs == 0 ? 1 : nOutputs;
    // The state: the source's plug-in's when it has one of its own, else the block it keeps.
    HRESULT hr = S_OK;
    // A missing source may well hold a live object, but that is its null synth, whose state is not
    // the one to keep; its stored block is copied instead.
    if (!pSource->m_bMissing && pSource->GetPlugInObject() != nullptr)
        hr = pSource->SaveState(&pWrap->m_hState);
    else
        hr = CopyStateBlock(pSource->m_hState, &pWrap->m_hState);
    if (FAILED(hr))
    {
        CFilterWrap::Destroy(pWrap);
        return hr;
    }
    // The null synth plays under the source's class, with the source's outputs.
    pWrap->m_bMissing = TRUE;
    // The class is the null synth's only while CreateNew runs. The source's class goes back before
    // the result is checked, so it is in place on success and on failure alike.
    pWrap->m_clsid = CLSID_NullSynth;
    try
    {
        hr = pWrap->CreateNew(lBufferFrames, bNoPads);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    pWrap->m_clsid = pSource->m_clsid;
    if (FAILED(hr))
    {
        CFilterWrap::Destroy(pWrap);
        return hr;
    }
    // Listed only after creation succeeded, so a wrapper destroyed on the way here was not put on
    // the list by this method.
    pWrap->AddToMissingList();
    pWrap->SetGrooveClipManager(pSource->m_pGrooveClipManager);
    pWrap->SetPresetName(pSource->GetPresetName());
    *ppOut = pWrap;
    return S_OK;
}

HRESULT CSynthWrap::Duplicate(ISynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads)
{
    if (ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    CSynthWrap* pNew = nullptr;
    HRESULT hr = Duplicate(this, &pNew, lBufferFrames, bNoPads);
    if (SUCCEEDED(hr))
        *ppOut = pNew;
    return hr;
}

HRESULT CSynthWrap::CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy)
{
    if (ppCopy == nullptr)
        return E_POINTER;
    *ppCopy = nullptr;
    CSynthWrap* pCopy = nullptr;
    // TRUE for bNoPads makes CreatePlugin return before it makes pads or builds connections: the
    // clipboard needs the plug-in and its state, not a place in the signal path.
    HRESULT hr = Duplicate(this, &pCopy, lBufferFrames, TRUE);
    if (SUCCEEDED(hr) && pCopy == nullptr)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        *ppCopy = static_cast<IClipboardDevice*>(static_cast<CFilterWrap*>(pCopy));
    return hr;
}

BOOL CSynthWrap::IsNullSynth() const
{
    // A placeholder counts as a null synth although m_clsid holds the class of the plug-in it
    // stands for.
    return IsEqualGUID(m_clsid, CLSID_NullSynth) || m_bMissing;
}

int CSynthWrap::GetOutputCount()
{
    // The filter's own count wins; without a filter the saved count answers, so a track can show
    // its outputs before the plug-in exists.
    if (m_pFilter != nullptr)
        return static_cast<int>(m_nOutputs);
    return IsEqualGUID(m_clsid, CLSID_SynthlessTrack) ? 0 : static_cast<int>(m_nSavedOutputs);
}

IPin* CSynthWrap::GetInputPin()
{
    return m_pInputPad != nullptr ? static_cast<IPin*>(m_pInputPad->GetInputPin(0)) : nullptr;
}

IPin* CSynthWrap::GetOutputPin(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_nOutputs))
        return nullptr;
    // While disabled, output 0 is the input pad's output pin, which leaves out the plug-in and the
    // output pads; the other outputs have no pin.
    if (!IsEnabled())
        return (nIndex == 0 && m_pInputPad != nullptr) ? static_cast<IPin*>(m_pInputPad->GetOutputPin(0)) : nullptr;
    CMergeSwitch* pPad = GetOutputPad(nIndex);
    return pPad != nullptr ? static_cast<IPin*>(pPad->GetOutputPin(0)) : nullptr;
}

CMergeSwitch* CSynthWrap::GetOutputPad(int nIndex) const
{
    // Checked against the pads and not m_nOutputs, since a plug-in created without pads has
    // outputs but an empty list.
    return (nIndex >= 0 && static_cast<size_t>(nIndex) < m_outputPads.size()) ? m_outputPads[nIndex].pPad : nullptr;
}

BOOL CSynthWrap::IsOutputInUse(int nIndex) const
{
    return (nIndex >= 0 && static_cast<size_t>(nIndex) < m_outputPads.size()) ? m_outputPads[nIndex].bInUse : FALSE;
}

IAudioTapHost* CSynthWrap::GetInputPadTap()
{
    return m_pInputPad != nullptr ? static_cast<IAudioTapHost*>(m_pInputPad) : nullptr;
}

// Asks the pins rather than bInUse: the flag says which outputs should be connected and outlives a
// rebuild, the pin says what is connected now.
BOOL CSynthWrap::AnyOutputInUse()
{
    for (const OutputPad& pad : m_outputPads)
    {
        if (pad.pPad != nullptr && pad.pPad->GetInputPin(0)->IsConnected())
            return TRUE;
    }
    return FALSE;
}

HRESULT CSynthWrap::MakePad(CMergeSwitch** ppPad)
{
    HRESULT hr = CMergeSwitch::Create(m_pGraph, 1, 1, ppPad);
    if (FAILED(hr))
        return hr;
    (*ppPad)->SetSyncMode(TRUE);
    return S_OK;
}

void CSynthWrap::ReleasePads()
{
    if (m_pInputPad != nullptr)
        m_pInputPad->Release();
    m_pInputPad = nullptr;
    for (OutputPad& pad : m_outputPads)
    {
        if (pad.pPad != nullptr)
            pad.pPad->Release();
    }
    // The bInUse flags go with the pads, so outputs built after this start unconnected.
    m_outputPads.clear();
}

HRESULT CSynthWrap::CreatePlugin(LONG lBufferFrames, BOOL bNoPads)
{
    HRESULT hr = CFilterWrap::CreatePlugin(lBufferFrames, bNoPads);
    // Success without a filter is possible and passes through, as there is nothing to put between
    // pads.
    if (FAILED(hr) || m_pFilter == nullptr)
        return hr;
    PassBufferFrames(m_pFilter, lBufferFrames);
    if (bNoPads)
        return S_OK;
    if (m_pInputPad == nullptr)
    {
        hr = MakePad(&m_pInputPad);
        if (FAILED(hr))
            return hr;
    }
    AddFilterOnce(m_pGraph, m_pInputPad, u"InputPad");
    hr = BuildGraph();
    // Runs even after a failed build; the build's error is then the one returned.
    HRESULT hrPause = Pause();
    return FAILED(hr) ? hr : hrPause;
}

// Makes the link from input pad to plug-in anew. BuildGraph and ActivateOutput call it after
// connecting outputs, so the input link is the last one made.
HRESULT CSynthWrap::ReconnectInputPad()
{
    HRESULT hr = m_pGraph->Disconnect(m_pInputPad->GetOutputPin(0));
    if (FAILED(hr))
        return hr;
    return m_pGraph->ConnectPins(m_pInputPad->GetOutputPin(0), m_pInputPin);
}

// Serves the first build and the rebuild in Restart. Pads that exist are kept, missing ones are
// made, and only outputs marked bInUse are connected. On a first build no flag is set, so every
// output waits for ActivateOutput.
HRESULT CSynthWrap::BuildGraph()
{
    if (m_pGraph == nullptr || m_pInputPad == nullptr || m_pFilter == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = AddFilterOnce(m_pGraph, m_pFilter, u"Synth");
    if (FAILED(hr))
        return hr;
    HRESULT hrConnect = m_pGraph->ConnectPins(m_pInputPad->GetOutputPin(0), m_pInputPin);
    BOOL bPadFailed = FALSE;
    if (SUCCEEDED(hrConnect))
    {
        for (int i = 0; i < static_cast<int>(m_nOutputs); ++i)
        {
            if (static_cast<size_t>(i) >= m_outputPads.size())
            {
                CMergeSwitch* pPad = nullptr;
                hr = MakePad(&pPad);
                if (FAILED(hr))
                {
                    bPadFailed = TRUE;
                    break;
                }
                pPad->ApplyGraphRate();
                m_pInputPad->AddListener(pPad);
                m_outputPads.push_back({pPad, FALSE});
            }
            OutputPad& pad = m_outputPads[i];
            hr = AddFilterOnce(m_pGraph, pad.pPad, u"OutputPad");
            if (SUCCEEDED(hr) && pad.bInUse)
                hr = m_pGraph->ConnectPins(m_apOutputPins[i], pad.pPad->GetInputPin(0));
            if (FAILED(hr))
                return hr;
        }
    }
    if (FAILED(hrConnect) || bPadFailed)
    {
        m_pGraph->RemoveFilter(m_pInputPad);
        m_pGraph->RemoveFilter(m_pFilter);
    }
    if (bPadFailed)
        return hr;
    hr = ReconnectInputPad();
    return FAILED(hr) ? hr : hrConnect;
}

HRESULT CSynthWrap::ReleasePlugin()
{
    if (m_pGroovePlayer != nullptr)
        m_pGroovePlayer->Release();
    m_pGroovePlayer = nullptr;
    ReleaseSoftSynth();
    ReleasePads();
    // Must come before the base's ReleasePlugin, while m_pFilter can still be reached.
    ClearPlugInUiCallback(m_pFilter);
    return CFilterWrap::ReleasePlugin();
}

HRESULT CSynthWrap::Shutdown()
{
    ClearPlugInUiCallback(m_pFilter);
    if (m_pSoftSynth != nullptr && m_bHostAttached)
    {
        // Cleared before the call, so a second Shutdown does not disconnect the synth again.
        m_bHostAttached = FALSE;
        return m_pSoftSynth->Disconnect();
    }
    return S_OK;
}

HRESULT CSynthWrap::Teardown()
{
    return TeardownPlugin();
}

// Starts the plug-in and then the output pads. A failure does not stop the rest from starting; the
// first error is the one returned.
HRESULT CSynthWrap::Run()
{
    if (m_pFilter == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pFilter->Run(0);
    for (OutputPad& pad : m_outputPads)
    {
        HRESULT hrPad = pad.pPad->Run(0);
        if (SUCCEEDED(hr) && FAILED(hrPad))
            hr = hrPad;
    }
    return hr;
}

HRESULT CSynthWrap::Pause()
{
    if (m_pFilter == nullptr || m_pInputPad == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pInputPad->Pause();
    HRESULT hrSynth = m_pFilter->Pause();
    if (SUCCEEDED(hr) && FAILED(hrSynth))
        hr = hrSynth;
    for (OutputPad& pad : m_outputPads)
    {
        HRESULT hrPad = pad.pPad->Pause();
        if (SUCCEEDED(hr) && FAILED(hrPad))
            hr = hrPad;
    }
    return hr;
}

HRESULT CSynthWrap::Start()
{
    HRESULT hr = Pause();
    if (SUCCEEDED(hr))
        hr = Run();
    if (SUCCEEDED(hr) && m_pSoftSynth != nullptr)
        hr = m_pGraph->DeferRelease(m_pSoftSynth);
    if (FAILED(hr))
        return hr;
    // The input pad needs no check here, because Pause has already failed without one.
    m_pInputPad->SetDiscontinuityPending();
    m_pInputPad->ResetPosition();
    return S_OK;
}

BOOL CSynthWrap::IsOutputIndexValid(int nIndex) const
{
    return nIndex >= 0 && nIndex <= static_cast<int>(m_nOutputs) && static_cast<size_t>(nIndex) < m_outputPads.size();
}

HRESULT CSynthWrap::ActivateOutput(int nIndex)
{
    // The index also picks from m_apOutputPins, so it must be below m_nOutputs. IsOutputIndexValid
    // alone lets m_nOutputs itself pass when a pad exists there: with 2 outputs and 3 pads, index
    // 2 can be released but not activated.
    if (!IsOutputIndexValid(nIndex) || nIndex >= static_cast<int>(m_nOutputs))
        return E_INVALIDARG;
    OutputPad& pad = m_outputPads[nIndex];
    if (pad.pPad->GetInputPin(0)->IsConnected())
        return S_FALSE;
    // DirectShow filters generally refuse new pin connections while they run, so the plug-in is
    // stopped first; Start below sets it going again.
    HRESULT hr = m_pFilter->Stop();
    if (SUCCEEDED(hr))
        hr = m_pGraph->ConnectPins(m_apOutputPins[nIndex], pad.pPad->GetInputPin(0));
    if (SUCCEEDED(hr))
        hr = ReconnectInputPad();
    if (FAILED(hr))
        return hr;
    m_pInputPad->SetDiscontinuityPending();
    hr = Start();
    if (FAILED(hr))
        return hr;
    // Set last, so an output whose connection or start failed is not marked for later rebuilds.
    pad.bInUse = TRUE;
    return S_OK;
}

HRESULT CSynthWrap::ReleaseOutput(int nIndex)
{
    if (!IsOutputIndexValid(nIndex))
        return E_INVALIDARG;
    OutputPad& pad = m_outputPads[nIndex];
    if (!pad.pPad->GetInputPin(0)->IsConnected())
        return S_FALSE;
    // The graph does the disconnecting later, so the filter need not be stopped here, unlike with
    // DeactivateOutput. The flag still falls at once, which keeps a BuildGraph from connecting the
    // output again.
    HRESULT hr = m_pGraph->DeferDisconnect(pad.pPad->GetInputPin(0), m_pFilter);
    if (FAILED(hr))
        return hr;
    pad.bInUse = FALSE;
    return S_OK;
}

// Disconnects at once. LoadState, which uses it, stops the filter beforehand.
HRESULT CSynthWrap::DeactivateOutput(int nIndex)
{
    if (!IsOutputIndexValid(nIndex))
        return E_INVALIDARG;
    OutputPad& pad = m_outputPads[nIndex];
    if (!pad.pPad->GetInputPin(0)->IsConnected())
        return S_FALSE;
    HRESULT hr = m_pGraph->Disconnect(pad.pPad->GetInputPin(0));
    if (FAILED(hr))
        return hr;
    pad.bInUse = FALSE;
    return S_OK;
}

HRESULT CSynthWrap::LoadState(HGLOBAL* phState)
{
    if (m_pInputPad == nullptr || m_outputPads.empty())
        return CFilterWrap::LoadState(phState);
    // The plug-in receives its state with all its outputs connected.
    for (int i = 0; i < static_cast<int>(m_outputPads.size()); ++i)
    {
        HRESULT hr = ActivateOutput(i);
        if (FAILED(hr))
            return hr;
    }
    // The result is held back until the outputs are disconnected again; an error from that
    // clean-up takes precedence over it.
    HRESULT hrLoad = CFilterWrap::LoadState(phState);
    HRESULT hr = m_pFilter->Stop();
    // Outputs that were in use before the load are disconnected too, so they must be activated
    // again afterwards.
    for (int i = 0; SUCCEEDED(hr) && i < static_cast<int>(m_outputPads.size()); ++i)
        hr = DeactivateOutput(i);
    if (SUCCEEDED(hr))
        hr = Pause();
    return FAILED(hr) ? hr : hrLoad;
}

// Takes the plug-in out of the graph and builds it in again at the graph's current rate. The pads
// and their bInUse flags stay, which is how BuildGraph knows the outputs to reconnect.
HRESULT CSynthWrap::Restart()
{
    if (m_pInputPad == nullptr || m_pFilter == nullptr || m_pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pInputPad->ApplyGraphRate();
    if (SUCCEEDED(hr))
        hr = m_pFilter->Stop();
    if (SUCCEEDED(hr))
        hr = m_pGraph->RemoveFilter(m_pFilter);
    if (SUCCEEDED(hr))
        hr = BuildGraph();
    // With no output connected, the filters are not started.
    if (SUCCEEDED(hr) && AnyOutputInUse())
        hr = Start();
    return hr;
}

void CSynthWrap::DetachFromEngine()
{
    // The filters leave the graph with the engine's deferred lists; the state stays here.
    RetireFromGraph();
    Unload(TRUE);
}

// Hands the filters to the graph to let go of later. The outer connections, into the input pad and
// out of the output pads, are queued before any filter is retired. A failed step does not stop the
// rest, and the first error is returned; only a null pad ends it early.
HRESULT CSynthWrap::ReleaseToGraph()
{
    if (m_pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    auto first = [&](HRESULT h) {
        if (SUCCEEDED(hr) && FAILED(h))
            hr = h;
    };
    if (m_pInputPad != nullptr && m_pInputPad->GetInputPin(0)->IsConnected())
        first(m_pGraph->DeferDisconnect(m_pInputPad->GetInputPin(0)));
    for (OutputPad& pad : m_outputPads)
    {
        if (pad.pPad == nullptr)
            return E_UNEXPECTED;
        if (pad.pPad->GetOutputPin(0)->IsConnected())
            first(m_pGraph->DeferDisconnect(pad.pPad->GetOutputPin(0)));
    }
    if (m_pFilter != nullptr)
        first(m_pGraph->RetireFilter(m_pFilter));
    if (m_pInputPad != nullptr)
        first(m_pGraph->RetireFilter(m_pInputPad));
    for (OutputPad& pad : m_outputPads)
        first(m_pGraph->RetireFilter(pad.pPad));
    return hr;
}

HRESULT CSynthWrap::GetChannelBank(int nChannel, LONG* plBank)
{
    if (plBank == nullptr)
        return E_POINTER;
    if (nChannel < 0 || nChannel > 15)
        return E_INVALIDARG;
    *plBank = m_alBank[nChannel].load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT CSynthWrap::SetChannelBank(int nChannel, LONG lBank)
{
    // Banks are 14-bit MIDI numbers, up to 127 * 128 + 127 = 16383; -1 clears the choice.
    if (nChannel < 0 || nChannel > 15 || lBank < -1 || lBank > 16383)
        return E_INVALIDARG;
    m_alBank[nChannel].store(lBank, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CSynthWrap::GetChannelPatch(int nChannel, LONG* plPatch)
{
    if (plPatch == nullptr)
        return E_POINTER;
    if (nChannel < 0 || nChannel > 15)
        return E_INVALIDARG;
    *plPatch = m_alPatch[nChannel].load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT CSynthWrap::SetChannelPatch(int nChannel, LONG lPatch)
{
    // A patch above 127 would not survive the one-byte field it is saved in.
    if (nChannel < 0 || nChannel > 15 || lPatch < -1 || lPatch > 127)
        return E_INVALIDARG;
    m_alPatch[nChannel].store(lPatch, std::memory_order_relaxed);
    return S_OK;
}

// Gives display texts such as "0-" and "5 ---" for patch 5 with no names known, or "5-Piano" when
// the list names it. S_FALSE, for no patch or no soft synth, leaves both texts untouched. Either
// pointer may be null, but not both.
HRESULT CSynthWrap::FormatChannelPatch(int nChannel, CString* pBankText, CString* pPatchText)
{
    if (nChannel < 0 || nChannel > 15 || (pBankText == nullptr && pPatchText == nullptr))
        return E_INVALIDARG;
    const LONG lPatch = m_alPatch[nChannel].load();
    const LONG lBank = m_alBank[nChannel].load();
    if (lPatch == -1 || m_pSoftSynth == nullptr)
        return S_FALSE;
    INivoInstrument* pInstrument = nullptr;
    INivoSoftSynth2* pSynth2 = nullptr;
    if (SUCCEEDED(m_pSoftSynth->QueryInterface(IID_INivoSoftSynth2, reinterpret_cast<void**>(&pSynth2))) && pSynth2 != nullptr)
    {
        HRESULT hr = pSynth2->GetInstrument(nChannel, &pInstrument);
        pSynth2->Release();
        if (FAILED(hr))
            return hr;
    }
    INivoNameList* pList = nullptr;
    // An instrument assigned to the channel supplies the names; without one the synth's own list
    // is asked.
    if (pInstrument != nullptr)
    {
        pInstrument->GetPatchNames(lBank, &pList);
        pInstrument->Release();
    }
    else
        m_pSoftSynth->GetPatchNames(lBank, &pList);
    char szBank[256] = {};
    char szPatch[256] = {};
    if (pList != nullptr)
    {
        pList->GetTitle(szBank, 256);
        pList->GetName(lPatch, szPatch, 256);
        pList->Release();
    }
    // The lists give ANSI text. All buffers start zeroed, so without a list the names are simply
    // empty.
    WCHAR wszBank[256] = {};
    WCHAR wszPatch[256] = {};
    MultiByteToWideChar(CP_ACP, 0, szBank, -1, wszBank, 256);
    MultiByteToWideChar(CP_ACP, 0, szPatch, -1, wszPatch, 256);
    if (pBankText != nullptr)
        pBankText->Format(u"%u-%s", static_cast<unsigned int>(lBank < 0 ? 0 : lBank), wszBank);
    if (pPatchText != nullptr)
    {
        if (wszPatch[0] != 0)
            pPatchText->Format(u"%d-%s", static_cast<int>(lPatch), wszPatch);
        else
            pPatchText->Format(u"%d %s", static_cast<int>(lPatch), u"---");
    }
    return S_OK;
}

// Loads and saves through the same code, the archive's direction deciding. The order is the file
// format and must stay: the base's data, then 16 banks as LONGs, then 16 patches of one byte each.
// Tag version 1 holds the user value alone.
HRESULT CSynthWrap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    {
        if (pArchive->IsSaving() && m_pFilter != nullptr)
        {
            // A ReWire device notes whether its panel runs, so that loading launches it again.
            ITethraDevice* pDevice = nullptr;
            if (SUCCEEDED(m_pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))) && pDevice != nullptr)
            {
                // Compared with S_OK because S_FALSE is a success code too and must count as not
                // launched.
                pDevice->SetPanelLaunchPending(pDevice->IsPanelAppLaunched() == S_OK ? TRUE : FALSE);
                pDevice->Release();
            }
        }
        HRESULT hr = CFilterWrap::PersistData(0, pArchive);
        if (FAILED(hr))
            return hr;
        for (int i = 0; i < 16; ++i)
        {
            LONG lBank = m_alBank[i].load();
            hr = pArchive->Serialize(lBank);
            if (FAILED(hr))
                return hr;
            if (!pArchive->IsSaving())
                m_alBank[i].store((lBank >= -1 && lBank <= 16383) ? lBank : -1);
        }
        for (int i = 0; i < 16; ++i)
        {
            // -1 survives as the byte 0xFF, which reads back as -1.
            signed char c = static_cast<signed char>(m_alPatch[i].load());
            hr = pArchive->Serialize(c);
            if (FAILED(hr))
                return hr;
            if (!pArchive->IsSaving())
                m_alPatch[i].store(c >= -1 ? c : -1);
        }
        return S_OK;
    }
    case 1:
        return PersistUserValue(pArchive);
    default:
        return E_FAIL;
    }
}

HRESULT CSynthWrap::ShowPropertyPage(LPCWSTR pszTitle)
{
    // A track shows its instrument's own window whether or not the synth is listed as hosted.
    return ShowPlugInPropertyPage(pszTitle, this, TRUE, TRUE);
}
