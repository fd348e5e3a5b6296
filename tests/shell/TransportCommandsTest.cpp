// The Transport menu's commands through the main window: jogging by the snap grid or by
// measures, the loop set to the selection, recording's and the pattern preview's rules, and
// what stops them while MIDI recording runs.

#include "CAppConfig.h"
#include "CAudioRecorder.h"
#include "CCmdUI.h"
#include "CCommandHistory.h"
#include "CGroovePane.h"
#include "CGroovePaneRecorder.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CRecorder.h"
#include "CTempoMap.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVirtualSoundCard.h"
#include "CardEndpoint.h"
#include "CWDMAudio.h"
#include "IAudioDevice.h"
#include "InputApi.h"
#include "ShellCommands.h"
#include "ShellOnACard.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

namespace
{
    class ShellTransportCommands : public shelltest::ShellCommands
    {
    protected:
        // The command's update state as the document answers it.
        CState Update(UINT nId) { return UpdateFrom(m_pDoc, nId); }

        // A track playing a pattern of the length from the tick, the instance selected.
        void SelectClip(LONG lStart, LONG lLength)
        {
            ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
            CTrack* pTrack = nullptr;
            ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack));
            CPattern* pPattern = nullptr;
            const short nId = static_cast<short>(10 + m_pModel->GetTrackCount());
            ASSERT_EQ(S_OK, m_pModel->CreatePattern(nId, FALSE, nullptr, &pPattern, PATTERN_MIDI));
            ASSERT_EQ(S_OK, pPattern->SetDuration(lLength));
            CPatternInstance instance(pPattern);
            if (lStart != 0)
                ASSERT_EQ(S_OK, instance.MoveTo(lStart));
            ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
            m_pModel->SelectAllInstances(FALSE);
            m_pModel->SelectPatternInstance(static_cast<LONG>(instance.GetInstanceId()), TRUE);
        }
    };
}

TEST_F(ShellTransportCommands, JogMovesByTheSnapGridOrByMeasures)
{
    CSnapper& snapper = m_pFrame->GetLayout().GetSnapper();
    CTransport* pTransport = GetTransport();
    struct
    {
        const char* what;
        BOOL bSnap;
        LONG lFrom;
        LONG lBackward;
        LONG lForward;
    } cases[] = {
        {"off the quarter grid", TRUE, 1000, 960, 1920},
        {"on the quarter grid", TRUE, 960, 0, 1920},
        {"at 0 on the grid", TRUE, 0, 0, 960},
        {"at the start of measure 3", FALSE, 7680, 3840, 11520},
        {"inside measure 3", FALSE, 7690, 7680, 11520},
        {"at the start of measure 1", FALSE, 0, 0, 3840},
    };
    for (const auto& c : cases)
    {
        snapper.SetGrid(CTimeGrid::kQuarterNote);
        snapper.SetSnapOn(c.bSnap);
        ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(c.lFrom)));
        Command(32828);   // Jog Backward
        EXPECT_EQ(c.lBackward, pTransport->GetCurrentTick()) << c.what;
        ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(c.lFrom)));
        Command(32829);   // Jog Forward
        EXPECT_EQ(c.lForward, pTransport->GetCurrentTick()) << c.what;
    }
}

