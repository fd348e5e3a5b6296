// Freezing a track: rendering it (with its layers) to audio once, and bringing the live chain
// back; the undo step and the document's Freeze Track command.
#include "CTrack.h"

#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CTimeline.h"
#include "CUndoFreezeTrackStep.h"
#include "CoreShellHooks.h"
#include "DShow.h"
#include "IAudioTransport.h"
#include "INivoSoftSynth.h"
#include "ITethraDevice.h"
#include "ResStrings.h"
#include "UndoRecord.h"

namespace
{
    // The ReWire device interface of an instrument, or null (AddRef'd).
    ITethraDevice* RewireDeviceOf(ISynthWrap* pSynth)
    {
        IBaseFilter* pFilter = pSynth ? pSynth->GetFilter() : nullptr;
        ITethraDevice* pDevice = nullptr;
        if (!pFilter || FAILED(pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))))
            return nullptr;
        return pDevice;
    }
}

HRESULT CUndoFreezeTrackStep::Apply(BOOL bFreeze)
{
    if (!m_pTrack)
        return E_UNEXPECTED;
    return bFreeze ? m_pTrack->Freeze() : m_pTrack->Unfreeze();
}

BOOL CTrack::IsUnfreezePending()
{
    CTrack* pRoot = GetRootTrack();
    return pRoot ? pRoot->m_bUnfreezePending : FALSE;
}

BOOL CTrack::HasFrozenAudio()
{
    CTrack* pRoot = GetRootTrack();
    if (!pRoot)
        return FALSE;
    for (IOutputBranch* pBranch : pRoot->m_outputs)
    {
        if (pBranch->HasAudioPatterns())
            return TRUE;
    }
    return FALSE;
}

