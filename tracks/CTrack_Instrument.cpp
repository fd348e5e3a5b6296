// A track's instrument and outputs: the two undo-aware vectors, replacing the instrument as one
// command, and wiring instrument, outputs and the track's audio source into the engine's graph.
#include "CTrack.h"

#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMRUManager.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CUndoCheckIsRewirePanelAppOpen.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoSetPtrStep.h"
#include "CoreShellHooks.h"
#include "DShow.h"
#include "IAudioTapHost.h"
#include "IAudioTransport.h"
#include "INivoChain.h"
#include "INivoSoftSynth.h"
#include "ISynthWrap.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "MedParam.h"
#include "ResStrings.h"
#include "TrackMeterHooks.h"
#include "UndoRecord.h"

#include <algorithm>

namespace
{
    // Looked up from the transport on each call, not cached. Callers in this file test the result
    // for null, since the transport may have no graph at that moment.
    CDxFilterGraph* EngineGraph()
    {
        return GetAudioTransport()->GetFilterGraph();
    }

    // "%s failed to connect" with the instrument's name, into the engine's error list.
    void ReportFailedConnection(ISynthWrap* pSynth)
    {
        // A null instrument is allowed and gives an empty name. The cast hands Format's %s a raw
        // wide-string pointer, which a variadic call needs.
        CString text;
        text.Format(LoadResText(16742, u"%s failed to connect"),
                    pSynth ? static_cast<LPCWSTR>(pSynth->GetDisplayName()) : u"");
        GetAudioTransport()->AddErrorText(text);
        if (pSynth)
            pSynth->SetConnectedMark(FALSE);
    }
}

// ---------------------------------------------------------------------------------------------
// The vectors

HRESULT CSynthVect::Insert(const int& nIndex, ISynthWrap* const& pSynth)
{
    // Lock order in these vector methods: the document's graph section first, for the whole
    // change, then the track's vector section, only while the elements move. Taking them the other
    // way round elsewhere could deadlock.
    CCritSecLock graph(m_pTrack->GetDocumentGraphSection());
    {
        CCritSecLock lock(m_pTrack->GetVectorSection());
        HRESULT hr = CUndoVector<ISynthWrap*>::Insert(nIndex, pSynth);
        if (FAILED(hr))
            return hr;
    }
    m_pTrack->OnOutputStateChanged();
    // Attaching comes after the insert because AttachInstrument finds the instrument by its index.
    // If it fails, the pointer stays in the vector, the track is still marked and notified, and
    // the caller gets the attach error.
    HRESULT hr = m_pTrack->AttachInstrument(nIndex);
    m_pTrack->MarkForReconnection();
    m_pTrack->OnInstrumentChanged();
    return hr;
}

HRESULT CSynthVect::Set(const int& nIndex, ISynthWrap* const& pSynth)
{
    CCritSecLock graph(m_pTrack->GetDocumentGraphSection());
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    // The old instrument is detached while the vector still holds its pointer; after the base Set
    // the slot gives the new one.
    HRESULT hr = m_pTrack->DetachInstrument((*this)[static_cast<size_t>(nIndex)]);
    {
        CCritSecLock lock(m_pTrack->GetVectorSection());
        CUndoVector<ISynthWrap*>::Set(nIndex, pSynth);
    }
    m_pTrack->OnOutputStateChanged();
    HRESULT hrAttach = m_pTrack->AttachInstrument(nIndex);
    m_pTrack->MarkForReconnection();
    m_pTrack->OnInstrumentChanged();
    // An attach failure takes precedence over a detach failure. E_UNEXPECTED from the detach is
    // ignored, because DetachInstrument returns it when there is no graph or the slot was null,
    // and the replacement is still valid then. An S_FALSE from the attach becomes S_OK.
    return FAILED(hrAttach) ? hrAttach : (FAILED(hr) && hr != E_UNEXPECTED ? hr : S_OK);
}

HRESULT CSynthVect::Remove(const int& nIndex)
{
    CCritSecLock graph(m_pTrack->GetDocumentGraphSection());
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    // Detached before the removal, while the index still leads to this instrument. The result is
    // not used, so a missing graph does not stop the removal.
    m_pTrack->DetachInstrument((*this)[static_cast<size_t>(nIndex)]);
    {
        CCritSecLock lock(m_pTrack->GetVectorSection());
        HRESULT hr = CUndoVector<ISynthWrap*>::Remove(nIndex);
        if (FAILED(hr))
            return hr;
    }
    m_pTrack->OnOutputStateChanged();
    m_pTrack->MarkForReconnection();
    m_pTrack->OnInstrumentChanged();
    return S_OK;
}