// With Scroll Lock off the arrangement follows: Jog Forward keeps the new time (and, when
// snapping, one grid step after it) in view, scrolling only when it lies outside; Rewind goes
// back to the start. With Scroll Lock on nothing scrolls.
TEST_F(ShellTransportCommands, RewindAndJogForwardKeepTheNowTimeInView)
{
    CSnapper& snapper = m_pFrame->GetLayout().GetSnapper();
    CHScrollZoomMgr<LONG>& scroll = m_pFrame->GetHScrollMgr();
    CTransport* pTransport = GetTransport();
    scroll.SetRange(400000);
    scroll.SetVisibleExtent(1000);
    const LONG lPage = scroll.GetPage();
    ASSERT_GT(lPage, 12000);
    ASSERT_LT(lPage, 100000);
    BYTE keys[256] = {};
    struct
    {
        const char* what;
        BOOL bSnap;
        LONG lFrom;
        LONG lScrolledAt;
        LONG lScrolledTo;  // -1: stays
    } cases[] = {
        {"by measures, past the right edge", FALSE, 100000, 0, 103680 - lPage},
        {"by measures, before the left edge", FALSE, 7680, 50000, 11520},
        {"by measures, in view", FALSE, 7680, 0, -1},
        {"on the grid, the next step past the edge", TRUE, 100000, 0, 100800 + 960 - lPage},
        {"on the grid, before the left edge", TRUE, 1000, 50000, 1920 + 960},
    };
    for (const auto& c : cases)
    {
        snapper.SetGrid(CTimeGrid::kQuarterNote);
        snapper.SetSnapOn(c.bSnap);
        scroll.SetPosition(c.lScrolledAt);
        ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(c.lFrom)));
        Command(32829);   // Jog Forward
        EXPECT_EQ(c.lScrolledTo < 0 ? c.lScrolledAt : c.lScrolledTo, scroll.GetPosition()) << c.what;
    }

    scroll.SetPosition(20000);
    Command(32779);   // Rewind
    EXPECT_EQ(0, pTransport->GetCurrentTick());
    EXPECT_EQ(0, scroll.GetPosition());

    // Scroll Lock on: the now time moves, the arrangement stays.
    ::GetKeyboardState(keys);
    keys[VK_SCROLL] = 1;
    ::SetKeyboardState(keys);
    snapper.SetSnapOn(FALSE);
    scroll.SetPosition(0);
    ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(100000)));
    Command(32829);
    EXPECT_EQ(103680, pTransport->GetCurrentTick());
    EXPECT_EQ(0, scroll.GetPosition());
    scroll.SetPosition(20000);
    Command(32779);
    EXPECT_EQ(0, pTransport->GetCurrentTick());
    EXPECT_EQ(20000, scroll.GetPosition());
    keys[VK_SCROLL] = 0;
    ::SetKeyboardState(keys);
}

// While MIDI recording runs, Rewind and the jog keys do nothing and are greyed.
TEST_F(ShellTransportCommands, RewindAndJogDoNothingWhileMidiRecordingRuns)
{
    CTransport* pTransport = GetTransport();
    auto* pRecorder = dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(5000)));
    ASSERT_EQ(S_OK, pRecorder->StartRecording(CRecorder::kArrangement));
    for (UINT nId : {32779u, 32828u, 32829u})
    {
        Command(nId);
        EXPECT_EQ(5000, pTransport->GetCurrentTick()) << nId;
        EXPECT_FALSE(Update(nId).bEnabled) << nId;
    }
    ASSERT_TRUE(SUCCEEDED(pRecorder->AbortRecording()));
    for (UINT nId : {32779u, 32828u, 32829u})
        EXPECT_TRUE(Update(nId).bEnabled) << nId;
    Command(32829);
    EXPECT_EQ(7680, pTransport->GetCurrentTick());

    // A preview from the browsers blocks them too, but not while the transport records.
    ASSERT_TRUE(SUCCEEDED(pTransport->SetPlayMode(4)));
    EXPECT_FALSE(Update(32779).bEnabled);
    ASSERT_TRUE(SUCCEEDED(pTransport->SetSongPlay(TRUE)));
    EXPECT_TRUE(Update(32779).bEnabled);
    ASSERT_TRUE(SUCCEEDED(pTransport->SetSongPlay(FALSE)));
    ASSERT_TRUE(SUCCEEDED(pTransport->SetPlayMode(0)));
}

