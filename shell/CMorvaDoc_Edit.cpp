// The document's edit commands: undo and redo, the clipboard (through the edit focus, else the
// program clipboard), the commands the edit focus carries out (Delete, Select All, the clip
// edits, the Process menu and the keys the focused view gives a meaning), the track commands,
// deleting a time signature and the model's diagnostic dumps.

#include "CCmdUI.h"
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CDeviceChainView.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiRoutingView.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "ISynthWrap.h"

namespace
{
    // "Delete Track %d" and "Remove Track Layer": the labels of the two deletions.
    constexpr UINT kDeleteTrackLabelId = 16403;
    constexpr UINT kRemoveLayerLabelId = 276;
    // Tab, and the main window's next-pane command an unhandled Tab becomes.
    constexpr UINT kCmdTab = 32814;
    constexpr UINT kCmdNextPane = 32923;

    CRecorder* GetEditRecorder()
    {
        // The cast gives null both when there is no recorder and when it is another kind of
        // IMidiRecorder, so callers test the result before using step mode.
        return dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    }

    BOOL IsEditRecording()
    {
        IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
        return pRecorder && pRecorder->IsRecording();
    }

    // The meter change in force at the now time.
    int MeterIndexAtNow(CMidiDoc* pModel)
    {
        const LONG lNow = GetTransport()->GetPlayPosition(TRUE);
        return pModel->GetMeterKeySigMap().IndexAtTime(static_cast<int>(lNow));
    }
}

// Returns null without a model, and also when the model finds no track for the active container's
// id. The track commands rely on this one test instead of checking the model themselves.
CTrack* CMorvaDoc::GetActiveTrack()
{
    CTrack* pTrack = nullptr;
    if (!m_pMidiDoc || FAILED(m_pMidiDoc->GetTrack(m_pMidiDoc->GetActiveContainerId(), &pTrack)))
        return nullptr;
    return pTrack;
}

BOOL CMorvaDoc::CanAddTrack()
{
    // The count must be below the maximum before adding: at MIDIDOC_MAX_TRACKS the answer is
    // already no. The commands that add a track share this test.
    return m_pMidiDoc && m_pMidiDoc->GetTrackCount() < MIDIDOC_MAX_TRACKS && !CMvCommand::IsOpen();
}

// ---- Undo and redo ----

void CMorvaDoc::OnEditUndo()
{
    CCommandHistory* pHistory = GetCommandHistory();
    // Undo is refused during a MIDI recording as well as when there is nothing to undo. Redo
    // follows the same rule.
    if (IsEditRecording() || !pHistory || !pHistory->CanUndo())
        return;
    pHistory->Undo();
    // The flag is set after each undo, even one that brings the project back to its saved state.
    SetModifiedFlag(TRUE);
}

void CMorvaDoc::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    CCommandHistory* pHistory = GetCommandHistory();
    pCmdUI->Enable(pHistory && pHistory->CanUndo() && !CMvCommand::IsOpen());
    // The text is set even when the item is disabled, so the label follows the history in both
    // states.
    if (pHistory)
        pCmdUI->SetText(pHistory->GetUndoMenuText());
}

void CMorvaDoc::OnEditRedo()
{
    CCommandHistory* pHistory = GetCommandHistory();
    if (IsEditRecording() || !pHistory || !pHistory->CanRedo())
        return;
    pHistory->Redo();
    SetModifiedFlag(TRUE);
}

void CMorvaDoc::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    CCommandHistory* pHistory = GetCommandHistory();
    pCmdUI->Enable(pHistory && pHistory->CanRedo() && !CMvCommand::IsOpen());
    if (pHistory)
        pCmdUI->SetText(pHistory->GetRedoMenuText());
}

// ---- The clipboard and the edit focus ----

void CMorvaDoc::OnEditCut()
{
    // A nonzero answer means the edit focus carried out the command. Only on zero does the program
    // clipboard act, so one key press never cuts twice. Copy and paste take the same two steps.
    if (m_editContext.DoCommand(ID_EDIT_CUT) != 0)
        return;
    if (CClipboard* pClipboard = GetTransport()->GetClipboard())
        pClipboard->Copy(TRUE);
}

void CMorvaDoc::OnEditCopy()
{
    if (m_editContext.DoCommand(ID_EDIT_COPY) != 0)
        return;
    if (CClipboard* pClipboard = GetTransport()->GetClipboard())
        pClipboard->Copy(FALSE);
}

void CMorvaDoc::OnEditPaste()
{
    if (m_editContext.DoCommand(ID_EDIT_PASTE) != 0)
        return;
    if (CClipboard* pClipboard = GetTransport()->GetClipboard())
        pClipboard->OnEditPaste();
}

void CMorvaDoc::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    CClipboard* pClipboard = GetTransport()->GetClipboard();
    pCmdUI->Enable(pClipboard && pClipboard->CanPaste());
}

void CMorvaDoc::OnRoutingCommand(UINT nId)
{
    POSITION pos = GetFirstViewPosition();
    // GetNextView moves pos on to the next view, or to null after the last. The first routing view
    // found gets the command and ends the search; with none open, nothing happens.
    while (pos != nullptr)
    {
        if (auto* pRouting = dynamic_cast<CMidiRoutingView*>(GetNextView(pos)))
        {
            pRouting->OnRoutingCommand(nId);
            return;
        }
    }
}