HRESULT COutputVect::Insert(const int& nIndex, IOutputBranch* const& pBranch)
{
    CCritSecLock graph(m_pTrack->GetDocumentGraphSection());
    {
        CCritSecLock lock(m_pTrack->GetVectorSection());
        HRESULT hr = CUndoVector<IOutputBranch*>::Insert(nIndex, pBranch);
        if (FAILED(hr))
            return hr;
    }
    // The null second argument means that no branch left, so only the new one is attached.
    HRESULT hr = m_pTrack->OnOutputVectorChanged(pBranch, nullptr);
    CMidiDoc* pDocument = m_pTrack->GetDocument();
    // The pointer is checked with IsLiveDocument before the document is called; a track with no
    // live document counts as success. Of two failures, the one from the vector change is
    // returned.
    HRESULT hrHook = (pDocument && CMidiDoc::IsLiveDocument(pDocument)) ? pDocument->OnTrackMapChanged(m_pTrack) : S_OK;
    return FAILED(hr) ? hr : (FAILED(hrHook) ? hrHook : S_OK);
}

HRESULT COutputVect::Set(const int& nIndex, IOutputBranch* const& pBranch)
{
    CCritSecLock graph(m_pTrack->GetDocumentGraphSection());
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    CMidiDoc* pDocument = m_pTrack->GetDocument();
    // The document is told before the swap here, so its hook still sees the old branch in the
    // vector. In Insert the hook runs after the new branch is in.
    if (pDocument && CMidiDoc::IsLiveDocument(pDocument))
        pDocument->OnTrackMapChanged(m_pTrack);
    IOutputBranch* pOld = (*this)[static_cast<size_t>(nIndex)];
    {
        CCritSecLock lock(m_pTrack->GetVectorSection());
        CUndoVector<IOutputBranch*>::Set(nIndex, pBranch);
    }
    // The old branch has already left the vector when OnOutputVectorChanged detaches it and
    // attaches its replacement.
    return m_pTrack->OnOutputVectorChanged(pBranch, pOld);
}

HRESULT COutputVect::Remove(const int& nIndex)
{
    CCritSecLock graph(m_pTrack->GetDocumentGraphSection());
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    IOutputBranch* pOld = (*this)[static_cast<size_t>(nIndex)];
    // Remove detaches the branch itself, before it leaves the vector, and so passes null for both
    // branches at the end. That last call then only refreshes the track's state, parameters and
    // graph marks.
    if (pOld)
        pOld->Detach();
    CMidiDoc* pDocument = m_pTrack->GetDocument();
    if (pDocument && CMidiDoc::IsLiveDocument(pDocument))
        pDocument->OnTrackMapChanged(m_pTrack);
    {
        CCritSecLock lock(m_pTrack->GetVectorSection());
        HRESULT hr = CUndoVector<IOutputBranch*>::Remove(nIndex);
        if (FAILED(hr))
            return hr;
    }
    return m_pTrack->OnOutputVectorChanged(nullptr, nullptr);
}