// Ctrl+P: the loop spans the selected clips, at least 960 ticks, and is switched on.
TEST_F(ShellTransportCommands, LoopToSelectionSpansTheClipsAtLeastAQuarterNote)
{
    CTransport* pTransport = GetTransport();
    struct
    {
        LONG lStart;
        LONG lLength;
        LONG lLoopEnd;
    } cases[] = {
        {1920, 100, 2880},
        {3840, 7680, 11520},
        {0, 960, 960},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(SUCCEEDED(pTransport->SetLoopOn(FALSE, FALSE)));
        m_pDoc->SetModifiedFlag(FALSE);
        SelectClip(c.lStart, c.lLength);
        Command(32871);
        EXPECT_EQ(c.lStart, pTransport->GetLoopStart(TRUE)) << c.lLength;
        EXPECT_EQ(c.lLoopEnd, pTransport->GetLoopEnd(TRUE)) << c.lLength;
        EXPECT_TRUE(pTransport->IsLoopOn(TRUE)) << c.lLength;
        EXPECT_TRUE(m_pDoc->IsModified()) << c.lLength;
    }

    // Without a selected clip nothing changes.
    m_pModel->SelectAllInstances(FALSE);
    ASSERT_TRUE(SUCCEEDED(pTransport->SetLoopOn(FALSE, FALSE)));
    m_pDoc->SetModifiedFlag(FALSE);
    const LONG lStart = pTransport->GetLoopStart(TRUE);
    const LONG lEnd = pTransport->GetLoopEnd(TRUE);
    Command(32871);
    EXPECT_FALSE(pTransport->IsLoopOn(TRUE));
    EXPECT_EQ(lStart, pTransport->GetLoopStart(TRUE));
    EXPECT_EQ(lEnd, pTransport->GetLoopEnd(TRUE));
    EXPECT_FALSE(m_pDoc->IsModified());
}

// Record is greyed and does nothing with no track selected and the groove matrix not armed;
// Pattern Preview is greyed with nothing to preview. Without an open device neither starts:
// the engine is asked to reopen it.
TEST_F(ShellTransportCommands, RecordAndPatternPreviewNeedSomethingToRecordOrPreview)
{
    CTransport* pTransport = GetTransport();
    auto* pRecorder = dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    EXPECT_FALSE(Update(32851).bEnabled);
    EXPECT_FALSE(Update(32802).bEnabled);
    EXPECT_EQ(0, Update(32802).nCheck);

    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, nullptr, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    pTrack->SetSelected(TRUE);
    EXPECT_TRUE(Update(32851).bEnabled);

    if (!pTransport->IsDeviceOpen())
    {
        Command(32851);
        Command(32802);
        Command(32803);
        EXPECT_FALSE(pRecorder->IsRecording());
        EXPECT_FALSE(pTransport->IsPlaying());
        EXPECT_FALSE(pTransport->IsReady());
    }
}

// Loop On/Off shows the loop's state with its check mark and is greyed while a command is open,
// as the other edits are.
TEST_F(ShellTransportCommands, LoopOnOffIsCheckedByTheLoopAndGreyedWhileACommandIsOpen)
{
    CTransport* pTransport = GetTransport();
    for (BOOL bLoop : {FALSE, TRUE})
    {
        ASSERT_TRUE(SUCCEEDED(pTransport->SetLoopOn(bLoop, TRUE)));
        const CState idle = Update(32870);
        EXPECT_TRUE(idle.bEnabled) << bLoop;
        EXPECT_EQ(bLoop ? 1 : 0, idle.nCheck);
        CMvCommand* pCommand = nullptr;
        ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pModel, u"Held", 0));
        const CState held = Update(32870);
        EXPECT_FALSE(held.bEnabled) << bLoop;
        EXPECT_EQ(bLoop ? 1 : 0, held.nCheck);
        pCommand->CancelAndDelete();
    }
    pTransport->SetLoopOn(FALSE, TRUE);
}