HRESULT CTrack::CollectFrozenAudio(std::vector<IOutputBranch*>* pList)
{
    if (!pList)
        return E_POINTER;
    if (IsLayer())
        return 1;
    try
    {
        for (IOutputBranch* pBranch : m_outputs)
        {
            if (pBranch->HasAudioPatterns())
                pList->push_back(pBranch);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CTrack::UnbindFrozenRemoteControls()
{
    std::vector<DWORD> bound;
    if (ListBoundRemoteControls(&bound) != S_OK)
        return;
    std::vector<DWORD> unbound;
    try
    {
        for (DWORD dwHandle : bound)
        {
            if (!IsOutputParam(dwHandle))
                unbound.push_back(dwHandle);
        }
        m_frozenBindings.insert(m_frozenBindings.end(), unbound.begin(), unbound.end());
    }
    catch (...)
    {
        return;   // out of memory: the bindings stay as they are
    }
    BindRemoteControls(unbound, FALSE);
}

HRESULT CTrack::RebindFrozenRemoteControls()
{
    std::vector<DWORD> handles;
    handles.swap(m_frozenBindings);
    HRESULT hr = BindRemoteControls(handles, TRUE);
    return hr == E_NOTIMPL ? S_OK : hr;
}

HRESULT CTrack::Freeze()
{
    IAudioTransport* pTransport = GetAudioTransport();
    // Timeline only; no live input.
    m_lSavedPlaySource = m_lPlaySource;
    m_lPlaySource = 0;
    m_bLiveInput = FALSE;
    CountInputTaker();
    const BOOL bMidiInputWasOn = pTransport->IsMidiInputEnabled();
    HRESULT hr = S_OK;
    try
    {
        // Silence: no held live note reaches the instrument (live input is not queued here),
        // no property window stays open (the plug-in hosting's windows do not exist yet).
        // MIDI input off program-wide, the track disarmed.
        pTransport->EnableMidiInput(FALSE);
        m_bArmed = FALSE;
        CountInputTaker();
        // The instrument, arpeggiator and effect parameters cannot be driven from a remote
        // control while frozen: their bound targets are unbound until the unfreeze.
        UnbindFrozenRemoteControls();
        // A lane of the track's own automation that drives a plug-in parameter plays the
        // first listed output parameter instead.
        if (CPattern* pAutomation = GetAutomationPattern())
        {
            const LONG lKind = pAutomation->GetLaneKind(m_nId);
            if (lKind >= 2 && lKind <= 4)
            {
                DWORD dwFirst = 0;
                DWORD dwParam = 1;
                if (GetOutputBlock(&dwFirst) == S_OK)
                {
                    for (DWORD i = 0; i < TRACK_OUTPUT_HANDLES; ++i)
                    {
                        if (IsListedOutputParam(dwFirst + i))
                        {
                            dwParam = dwFirst + i;
                            break;
                        }
                    }
                }
                pAutomation->SetLaneKind(m_nId, 1);
                pAutomation->SetLaneParam(m_nId, static_cast<LONG>(dwParam));
            }
        }
        // The instances of the track and its layers are deselected.
        BOOL bAnyInstance = FALSE;
        std::vector<CTrack*> tracks{this};
        for (short nLayer : m_layers)
        {
            CTrack* pLayer = nullptr;
            if (m_pDocument && SUCCEEDED(m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer)
                tracks.push_back(pLayer);
        }
        for (CTrack* pTrack : tracks)
        {
            if (CTimeline* pTimeline = pTrack->GetTimeline())
            {
                for (CPatternInstance& instance : *pTimeline)
                {
                    instance.SetSelected(FALSE);
                    bAnyInstance = TRUE;
                }
            }
        }
        // Every enabled output renders.
        if (bAnyInstance)
        {
            for (IOutputBranch* pBranch : m_outputs)
            {
                if (pBranch->IsOutputDisabled())
                    continue;
                hr = pBranch->Freeze();
                if (FAILED(hr))
                    break;
            }
        }
        // Frozen: the track no longer takes live input.
        if (SUCCEEDED(hr))
        {
            m_bLiveInput = FALSE;
            CountInputTaker();
            m_bFrozen = TRUE;
            // An unfreeze still waiting for the next rebuild (undone before it came) is void.
            m_bUnfreezePending = FALSE;
            if (m_pDocument)
                m_pDocument->InvalidateTopology();
        }
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    // A failure leaves the track live, without frozen audio.
    if (FAILED(hr))
    {
        for (IOutputBranch* pBranch : m_outputs)
        {
            if (!pBranch->IsOutputDisabled())
                pBranch->ClearFrozenAudio();
        }
        m_bFrozen = FALSE;
        // A live track keeps its remote controls.
        RebindFrozenRemoteControls();
    }
    // The play source comes back; MIDI input returns to the state it had.
    m_lPlaySource = m_lSavedPlaySource;
    pTransport->EnableMidiInput(bMidiInputWasOn);
    // A failure other than a cancel is shown with the system's text for it.
    if (FAILED(hr) && hr != E_ABORT)
    {
        WCHAR szSystem[257] = {};
        FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr), 0,
                      szSystem, 257, nullptr);
        CString text = LoadResText(17031, u"Morvane Failed To Freeze The Selected Audio");
        text += u" ";
        text += szSystem;
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnMessageBox)
            hooks.pfnMessageBox(text, 0x30);
    }
    return hr;
}

HRESULT CTrack::Unfreeze()
{
    // The timeline's write lock for the whole operation: rendering skips the track meanwhile.
    CSpinRWLock* pLock = m_pTimeline ? &m_pTimeline->GetLock() : nullptr;
    if (pLock)
        pLock->LockWrite();
    HRESULT hr = S_OK;
    if (IsBypassed())
        m_bFrozen = FALSE;
    else
        m_bUnfreezePending = TRUE;
    if (m_pDocument)
        hr = m_pDocument->InvalidateTopology();
    for (IOutputBranch* pBranch : m_outputs)
    {
        if (FAILED(hr))
            break;
        hr = pBranch->ClearFrozenAudio();
    }
    // The remote-control bindings freeze set aside come back.
    if (SUCCEEDED(hr))
        hr = RebindFrozenRemoteControls();
    if (pLock)
        pLock->UnlockWrite();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTrack::RebuildConnections()
{
    if (IsLayer() || IsBypassed())
        return S_OK;
    ISynthWrap* pSynth = GetSynthAt(0);
    if (m_bUnfreezePending)
    {
        m_bFrozen = FALSE;
        if (pSynth)
        {
            if (!pSynth->GetFilter())
                return E_UNEXPECTED;
            // The instrument resumes: it starts again with the graph.
            pSynth->Start();
        }
        GetAudioTransport()->RestartRenderer();
        m_bUnfreezePending = FALSE;
    }
    HRESULT hr = ConnectOutputs();
    for (IOutputBranch* pBranch : m_outputs)
    {
        if (FAILED(hr))
            break;
        hr = pBranch->ConnectGraph();
    }
    if (SUCCEEDED(hr))
        hr = ConnectAudioSource();
    if (SUCCEEDED(hr) && pSynth && pSynth->IsRewireDevice())
    {
        if (ITethraDevice* pDevice = RewireDeviceOf(pSynth))
        {
            pDevice->SetIdleDrive(m_bFrozen);
            pDevice->Release();
        }
    }
    return FAILED(hr) ? hr : S_OK;
}