void CMorvaDoc::OnDeviceChainCommand(UINT nId)
{
    POSITION pos = GetFirstViewPosition();
    while (pos != nullptr)
    {
        if (auto* pChain = dynamic_cast<CDeviceChainView*>(GetNextView(pos)))
        {
            pChain->OnEditCommand(nId);
            return;
        }
    }
}

void CMorvaDoc::OnForwardedCommand(UINT nId)
{
    m_editContext.DoCommand(nId);
}

void CMorvaDoc::OnUpdateForwardedCommand(CCmdUI* pCmdUI)
{
    // Zero means the edit focus does not know the command, and only then is the item disabled
    // here. Otherwise the state the focus gave it stands.
    if (m_editContext.UpdateCommand(pCmdUI->m_nID, pCmdUI) == 0)
        pCmdUI->Enable(FALSE);
}

void CMorvaDoc::OnEditTab()
{
    // Tab is offered in turn to three takers: the edit focus, a step recording, which moves on by
    // one step, and finally the main window, which goes to the next pane. The first that applies
    // ends the handling.
    if (m_editContext.DoCommand(kCmdTab) != 0)
        return;
    CRecorder* pRecorder = GetEditRecorder();
    if (pRecorder && pRecorder->IsRecording() && pRecorder->GetMode() == CRecorder::kStep)
    {
        pRecorder->AdvanceStep();
        return;
    }
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, kCmdNextPane, 0);
}

// ---- Tracks ----

void CMorvaDoc::OnEditInsertTrack()
{
    // The current track count serves as the index of the new track, which puts it after the last
    // one: with 4 tracks it goes to index 4.
    if (CanAddTrack())
        m_pMidiDoc->AddTrack(m_pMidiDoc->GetTrackCount(), TRUE, nullptr, nullptr, nullptr);
}

void CMorvaDoc::OnUpdateEditInsertTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanAddTrack());
}

void CMorvaDoc::OnEditDeleteTrack()
{
    if (CTrack* pTrack = GetActiveTrack())
        m_pMidiDoc->DeleteTrack(pTrack->GetId(), TRUE, kDeleteTrackLabelId);
}

void CMorvaDoc::OnUpdateNoCommandOpen(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!CMvCommand::IsOpen());
}

void CMorvaDoc::OnRemoveTrackLayer()
{
    // This is the same deletion of the active track as Delete Track; only the label differs.
    if (CTrack* pTrack = GetActiveTrack())
        m_pMidiDoc->DeleteTrack(pTrack->GetId(), TRUE, kRemoveLayerLabelId);
}

void CMorvaDoc::OnUpdateRemoveTrackLayer(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetActiveTrack() != nullptr && CanAddTrack());
}

void CMorvaDoc::OnEditCloneInstrument()
{
    if (m_pMidiDoc)
        m_pMidiDoc->CloneInstrument(TRUE, nullptr);
}

void CMorvaDoc::OnUpdateEditCloneInstrument(CCmdUI* pCmdUI)
{
    CTrack* pTrack = GetActiveTrack();
    // Only a synth that is present and is a ReWire device rules out cloning. A track with no synth
    // at slot 0 can still be cloned.
    ISynthWrap* pSynth = pTrack ? pTrack->GetSynth(0) : nullptr;
    pCmdUI->Enable(pTrack && CanAddTrack() && !(pSynth && pSynth->IsRewireDevice()));
}

void CMorvaDoc::OnCreateLayer()
{
    if (m_pMidiDoc)
        m_pMidiDoc->CreateLayer(TRUE, nullptr);
}

void CMorvaDoc::OnUpdateCreateLayer(CCmdUI* pCmdUI)
{
    CTrack* pTrack = GetActiveTrack();
    pCmdUI->Enable(pTrack && !pTrack->IsFrozen() && CanAddTrack());
}

void CMorvaDoc::OnEditFreezeTrack()
{
    if (m_pMidiDoc)
        m_pMidiDoc->FreezeActiveTrack();
}

// ---- Time signatures ----

void CMorvaDoc::OnEditDeleteTimeSignature()
{
    if (!m_pMidiDoc)
        return;
    const int nIndex = MeterIndexAtNow(m_pMidiDoc);
    // The first meter of a project is never deleted.
    if (nIndex > 0)
        m_pMidiDoc->DeleteMeterKey(nIndex, TRUE, nullptr);
}

void CMorvaDoc::OnUpdateEditDeleteTimeSignature(CCmdUI* pCmdUI)
{
    // The test matches the one in the command: the item is disabled while the first meter is in
    // force at the now time, and without a model.
    pCmdUI->Enable(m_pMidiDoc && MeterIndexAtNow(m_pMidiDoc) > 0);
}

// ---- Diagnostics ----

void CMorvaDoc::OnDumpXml()
{
    if (!m_pMidiDoc)
        return;
    m_pMidiDoc->DumpContentXml();
    m_pMidiDoc->DumpParamsXml();
    m_pMidiDoc->DumpMapsXml();
}