TEST_F(ShellTransportCommands, LearningARemoteControlNeedsACommand)
{
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->LearnRemoteCommand(POINT{10, 10}, 0xFFFF));
}

namespace
{
    // The application on a virtual card of the kernel-streaming model, its device opened.
    class ShellTransportOnACard : public shelltest::ShellOnACard
    {
    protected:
        ShellTransportOnACard() : ShellOnACard(CStart{.bTestPlugIns = false}) {}

        // The command's update state as the document answers it.
        CState Update(UINT nId) { return UpdateFrom(m_pDoc, nId); }
    };
}

// Record with a selected track while stopped starts MIDI recording in the arrangement, plays as
// a recording, arms the audio recorder; Record again commits the take and disarms, and playback
// goes on.
TEST_F(ShellTransportOnACard, RecordStartsPlaybackAndASecondRecordStopsOnlyTheRecording)
{
    CTransport* pTransport = GetTransport();
    auto* pRecorder = dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_NE(nullptr, pTransport->GetAudioRecorder());
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, nullptr, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    pTrack->SetSelected(TRUE);

    Command(32851);
    EXPECT_TRUE(pRecorder->IsRecording());
    EXPECT_EQ(CRecorder::kArrangement, pRecorder->GetMode());
    EXPECT_TRUE(pTransport->IsPlaying());
    EXPECT_TRUE(pTransport->IsSongPlay());
    EXPECT_TRUE(pTransport->GetAudioRecorder()->IsArmed());
    // While recording the jog keys are greyed.
    EXPECT_FALSE(Update(32829).bEnabled);

    Command(32851);
    EXPECT_FALSE(pRecorder->IsRecording());
    EXPECT_FALSE(pTransport->GetAudioRecorder()->IsArmed());
    EXPECT_TRUE(pTransport->IsPlaying());
    Command(32801);   // Space
    EXPECT_FALSE(pTransport->IsPlaying());
}

// With the groove matrix armed and no track selected, Record records: the matrix's pass begins
// where the transport stood, and Record again ends it while playback goes on. Disarming the
// matrix during a recording ends its pass; arming it again begins one at the play position.
TEST_F(ShellTransportOnACard, RecordRunsTheGrooveMatrixPassWhileTheMatrixIsArmed)
{
    CTransport* pTransport = GetTransport();
    auto* pRecorder = dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    CGroovePane* pPane = GetGroovePane();
    CGroovePaneRecorder* pPass = pPane->GetRecorder();
    EXPECT_FALSE(Update(32851).bEnabled);
    pPane->SetRecordArm(TRUE);
    EXPECT_FALSE(pPass->IsRecording());
    EXPECT_TRUE(Update(32851).bEnabled);
    ASSERT_TRUE(SUCCEEDED(pTransport->Locate(1920)));
    ASSERT_EQ(1920, pTransport->GetPlayPosition(FALSE));

    Command(32851);
    EXPECT_TRUE(pRecorder->IsRecording());
    EXPECT_TRUE(pTransport->IsPlaying());
    EXPECT_TRUE(pPass->IsRecording());
    EXPECT_EQ(1920, pPass->GetPassStart());

    pPane->SetRecordArm(FALSE);
    EXPECT_FALSE(pPass->IsRecording());
    EXPECT_TRUE(pRecorder->IsRecording());
    const LONG lNow = pTransport->GetPlayPosition(FALSE);
    pPane->SetRecordArm(TRUE);
    EXPECT_TRUE(pPass->IsRecording());
    EXPECT_LE(lNow, pPass->GetPassStart());

    Command(32851);
    EXPECT_FALSE(pRecorder->IsRecording());
    EXPECT_FALSE(pPass->IsRecording());
    EXPECT_TRUE(pTransport->IsPlaying());
    // Armed while nothing records, the matrix waits for Record.
    pPane->SetRecordArm(FALSE);
    pPane->SetRecordArm(TRUE);
    EXPECT_FALSE(pPass->IsRecording());
    pPane->SetRecordArm(FALSE);
}

