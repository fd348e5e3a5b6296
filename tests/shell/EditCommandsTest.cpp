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
#include "InstrumentClassIds.h"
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
        void CloseEditTarget() override { ++nClosed; }
        int IsEditTargetVisible() override { return 1; }

        std::vector<UINT> commands;
        std::vector<UINT> updates;
        BOOL bEnable = TRUE;
        BOOL bTake = TRUE;
        int nClosed = 0;
    };

    // A key typed over the main window as a person types it, the modifiers held around it,
    // then handled as the program's message loop handles it (accelerators included).
    struct CTypedKey
    {
        std::vector<UINT> modifiers;
        UINT vk;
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

        void Type(const CTypedKey& key)
        {
            for (UINT vk : key.modifiers)
                HeadlessKeyInput(vk, TRUE);
            HeadlessKeyInput(key.vk, TRUE);
            HeadlessKeyInput(key.vk, FALSE);
            for (auto it = key.modifiers.rbegin(); it != key.modifiers.rend(); ++it)
                HeadlessKeyInput(*it, FALSE);
            MSG msg;
            for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
                m_pApp->PumpMessage();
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

    // One track with an instrument, active; the tracks that only fill the document up to one
    // short of the limit have none (the cheapest track there is: the limit counts tracks, not
    // instruments).
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, nullptr, 0, nullptr)));
    while (m_pModel->GetTrackCount() < MIDIDOC_MAX_TRACKS - 1)
        ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_SynthlessTrack, 0, nullptr)));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(TrackAt(0)->GetId(), FALSE, nullptr));
    ASSERT_NE(nullptr, TrackAt(0)->GetSynth(0));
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

// Each key of the main window's accelerators that the focused view gives its meaning reaches
// that view as its command, typed over the main window and handled by the message loop.
TEST_F(ShellEditCommands, TheKeysReachTheEditFocusAsTheirCommands)
{
    const UINT kShift = VK_SHIFT, kCtrl = VK_CONTROL, kAlt = VK_MENU;
    struct Case
    {
        CTypedKey key;
        UINT command;
    };
    const Case cases[] = {
        {{{}, VK_RIGHT}, 32807},           {{{}, VK_LEFT}, 32808},
        {{{}, VK_DOWN}, 32812},            {{{}, VK_UP}, 32813},
        {{{}, VK_RETURN}, 32811},          {{{}, VK_ADD}, 32809},
        {{{}, VK_SUBTRACT}, 32810},        {{{kCtrl}, VK_LEFT}, 32860},
        {{{kCtrl}, VK_RIGHT}, 32861},      {{{kCtrl}, VK_UP}, 32862},
        {{{kCtrl}, VK_DOWN}, 32863},       {{{kShift}, VK_DOWN}, 33079},
        {{{kShift}, VK_LEFT}, 33080},      {{{kShift}, VK_RIGHT}, 33081},
        {{{kShift}, VK_UP}, 33082},        {{{kAlt}, VK_DOWN}, 33085},
        {{{kAlt}, VK_LEFT}, 33086},        {{{kAlt}, VK_RIGHT}, 33087},
        {{{kAlt}, VK_UP}, 33088},          {{{}, VK_HOME}, 33089},
        {{{}, VK_END}, 33090},             {{{kShift}, VK_INSERT}, 33091},
        {{{}, VK_OEM_4}, 32858},           {{{}, VK_OEM_6}, 32859},
        {{{}, 'N'}, 32872},                {{{}, 'T'}, 32873},
        {{{kShift}, 'N'}, 32874},          {{{kShift}, 'S'}, 32875},
        {{{kShift}, 'D'}, 32876},          {{{kShift}, 'T'}, 32877},
        {{{kShift}, 'R'}, 32878},          {{{}, 'G'}, 32881},
        {{{}, 'D'}, 32883},                {{{}, '1'}, 32884},
        {{{}, VK_NUMPAD1}, 32884},         {{{}, '2'}, 32885},
        {{{}, VK_NUMPAD2}, 32885},         {{{}, '3'}, 32889},
        {{{}, VK_NUMPAD3}, 32889},         {{{}, '4'}, 32886},
        {{{}, VK_NUMPAD4}, 32886},         {{{}, '6'}, 32888},
        {{{}, VK_NUMPAD6}, 32888},         {{{}, '8'}, 32887},
        {{{}, VK_NUMPAD8}, 32887},         {{{}, '0'}, 33017},
        {{{}, '9'}, 33018},                {{{}, 'X'}, 32905},
        {{{}, 'Y'}, 32949},                {{{}, VK_F5}, 33002},
        {{{}, VK_F2}, 33068},              {{{kCtrl}, VK_RETURN}, 33069},
        {{{kAlt}, VK_RETURN}, 33070},      {{{kCtrl, kShift}, 'T'}, 33076},
        {{{}, VK_ESCAPE}, 32827},          {{{}, VK_TAB}, 32814},
        {{{}, 'S'}, 33051},                {{{}, 'M'}, 33052},
        {{{}, 'U'}, 33054},                {{{kCtrl}, 'L'}, 32823},
        {{{kCtrl}, 'U'}, 32925},           {{{kCtrl}, 'M'}, 32926},
        {{{}, VK_DELETE}, 32806},          {{{kCtrl}, 'A'}, 32837},
    };
    CRecordingTarget target;
    m_pDoc->GetEditContext().SetActiveTarget(&target);
    m_pFrame->SetFocus();
    for (const Case& c : cases)
    {
        target.commands.clear();
        Type(c.key);
        EXPECT_EQ(std::vector<UINT>{c.command}, target.commands) << "key " << c.key.vk << " with "
                                                                 << c.key.modifiers.size() << " modifiers";
        EXPECT_EQ(&target, m_pDoc->GetEditContext().GetActiveTarget()) << c.command;
    }
    EXPECT_EQ(nullptr, ::FindWindow(u"#32768", nullptr)) << "no key opened a menu";
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
}

// Ctrl+Tab and Ctrl+F6 move the edit focus to the next view, Shift+Tab, Ctrl+Shift+Tab and
// Ctrl+Shift+F6 back to the previous one; Ctrl+F4 closes the focused view.
TEST_F(ShellEditCommands, TheKeysMoveTheEditFocusBetweenViewsAndCloseOne)
{
    CRecordingTarget first, second;  // joined the ring in this order, one after the other
    CEditContext& context = m_pDoc->GetEditContext();
    struct Case
    {
        CTypedKey key;
        CEditContextTarget* pFrom;
        CEditContextTarget* pTo;
    };
    const Case cases[] = {
        {{{VK_CONTROL}, VK_TAB}, &first, &second},
        {{{VK_CONTROL}, VK_F6}, &first, &second},
        {{{VK_SHIFT}, VK_TAB}, &second, &first},
        {{{VK_CONTROL, VK_SHIFT}, VK_TAB}, &second, &first},
        {{{VK_CONTROL, VK_SHIFT}, VK_F6}, &second, &first},
    };
    m_pFrame->SetFocus();
    for (const Case& c : cases)
    {
        context.SetActiveTarget(c.pFrom);
        Type(c.key);
        EXPECT_EQ(c.pTo, context.GetActiveTarget()) << "key " << c.key.vk << " with " << c.key.modifiers.size() << " modifiers";
    }
    EXPECT_TRUE(first.commands.empty());
    EXPECT_TRUE(second.commands.empty());

    context.SetActiveTarget(&second);
    Type({{VK_CONTROL}, VK_F4});
    EXPECT_EQ(1, second.nClosed);
    EXPECT_EQ(0, first.nClosed);
    context.SetActiveTarget(nullptr);
}