// Common tail of each output vector change. Either branch may be null. A failed attach does not
// stop the rest: selection, parameters and graph marks are brought up to date first, and the error
// is returned at the end.
HRESULT CTrack::OnOutputVectorChanged(IOutputBranch* pEntered, IOutputBranch* pLeft)
{
    if (pLeft)
        pLeft->Detach();
    HRESULT hr = S_OK;
    // Without a live document the branch is left unattached; OnAddedToDocument attaches the
    // track's branches when it joins one.
    if (pEntered && m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
        hr = pEntered->Attach();
    OnOutputStateChanged();
    // The selected output is set again (it may now be out of range).
    SetSelectedOutput(GetSelectedOutput());
    // Layers register no output parameters of their own. For other tracks the values are reapplied
    // only once registration has succeeded.
    if (!IsLayer() && !m_outputs.empty())
    {
        HRESULT hrParams = RegisterOutputParams();
        if (SUCCEEDED(hrParams))
            ReapplyOutputParams();
        // Keeps an earlier attach error rather than replacing it with the registration error.
        if (SUCCEEDED(hr) && FAILED(hrParams))
            hr = hrParams;
    }
    InvalidateGraph();
    return FAILED(hr) ? hr : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Queries

ISynthWrap* CTrack::GetSynthAt(int nIndex)
{
    // The range check and the read share one lock, so the vector cannot shrink between them. An
    // index out of range gives null.
    CCritSecLock lock(&m_csVectors);
    return (nIndex >= 0 && nIndex < static_cast<int>(m_synths.size())) ? m_synths[nIndex] : nullptr;
}

IBaseFilter* CTrack::GetSynthPlugIn(int nIndex)
{
    ISynthWrap* pSynth = GetSynth(nIndex);
    return pSynth ? pSynth->GetFilter() : nullptr;
}

IPin* CTrack::GetSynthInputPad()
{
    ISynthWrap* pSynth = GetSynth(0);
    return pSynth ? pSynth->GetInputPin() : nullptr;
}

IAudioTapHost* CTrack::GetSynthTapHost()
{
    ISynthWrap* pSynth = GetSynth(0);
    return pSynth ? pSynth->GetInputPadTap() : nullptr;
}

int CTrack::IndexOfOutputBranch(IOutputBranch* pBranch)
{
    // Returns -1 for a branch that is not in this track. The position matters beyond the vector:
    // branch i is fed by output i of the first instrument.
    CCritSecLock lock(&m_csVectors);
    auto it = std::find(m_outputs.begin(), m_outputs.end(), pBranch);
    return it == m_outputs.end() ? -1 : static_cast<int>(it - m_outputs.begin());
}

HRESULT CTrack::ReleaseSynthOutput(IOutputBranch* pBranch)
{
    if (IsLayer())
        return E_UNEXPECTED;
    const int nIndex = IndexOfOutputBranch(pBranch);
    ISynthWrap* pSynth = GetSynthAt(0);
    // A track can have more branches than its instrument has outputs. With 2 instrument outputs,
    // the branch at index 2 has nothing to release and gives E_UNEXPECTED.
    if (nIndex < 0 || !pSynth || nIndex >= pSynth->GetOutputCount())
        return E_UNEXPECTED;
    return pSynth->ReleaseOutput(nIndex);
}

void CTrack::RefreshMasterState()
{
    // Called when the track joins or leaves a document, because either can make the master's
    // cached layer inputs and solo state stale.
    CTrack* pMaster = GetMasterTrack();
    if (pMaster)
    {
        pMaster->InvalidateLayerInputCache();
        pMaster->InvalidateSoloCache();
    }
}

BOOL CTrack::IsInstrumentInputConnected()
{
    // A layer answers TRUE without looking at a pin, so callers that act on a real connection must
    // test IsLayer first, as ReleaseAudioSource does.
    if (IsLayer())
        return TRUE;
    return IsPinConnected(GetSynthInputPad());
}

BOOL CTrack::IsAnyOutputDisabled()
{
    // The outputs are those of the root track, so a layer gives its root's answer. The lock taken
    // is the root's as well, since it is the root's vector that is read.
    CTrack* pRoot = GetRootTrack();
    if (!pRoot)
        return FALSE;
    CCritSecLock lock(&pRoot->m_csVectors);
    return std::any_of(pRoot->m_outputs.begin(), pRoot->m_outputs.end(),
                       [](IOutputBranch* p) { return p->IsOutputDisabled(); });
}

HRESULT CTrack::SetAllOutputsDisabled(BOOL bDisabled)
{
    CTrack* pRoot = GetRootTrack();
    if (!pRoot)
        return E_UNEXPECTED;
    // The loop walks a copy, so a change to the root's vector during SetBypass cannot invalidate
    // the iteration.
    std::vector<IOutputBranch*> outputs(pRoot->m_outputs.begin(), pRoot->m_outputs.end());
    HRESULT hr = S_OK;
    for (IOutputBranch* pBranch : outputs)
    {
        // Both sides are reduced to TRUE or FALSE, as a BOOL may hold another nonzero value.
        // Branches already in the wanted state are skipped, and one failure does not stop the
        // others; the first error is returned.
        if ((pBranch->IsOutputDisabled() ? TRUE : FALSE) != (bDisabled ? TRUE : FALSE))
        {
            HRESULT hrBranch = pBranch->SetBypass(bDisabled);
            if (FAILED(hrBranch) && SUCCEEDED(hr))
                hr = hrBranch;
        }
    }
    return hr;
}

BOOL CTrack::IsInstrumentBypassed(int nIndex)
{
    IOutputBranch* pBranch = GetOutputBranch(nIndex);
    return (pBranch && pBranch->IsOutputDisabled()) ? TRUE : FALSE;
}

HRESULT CTrack::BypassInstrument(int nIndex, BOOL bOff)
{
    IOutputBranch* pBranch = GetOutputBranch(nIndex);
    if (!pBranch)
        return E_INVALIDARG;
    // S_FALSE tells the caller that the output was already in that state and nothing was done.
    if ((pBranch->IsOutputDisabled() ? TRUE : FALSE) == (bOff ? TRUE : FALSE))
        return S_FALSE;
    return pBranch->SetBypass(bOff ? TRUE : FALSE);
}

BOOL CTrack::IsSendEnabled(int nOutput, int nSend)
{
    IOutputBranch* pBranch = GetOutputBranch(nOutput);
    return pBranch ? pBranch->IsSendEnabled(nSend) : FALSE;
}

HRESULT CTrack::SetSendEnabled(int nOutput, int nSend, BOOL bOn)
{
    IOutputBranch* pBranch = GetOutputBranch(nOutput);
    // A missing branch and an unconnected one both give S_FALSE, which passes a SUCCEEDED test
    // although the send was not changed.
    if (!pBranch || !pBranch->IsConnected())
        return S_FALSE;
    return pBranch->SetSendEnabled(nSend, bOn);
}

HRESULT CTrack::RefreshSends(int nSend)
{
    for (int i = 0; i < GetOutputCount(); ++i)
    {
        IOutputBranch* pBranch = GetOutputBranch(i);
        // Only outputs that use this send are invalidated; the others keep their graph as it is.
        if (pBranch && pBranch->IsSendEnabled(nSend))
            pBranch->InvalidateAll();
    }
    return S_OK;
}

BOOL CTrack::HasUnsavedPlugInState()
{
    for (int i = 0; i < GetOutputCount(); ++i)
    {
        IOutputBranch* pBranch = GetOutputBranch(i);
        IFxChain* pChain = pBranch ? pBranch->GetEffectChain() : nullptr;
        // One effect chain that is not clean settles the answer, and the instrument is asked only
        // if no chain did.
        if (pChain && pChain->IsClean() == 0)
            return TRUE;
    }
    ISynthWrap* pSynth = GetSynth(0);
    // IsDirty follows the COM convention: S_OK means changed, S_FALSE means unchanged. Comparing
    // with S_OK also makes an error count as unchanged, where SUCCEEDED would take S_FALSE for a
    // change.
    return (pSynth && pSynth->IsDirty() == S_OK) ? TRUE : FALSE;
}

HRESULT CTrack::ShowInstrumentProperties(int nIndex)
{
    ISynthWrap* pSynth = GetSynth(nIndex);
    // The 1 equals S_FALSE, a success code, so FAILED does not catch the case of no instrument at
    // this index.
    if (!pSynth)
        return 1;
    // "<track> : <first instrument>", a nameless track by its position.
    CString title = GetName();
    // The index counts from zero and the title from one: a nameless track at index 4 is shown as
    // "Track ID 5".
    if (title.IsEmpty())
        title.Format(LoadResText(16423, u"Track ID %d"), GetMasterIndex() + 1);
    title += u" : ";
    if (ISynthWrap* pFirst = GetSynth(0))
        title += pFirst->GetName();
    return pSynth->ShowPropertyPage(title);
}

// ---------------------------------------------------------------------------------------------
// Attaching, detaching and wiring

void CTrack::MarkForReconnection()
{
    // This flag is what makes ConnectOutputs do any work; it is cleared there once the outputs are
    // wired. Layers do not set it.
    if (!IsLayer())
        m_bReconnectNeeded = TRUE;
    if (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
        m_pDocument->InvalidateTopology();
}

HRESULT CTrack::AttachInstrument(int nIndex)
{
    ISynthWrap* pSynth = GetSynthAt(nIndex);
    if (nIndex < 0 || nIndex >= GetSynthCount())
        return E_INVALIDARG;
    if (!pSynth)
        return E_UNEXPECTED;
    // A slave track entry gets no filter and no parameters here, and still counts as attached.
    if (IsEqualGUID(pSynth->GetClassId(), CLSID_SlaveTrack))
        return S_OK;
    IAudioTransport* pTransport = GetAudioTransport();
    // The filter is built only if the wrapper has none and the engine has a graph. The wrapper is
    // given its graph and host site before Recreate, and a filter that already exists goes
    // straight on to the parameters.
    if (!pSynth->GetFilter() && pTransport->GetFilterGraph())
    {
        pSynth->AttachGraph(pTransport->GetFilterGraph(), pTransport->GetNivoHostSite());
        HRESULT hr = pSynth->Recreate(pTransport->GetPluginBufferFrames());
        if (FAILED(hr))
            return hr;
    }
    IBaseFilter* pFilter = pSynth->GetFilter();
    // Having no filter yet is not an error: without a graph the instrument can still be put in the
    // track, and ConnectInstrument builds the filter later.
    if (!pFilter)
        return S_FALSE;
    CTrack* pMaster = GetMasterTrack();
    if (pMaster)
    {
        // The master track keeps the parameters under class id plus instance id, so two
        // instruments of the same class stay apart. DetachInstrument removes them with the same
        // pair.
        HRESULT hr = pMaster->ReadPlugInParams(pSynth->GetClassId(), pSynth->GetInstanceId(), pFilter);
        if (FAILED(hr))
            return hr;
        IMediaParamsSetUICallback* pSetCallback = nullptr;
        // The callback interface is optional. An instrument without it is attached all the same,
        // with its parameters read but no parameter source added.
        if (SUCCEEDED(pFilter->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pSetCallback))) &&
            pSetCallback)
        {
            IMediaParamsUICallback* pCallback = nullptr;
            hr = pMaster->AddParamSource(pSynth->GetClassId(), pSynth->GetInstanceId(), &pCallback);
            if (SUCCEEDED(hr) && pCallback)
            {
                hr = pSetCallback->SetUICallback(pCallback);
                // This reference is dropped whether or not SetUICallback succeeded; by COM rules
                // the instrument holds its own if it keeps the callback.
                pCallback->Release();
            }
            pSetCallback->Release();
            // Tested only after the release, so the error path leaks no interface reference.
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Undoes AttachInstrument. The callback is cleared first, then the source and its parameters leave
// the master, and only then is the instrument shut down and its filter given up.
HRESULT CTrack::DetachInstrument(ISynthWrap* pSynth)
{
    CDxFilterGraph* pGraph = EngineGraph();
    if (!pGraph || !pSynth)
        return E_UNEXPECTED;
    IBaseFilter* pFilter = pSynth->GetFilter();
    CTrack* pMaster = GetMasterTrack();
    if (pFilter)
    {
        IMediaParamsSetUICallback* pSetCallback = nullptr;
        if (SUCCEEDED(pFilter->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pSetCallback))) &&
            pSetCallback)
        {
            pSetCallback->SetUICallback(nullptr);
            pSetCallback->Release();
            if (pMaster)
                pMaster->RemoveParamSource(pSynth->GetClassId(), pSynth->GetInstanceId());
        }
    }
    // Outside the filter test on purpose of the key: parameters are held by class and instance id,
    // so they are removed even if the filter is already gone.
    if (pMaster)
        pMaster->RemoveSourceParams(pSynth->GetClassId(), pSynth->GetInstanceId());
    pSynth->Shutdown();
    // Its filters go to the graph's deferred lists; its state stays in the wrapper.
    if (pFilter)
        pSynth->ReleaseToGraph();
    pSynth->Unload(TRUE);
    pSynth->SetConnectedMark(FALSE);
    return S_OK;
}

// Does what MarkForReconnection does and also invalidates the chain of each output. Without a live
// document it still marks the track and returns S_OK.
HRESULT CTrack::InvalidateGraph()
{
    if (!IsLayer())
        m_bReconnectNeeded = TRUE;
    HRESULT hr = (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument)) ? m_pDocument->InvalidateTopology() : S_FALSE;
    for (IOutputBranch* pBranch : m_outputs)
        pBranch->InvalidateChain();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTrack::ConnectInstrument()
{
    CDxFilterGraph* pGraph = EngineGraph();
    // May run once per connection: a second call fails until DisconnectInstrument clears the flag.
    // It only builds filters; the pins are joined later by ConnectOutputs.
    if (m_bGraphConnected || !pGraph)
        return E_UNEXPECTED;
    IAudioTransport* pTransport = GetAudioTransport();
    std::vector<ISynthWrap*> synths(m_synths.begin(), m_synths.end());
    for (ISynthWrap* pSynth : synths)
    {
        // Wrappers that already have a filter are skipped, as are the two track classes that get
        // none here. After a failure part-way the connected flag is still unset, so a repeated
        // call resumes with those still lacking a filter.
        if (pSynth->GetFilter() || IsEqualGUID(pSynth->GetClassId(), CLSID_SlaveTrack) ||
            IsEqualGUID(pSynth->GetClassId(), CLSID_SynthlessTrack))
            continue;
        pSynth->AttachGraph(pGraph, pTransport->GetNivoHostSite());
        HRESULT hr = pSynth->Recreate(pTransport->GetPluginBufferFrames());
        if (FAILED(hr))
            return hr;
    }
    // Sets the reconnect flag, without which the next ConnectOutputs would return at once and
    // leave the new filters unwired.
    InvalidateGraph();
    m_bGraphConnected = TRUE;
    return S_OK;
}

HRESULT CTrack::DisconnectInstrument()
{
    if (!EngineGraph())
        return E_UNEXPECTED;
    std::vector<ISynthWrap*> synths(m_synths.begin(), m_synths.end());
    for (ISynthWrap* pSynth : synths)
    {
        // A wrapper without a filter has nothing to hand to the graph but is still unloaded and
        // marked as not connected.
        if (pSynth->GetFilter())
            pSynth->ReleaseToGraph();
        pSynth->Unload(TRUE);
        pSynth->SetConnectedMark(FALSE);
    }
    MarkForReconnection();
    m_bGraphConnected = FALSE;
    return S_OK;
}

HRESULT CTrack::ConnectOutputs()
{
    if (!m_bReconnectNeeded)
        return S_OK;
    CDxFilterGraph* pGraph = EngineGraph();
    if (!m_bGraphConnected || !pGraph)
        return E_UNEXPECTED;
    ISynthWrap* pSynth = GetSynthAt(0);
    if (pSynth && pSynth->GetFilter())
    {
        // Pairs output i with branch i as far as both exist. With 4 instrument outputs and 2
        // branches, only 0 and 1 are wired.
        const int nCount = std::min(pSynth->GetOutputCount(), GetOwnOutputCount());
        for (int i = 0; i < nCount; ++i)
        {
            IOutputBranch* pBranch = m_outputs[static_cast<size_t>(i)];
            IPin* pSynthOut = pSynth->GetOutputPin(i);
            // Pins already connected are passed over, so the loop can run again on a partly wired
            // instrument. Disabled branches stay unwired.
            if (pBranch->IsOutputDisabled() || !pSynthOut || IsPinConnected(pSynthOut))
                continue;
            HRESULT hr = pSynth->ActivateOutput(i);
            // The output is activated before it is connected, and its pin is then asked for afresh
            // instead of reusing the pointer read above.
            if (SUCCEEDED(hr))
                hr = pGraph->ConnectPins(pSynth->GetOutputPin(i), pBranch->GetChainInputPin());
            if (FAILED(hr))
            {
                ReportFailedConnection(pSynth);
                // Returning here leaves the reconnect flag set, so the next call tries again and
                // skips the outputs that did connect.
                return hr;
            }
        }
        pSynth->LaunchPendingRewirePanel();
        pSynth->SetConnectedMark(TRUE);
    }
    // Also reached when there is no instrument or no filter: nothing is left to wire until
    // something marks the track again.
    m_bReconnectNeeded = FALSE;
    return S_OK;
}

HRESULT CTrack::ConnectAudioSource()
{
    if (IsLayer())
        return S_OK;
    ISynthWrap* pSynth = GetSynthAt(0);
    IPin* pPad = pSynth ? pSynth->GetInputPin() : nullptr;
    CDxFilterGraph* pGraph = EngineGraph();
    // S_FALSE means there is nothing to feed, for instance an instrument without an input pin;
    // this is not reported as a failed connection.
    if (!pPad || !pGraph || !m_pDocument)
        return S_FALSE;
    if (IsPinConnected(pPad))
        return S_OK;
    CDxSource* pSource = m_pDocument->AcquireSourceFilter();
    if (!pSource)
    {
        ReportFailedConnection(pSynth);
        return E_FAIL;
    }
    // The source is tied to this track before its pin is connected. If the connection fails, the
    // null player below unties it again.
    m_pDocument->AttachSourcePlayer(pSource, this);
    HRESULT hr = pGraph->ConnectPins(GetOutputPin(pSource, 0), pPad);
    if (FAILED(hr))
    {
        m_pDocument->AttachSourcePlayer(pSource, nullptr);
        ReportFailedConnection(pSynth);
    }
    return hr;
}

HRESULT CTrack::ReleaseAudioSource()
{
    if (IsLayer() || !IsInstrumentInputConnected())
        return S_FALSE;
    CDxFilterGraph* pGraph = EngineGraph();
    ISynthWrap* pSynth = GetSynthAt(0);
    // The disconnect is queued with the graph instead of being made here. For a Rewire device its
    // filter is passed along too; other instruments pass null.
    if (pGraph && pSynth)
        pGraph->DeferDisconnect(pSynth->GetInputPin(), pSynth->IsRewireDevice() ? pSynth->GetFilter() : nullptr);
    if (m_pDocument)
    {
        if (CDxSource* pSource = m_pDocument->FindSourceFilter(this))
            m_pDocument->AttachSourcePlayer(pSource, nullptr);
    }
    return S_OK;
}

HRESULT CTrack::OnOutputsChanged()
{
    OnOutputStateChanged();
    // A bypassed track gives up its audio source, while its instrument keeps its filter.
    if (IsBypassed())
        ReleaseAudioSource();
    if (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
    {
        m_pDocument->InvalidateSoloCache();
        m_pDocument->InvalidateTrackSoloCache();
    }
    return S_OK;
}

HRESULT CTrack::OnEngineRestart()
{
    // The meter measures the graph's new format against the engine's clock. A meter that cannot
    // take it (no memory for its history) meters nothing; the engine goes on.
    if (m_pMeterServer)
        GetTrackMeterHooks().pfnSetFormatAndClock(m_pMeterServer);
    // A track without an instrument (one that only sends MIDI) has nothing to reset, but its
    // outputs still link to the buses' new mixers: it must not end the document's rebuild.
    ISynthWrap* pSynth = GetSynthAt(0);
    // S_FALSE is a success code, so a track without a filter passes the test below and still
    // resets its outputs. It is also what the method then returns.
    HRESULT hr = (pSynth && pSynth->GetFilter()) ? pSynth->Restart() : S_FALSE;
    if (FAILED(hr))
        return hr;
    // Each output's gain/pan and sends back into the graph and linked again.
    for (IOutputBranch* pBranch : m_outputs)
    {
        HRESULT hrBranch = pBranch->ResetGraph();
        if (FAILED(hrBranch))
            return hrBranch;
    }
    return hr;
}

HRESULT CTrack::RegisterWithGraph()
{
    if (IsLayer())
    {
        CTrack* pRoot = GetRootTrack();
        // A layer leaves registration to its root. The comparison with this stops endless
        // recursion if a layer is reported as its own root.
        return (pRoot && pRoot != this) ? pRoot->RegisterWithGraph() : E_UNEXPECTED;
    }
    if (!EngineGraph())
        return E_UNEXPECTED;
    // ConnectInstrument treats a second connection as an error; testing first turns it into a
    // harmless S_FALSE.
    if (m_bGraphConnected)
        return S_FALSE;
    return ConnectInstrument();
}

HRESULT CTrack::ReleaseEngineResources()
{
    if (m_pNivoChain)
        m_pNivoChain->DetachFromEngine();
    std::vector<ISynthWrap*> synths(m_synths.begin(), m_synths.end());
    for (ISynthWrap* pSynth : synths)
        pSynth->DetachFromEngine();
    return S_OK;
}

void CTrack::DetachFromEngine()
{
    ReleaseEngineResources();
}

HRESULT CTrack::OnAddedToDocument()
{
    HRESULT hr = S_OK;
    // Without a graph the track still attaches its outputs and registers parameters. Its filters
    // can be built later through RegisterWithGraph.
    const BOOL bGraph = EngineGraph() != nullptr;
    if (bGraph && !IsLayer())
    {
        // Must find the track unconnected, since ConnectInstrument fails otherwise, and that
        // failure ends this method before any output is attached.
        hr = ConnectInstrument();
        if (FAILED(hr))
            return hr;
    }
    for (IOutputBranch* pBranch : m_outputs)
        pBranch->Attach();
    if (bGraph && !IsLayer())
    {
        // The outputs connect at the next topology rebuild; a failure is reported there.
        InvalidateGraph();
    }
    if (!IsLayer())
    {
        hr = RegisterOutputParams();
        if (SUCCEEDED(hr))
            hr = RegisterArpeggiatorParams();
        if (FAILED(hr))
            return hr;
        // Runs only after both registrations succeeded, because the values are applied to
        // parameters that must already be registered.
        ReapplyOutputParams();
    }
    RefreshMasterState();
    return S_OK;
}

HRESULT CTrack::OnRemovedFromDocument()
{
    for (IOutputBranch* pBranch : m_outputs)
        pBranch->Detach();
    // Comes before DisconnectInstrument, because it needs the instrument's input pin to see
    // whether a source is connected and to queue the disconnect.
    ReleaseAudioSource();
    RefreshMasterState();
    if (EngineGraph() && !IsLayer() && m_bGraphConnected)
        DisconnectInstrument();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Replacing the instrument

BOOL CTrack::CanReplaceInstrument()
{
    // Runs the check as a temporary step that is not recorded. SetInstrument records the same kind
    // of step in its command, so undo and redo can meet it too.
    return SUCCEEDED(CUndoCheckIsRewirePanelAppOpen(this).Do()) ? TRUE : FALSE;
}

HRESULT CTrack::SetInstrument(REFCLSID clsid, LPCWSTR pszName)
{
    if (IsEqualGUID(clsid, GUID_NULL) || !pszName)
        return E_INVALIDARG;
    // The 1 equals S_FALSE: the refusal passes a SUCCEEDED test, so a caller that must know
    // whether the instrument changed has to compare with S_OK.
    if (!CanReplaceInstrument())
        return 1;
    CString label;
    label.Format(LoadResText(16426, u"Set Track %d Instrument to %s"), m_nMasterIndex + 1, pszName);
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, m_pDocument, label, 0x2030, 1, 1);
    if (FAILED(hr) || !pCommand)
        return E_FAIL;
    ISynthWrap* pNew = nullptr;
    bool bStandIn = false;
    try
    {
        // The check is recorded here and again after the replacement, so it is the outermost step
        // from either end of the command.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoCheckIsRewirePanelAppOpen(this));
        hr = CreateSynthWrap(clsid, pszName, &pNew);
        if (FAILED(hr))
            throw static_cast<long>(hr);
        // The null synth standing in for an instrument that cannot be made replaces nothing:
        // the track keeps the instrument it has, and the caller tells the user.
        bStandIn = hr == S_FALSE && !IsEqualGUID(clsid, CLSID_NullSynth);
        // S_FALSE is thrown only to leave the block. As it is a success code, the cleanup below
        // has to test bStandIn as well as FAILED.
        if (bStandIn)
            throw static_cast<long>(S_FALSE);
        hr = ApplyInstrument(pNew, pCommand);
        // Looked at before the result, because ApplyInstrument can fail after its set step took
        // the instrument. Destroying pNew then would delete it a second time, once here and once
        // by its owner.
        if (m_bNewInstrumentTaken)
            pNew = nullptr; // the set step owns it (or the synth vector does)
        if (FAILED(hr))
            throw static_cast<long>(hr);
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoCheckIsRewirePanelAppOpen(this));
    }
    catch (long lError)
    {
        hr = static_cast<HRESULT>(lError);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    if (FAILED(hr) || bStandIn)
    {
        pCommand->CancelAndDelete();
        if (pNew)
            pNew->Destroy();
        return hr;
    }
    // Still set after success only if ApplyInstrument did not take it, so this method remains the
    // owner and must destroy it.
    if (pNew)
        pNew->Destroy(); // a track without instrument keeps none
    CCommandHistory* pHistory = GetCommandHistory();
    hr = pHistory ? pCommand->Submit(pHistory) : E_UNEXPECTED;
    if (FAILED(hr))
        return hr;
    // The null synth is kept out of the recently used list. The name is passed only for the
    // CLSID_Tethra class; other classes are listed by class id alone.
    if (!IsEqualGUID(clsid, CLSID_NullSynth))
    {
        if (CMRUManager* pMru = CMRUManager::GetInstance())
            pMru->AddSynth(clsid, IsEqualGUID(clsid, CLSID_Tethra) ? pszName : nullptr);
    }
    return S_OK;
}

// Records the replacement as undo steps, in the caller's command or, if that is null, in one it
// opens and finishes itself. Returning a success code does not prove that pNew was taken;
// m_bNewInstrumentTaken tells who owns it.
HRESULT CTrack::ApplyInstrument(ISynthWrap* pNew, CCommand* pCommand)
{
    // Cleared before the first return, so the caller never reads the answer of an earlier call.
    m_bNewInstrumentTaken = FALSE;
    if (IsLayer())
        return 0;
    if (!pNew)
        return E_POINTER;
    if (!CanReplaceInstrument())
        return 1;
    CMvCommand* pOwn = nullptr;
    if (!pCommand)
    {
        CString label;
        label.Format(LoadResText(16426, u"Set Track %d Instrument to %s"), m_nMasterIndex + 1,
                     static_cast<LPCWSTR>(pNew->GetName()));
        HRESULT hr = CMvCommand::Open(&pOwn, m_pDocument, label, 0x2030, 1, 1);
        if (FAILED(hr) || !pOwn)
            return E_FAIL;
        pCommand = pOwn;
    }
    HRESULT hr = S_OK;
    // A track with no instrument has no slot 0 to set. Nothing is recorded and the caller keeps
    // pNew.
    if (GetSynthCount() > 0)
    {
        const int c = GetOwnOutputCount();
        const int b = pNew->GetOutputCount();
        try
        {
            // The order keeps the new instrument from having more branches than outputs. Growing
            // from 2 to 4, it is set first and branches are then inserted at 2 and 3; shrinking,
            // the surplus branches go before it is set.
            if (c < b)
            {
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetPtrStep<int, ISynthWrap>(&m_synths, 0, pNew));
                // Set directly after the step is recorded: if recording throws, the caller still
                // owns pNew, and if a later branch fails, the step does.
                m_bNewInstrumentTaken = TRUE;
                for (int i = c; i < b; ++i)
                {
                    IOutputBranch* pBranch = nullptr;
                    HRESULT hrBranch = CreateOutputBranch(m_pDocument, this, &pBranch);
                    if (FAILED(hrBranch))
                        throw static_cast<long>(hrBranch);
                    // Added outputs start disabled, so ConnectOutputs skips them until they are
                    // switched on.
                    pBranch->SetBypass(TRUE);
                    auto* pStep = new (std::nothrow) CUndoInsertPtrStep<int, IOutputBranch>(&m_outputs, i, pBranch);
                    // Tested by hand because no step owns the branch yet; without the Destroy it
                    // would leak.
                    if (!pStep)
                    {
                        pBranch->Destroy();
                        throw static_cast<long>(E_OUTOFMEMORY);
                    }
                    UndoRecord::Record(pCommand, pStep);
                }
            }
            else
            {
                // Removes from the end so the remaining indexes stay valid: going from 4 to 1
                // removes 3, 2 and 1. With equal counts the loop does not run and only the
                // instrument is set.
                for (int i = c - 1; i >= b; --i)
                    UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemovePtrStep<int, IOutputBranch>(&m_outputs, i));
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetPtrStep<int, ISynthWrap>(&m_synths, 0, pNew));
                m_bNewInstrumentTaken = TRUE;
            }
        }
        catch (long lError)
        {
            hr = static_cast<HRESULT>(lError);
        }
        catch (...)
        {
            hr = E_FAIL;
        }
    }
    // Only a command opened here is finished here. With the caller's command the result is just
    // returned, and the caller cancels or submits it.
    if (pOwn)
        return CMvCommand::FinishOwn(pOwn, hr);
    return hr;
}