// Shift+Space starts and stops the preview of the active pattern; in step recording it ends the
// recording instead. Pattern Preview is checked while it plays.
TEST_F(ShellTransportOnACard, ShiftSpaceTogglesThePatternPreviewOrEndsStepRecording)
{
    CTransport* pTransport = GetTransport();
    Command(32803);
    EXPECT_TRUE(pTransport->IsPlaying());
    EXPECT_EQ(1, pTransport->GetPlayMode() & 1);
    EXPECT_EQ(1, Update(32802).nCheck);
    EXPECT_FALSE(Update(32802).bEnabled);
    Command(32803);
    EXPECT_FALSE(pTransport->IsPlaying());

    auto* pRecorder = dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    if (pRecorder->StartRecording(CRecorder::kStep) == S_OK)
    {
        Command(32803);
        EXPECT_FALSE(pRecorder->IsRecording());
        EXPECT_FALSE(pTransport->IsPlaying());
    }
}

// Undoing and redoing a tempo edit stops the engine around the edit, then brings back what the
// transport had: the song playing (its record flag set), a pattern preview (a mode bit, the flag
// clear) or stopped, at the song position it stood at.
TEST_F(ShellTransportOnACard, ATempoEditsUndoAndRedoGiveTheTransportBackAsItWas)
{
    CTransport* pTransport = GetTransport();
    struct Case
    {
        const char* what;
        UINT nStart;  // the command that starts the transport, 0 for none
        LONG lTick;
        // A preview plays the pattern from its start; the stop around the edit returns the
        // transport to the song position, and the preview goes on from there.
        bool bPreview;
    };
    const Case cases[] = {
        {"playing the song", 32777, 1920, false},
        {"previewing a pattern", 32803, 960, true},
        {"stopped", 0, 2880, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetCommandHistory()->Clear();
        ASSERT_TRUE(SUCCEEDED(pTransport->Locate(c.lTick)));
        const int nTempo = m_pModel->GetSongTempoMap()[0].m_nTempo;
        ASSERT_EQ(S_OK, m_pModel->SetSongTempoAt(0, nTempo + 3000, TRUE, nullptr));
        if (c.nStart)
            Command(c.nStart);
        const BOOL bPlaying = pTransport->IsPlaying();
        const BOOL bRecordFlag = pTransport->IsSongPlay();
        const LONG lMode = pTransport->GetPlayMode();
        const LONG lTick = pTransport->GetCurrentTick();
        EXPECT_EQ(c.nStart != 0, bPlaying != FALSE);
        EXPECT_EQ(c.nStart == 32777, bRecordFlag != FALSE);
        EXPECT_EQ(c.bPreview, (lMode & 1) != 0);

        for (const bool bUndo : {true, false})
        {
            EXPECT_EQ(S_OK, bUndo ? GetCommandHistory()->Undo() : GetCommandHistory()->Redo()) << bUndo;
            EXPECT_EQ(bUndo ? nTempo : nTempo + 3000, m_pModel->GetSongTempoMap()[0].m_nTempo) << bUndo;
            EXPECT_EQ(bPlaying, pTransport->IsPlaying()) << bUndo;
            EXPECT_EQ(bRecordFlag, pTransport->IsSongPlay()) << bUndo;
            EXPECT_EQ(lMode, pTransport->GetPlayMode()) << bUndo;
            EXPECT_EQ(c.bPreview ? c.lTick : lTick, pTransport->GetCurrentTick()) << bUndo;
        }
        if (c.nStart)
            Command(c.nStart == 32803 ? 32803 : 32801);  // the preview key again, else Space
        EXPECT_FALSE(pTransport->IsPlaying());
        EXPECT_EQ(c.lTick, pTransport->GetCurrentTick());
    }
    GetCommandHistory()->Clear();
}
