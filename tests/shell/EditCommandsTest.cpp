// The Edit and Process commands through the main window: undo and redo with their menu texts
// (and nothing while MIDI recording runs), the commands the edit focus carries out, the program
// clipboard when no view takes Cut, Tab moving to the next pane when the focus leaves it, the
// track commands and their limit of 1000 tracks, freezing, and deleting a time signature.

#include "CCmdUI.h"
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CEditContextTarget.h"
#include "CMainFrame.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ShellCommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // An edit focus that takes the commands it is given and notes each.
    class CRecordingTarget : public CEditContextTarget
    {
    public:
        int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override
        {
            updates.push_back(nID);
            pCmdUI->Enable(bEnable);
            return 1;
        }
        int OnEditCommand(UINT nID) override
        {
            commands.push_back(nID);
            return bTake;
        }
        void OnActivateEditTarget() override {}
        void OnDeactivateEditTarget() override {}
        void CloseEditTarget() override {}
        int IsEditTargetVisible() override { return 1; }

        std::vector<UINT> commands;
        std::vector<UINT> updates;
        BOOL bEnable = TRUE;
        BOOL bTake = TRUE;
    };

    class ShellEditCommands : public shelltest::ShellCommands
    {
    protected:
        void TearDown() override
        {
            if (m_pDoc)
                m_pDoc->GetEditContext().SetActiveTarget(nullptr);
            ShellCommands::TearDown();
        }

        CTrack* TrackAt(int nIndex)
        {
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, m_pModel->GetTrackByIndex(nIndex, &pTrack));
            return pTrack;
        }
    };
}

// Insert Audio Track adds one track as one command; Undo takes it away and Redo brings it back,
// each marking the project modified, with the command's name in the menu text. While MIDI
// recording runs Undo does nothing.
TEST_F(ShellEditCommands, UndoAndRedoStepThroughTheHistoryButNotWhileRecording)
{
    const int nTracks = m_pModel->GetTrackCount();
    Command(32772);
    ASSERT_EQ(nTracks + 1, m_pModel->GetTrackCount());
    CState undo = Update(57643);
    EXPECT_TRUE(undo.bEnabled);
    EXPECT_EQ(0, undo.strText.Find(u"&Undo "));

    m_pDoc->SetModifiedFlag(FALSE);
    Command(57643);
    EXPECT_EQ(nTracks, m_pModel->GetTrackCount());
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_TRUE(Update(57644).bEnabled);
    EXPECT_EQ(0, Update(57644).strText.Find(u"&Redo "));

    m_pDoc->SetModifiedFlag(FALSE);
    Command(57644);
    EXPECT_EQ(nTracks + 1, m_pModel->GetTrackCount());
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_FALSE(Update(57644).bEnabled);

    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_EQ(S_OK, pRecorder->StartRecording(CRecorder::kArrangement));
    m_pDoc->OnCmdMsg(57643, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(nTracks + 1, m_pModel->GetTrackCount());
    ASSERT_TRUE(SUCCEEDED(pRecorder->AbortRecording()));
}

// Delete, Select All, the clip edits and the Process menu go to the edit focus, which also
// decides their state; without a focus that takes them they are greyed.
TEST_F(ShellEditCommands, TheEditFocusCarriesOutAndGreysTheForwardedCommands)
{
    const UINT forwarded[] = {32806, 32837, 33052, 33051, 33054, 32823, 32925, 32926,
                              32841, 33036, 33034, 33038, 33037, 33039, 32840};
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
    for (UINT nId : forwarded)
        EXPECT_FALSE(Update(nId).bEnabled) << nId;

    CRecordingTarget target;
    m_pDoc->GetEditContext().SetActiveTarget(&target);
    for (UINT nId : forwarded)
    {
        target.bEnable = TRUE;
        EXPECT_TRUE(Update(nId).bEnabled) << nId;
        Command(nId);
        target.bEnable = FALSE;
        EXPECT_FALSE(Update(nId).bEnabled) << nId;
    }
    EXPECT_EQ(std::vector<UINT>(std::begin(forwarded), std::end(forwarded)), target.commands);

    // A key the focused view gives its meaning (Right) goes there too.
    target.commands.clear();
    Command(32807);
    EXPECT_EQ(std::vector<UINT>{32807}, target.commands);
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
}

// With no view taking Cut, the program clipboard cuts the selected clip from the arrangement;
// Paste follows the clipboard's own rule.
TEST_F(ShellEditCommands, CutWithoutAFocusViewCutsThroughTheProgramClipboard)
{
    CClipboard* pClipboard = GetTransport()->GetClipboard();
    ASSERT_NE(nullptr, pClipboard);
    CRecordingTarget target;
    target.bTake = FALSE;
    m_pDoc->GetEditContext().SetActiveTarget(&target);

    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    CTrack* pTrack = TrackAt(m_pModel->GetTrackCount() - 1);
    ASSERT_NE(nullptr, pTrack);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(40, FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    m_pModel->SelectAllInstances(FALSE);
    m_pModel->SelectPatternInstance(static_cast<LONG>(instance.GetInstanceId()), TRUE);
    pClipboard->SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    const LONG lId = static_cast<LONG>(instance.GetInstanceId());
    ASSERT_NE(nullptr, pTrack->FindPatternInstance(lId));

    Command(57635);
    EXPECT_EQ(std::vector<UINT>{57635}, target.commands) << "the focus was asked first";
    EXPECT_EQ(nullptr, pTrack->FindPatternInstance(lId));
    EXPECT_EQ(pClipboard->CanPaste() != FALSE, Update(57637).bEnabled != FALSE);
    EXPECT_TRUE(Update(57637).bEnabled);
}

// The track commands: Delete Track removes the active track as "Delete Track 1"; Clone
// Instrument and Create Layer need an active track; at 1000 tracks nothing more can be added.
TEST_F(ShellEditCommands, TrackCommandsFollowTheActiveTrackAndStopAtAThousandTracks)
{
    const UINT adding[] = {32772, 32852, 33030, 33031};
    while (m_pModel->GetTrackCount() < 2)
        ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(TrackAt(0)->GetId(), FALSE, nullptr));
    for (UINT nId : adding)
        EXPECT_TRUE(Update(nId).bEnabled) << nId;

    const short nDeleted = TrackAt(0)->GetId();
    const int nBefore = m_pModel->GetTrackCount();
    Command(32773);
    EXPECT_EQ(nBefore - 1, m_pModel->GetTrackCount());
    EXPECT_EQ(-1, m_pModel->IndexOfTrack(nDeleted));
    EXPECT_EQ(CString(u"Delete Track 1"), GetCommandHistory()->GetCommandName(0));

    // With no active track left the commands that need one are greyed; Insert Audio Track
    // is not.
    while (m_pModel->GetTrackCount() > 0)
        ASSERT_TRUE(SUCCEEDED(m_pModel->DeleteTrackAt(0, FALSE)));
    EXPECT_TRUE(Update(32772).bEnabled);
    for (UINT nId : {32852u, 33030u, 33031u})
        EXPECT_FALSE(Update(nId).bEnabled) << nId;

    while (m_pModel->GetTrackCount() < MIDIDOC_MAX_TRACKS - 1)
        ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(TrackAt(0)->GetId(), FALSE, nullptr));
    for (UINT nId : adding)
        EXPECT_TRUE(Update(nId).bEnabled) << "999 tracks: " << nId;
    Command(32772);
    ASSERT_EQ(MIDIDOC_MAX_TRACKS, m_pModel->GetTrackCount());
    for (UINT nId : adding)
        EXPECT_FALSE(Update(nId).bEnabled) << "1000 tracks: " << nId;
    Command(32772);
    EXPECT_EQ(MIDIDOC_MAX_TRACKS, m_pModel->GetTrackCount());
}

// Delete Time Signature is greyed in the first meter's range; at a later change it deletes that
// change as one undoable command.
TEST_F(ShellEditCommands, DeleteTimeSignatureNeverDeletesTheFirstMeter)
{
    CMeterKeySigMap& meters = m_pModel->GetMeterKeySigMap();
    CMeterKey threeFour(0, 3, 2, 0);
    ASSERT_EQ(S_OK, meters.InsertMeterKey(2 * 3840, &threeFour, false, nullptr));
    ASSERT_EQ(2u, meters.size());

    ASSERT_TRUE(SUCCEEDED(GetTransport()->SetPosition(3840)));
    EXPECT_FALSE(Update(32892).bEnabled);
    Command(32892);
    EXPECT_EQ(2u, meters.size());

    ASSERT_TRUE(SUCCEEDED(GetTransport()->SetPosition(2 * 3840 + 100)));
    EXPECT_TRUE(Update(32892).bEnabled);
    Command(32892);
    EXPECT_EQ(1u, meters.size());
    Command(57643);
    EXPECT_EQ(2u, meters.size());
}

// Tab goes to the edit focus first; one it does not take moves the focus on to the next pane
// (with no focus, the track strips).
TEST_F(ShellEditCommands, TabNotTakenByTheFocusMovesToTheNextPane)
{
    CEditContext& context = m_pDoc->GetEditContext();
    CRecordingTarget target;
    context.SetActiveTarget(&target);
    Command(32814);
    HeadlessPumpMessages();
    EXPECT_EQ(std::vector<UINT>{32814}, target.commands);
    EXPECT_EQ(&target, context.GetActiveTarget());

    context.SetActiveTarget(nullptr);
    Command(32814);
    EXPECT_EQ(nullptr, context.GetActiveTarget()) << "posted, not yet handled";
    HeadlessPumpMessages();
    EXPECT_NE(nullptr, context.GetActiveTarget());
    EXPECT_NE(&target, context.GetActiveTarget());
}

// Freeze Track (Ctrl+F) freezes the active track as one undoable step; again unfreezes it (the
// track goes live at the next rebuild), another step.
TEST_F(ShellEditCommands, FreezeTrackTogglesTheActiveTrackAsOneStep)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    CTrack* pTrack = TrackAt(m_pModel->GetTrackCount() - 1);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    int nBefore = 0;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nBefore));
    Command(33033);
    EXPECT_TRUE(pTrack->IsFrozen());
    EXPECT_FALSE(pTrack->IsUnfreezePending());
    int nAfter = 0;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nAfter));
    EXPECT_EQ(nBefore + 1, nAfter);
    Command(33033);
    EXPECT_TRUE(pTrack->IsUnfreezePending() || !pTrack->IsFrozen());
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nAfter));
    EXPECT_EQ(nBefore + 2, nAfter);
}
