// The program on a virtual card: a track strip's volume drag, mute and solo clicks, made with the
// mouse in the main window's track view as the program's start-up builds it, change what the
// card plays, and undo brings the level back.

#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CSynthWrap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackHeaderView.h"
#include "CTrackStrip.h"
#include "CTrackView.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "Headless.h"
#include "ShellOnACard.h"
#include "TestPlugIns.h"

#include <utility>

namespace
{
class TrackStripOnACard : public shelltest::ShellOnACard
{
protected:
    static void Mouse(CWnd* pWnd, UINT uMsg, CPoint pt)
    {
        ASSERT_TRUE(HeadlessMouseInputAt(pWnd->m_hWnd, uMsg, pt.x, pt.y, 0));
        HeadlessPumpMessages();
    }
    static void Click(CWnd* pWnd, CPoint pt)
    {
        Mouse(pWnd, WM_LBUTTONDOWN, pt);
        Mouse(pWnd, WM_LBUTTONUP, pt);
    }

    // A track whose test instrument plays a constant level straight to the main bus, playing,
    // and its strip in the track view.
    CTrackStrip* PlayingTrackStrip(float fLevel)
    {
        EXPECT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
        CTrack* pTrack = nullptr;
        EXPECT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
        if (pTrack == nullptr)
            return nullptr;
        ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        EXPECT_NE(nullptr, pSynth);
        if (pSynth == nullptr)
            return nullptr;
        pSynth->SetLevel(0, fLevel);
        pSynth->Release();
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
        EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        EXPECT_EQ(S_OK, GetTransport()->Play());
        m_card.PlayIntoMemory(1 << 22);
        HeadlessPumpMessages();
        CTrackView* pView = m_pFrame->GetTrackView();
        EXPECT_NE(nullptr, pView);
        if (pView == nullptr || pView->GetStrips().empty())
            return nullptr;
        GetCommandHistory()->Clear();
        m_pDoc->SetModifiedFlag(FALSE);
        return pView->GetTrackStrip(0);
    }
};

TEST_F(TrackStripOnACard, AVolumeDragLowersWhatTheCardPlaysAndUndoRestoresIt)
{
    CTrackStrip* pStrip = PlayingTrackStrip(0.5f);
    ASSERT_NE(nullptr, pStrip);
    const int nBefore = PeakOfLastBuffer(8);
    ASSERT_GT(nBefore, 1000);
    ASSERT_TRUE(pStrip->GetVolume().IsVisible());

    const CPoint from = pStrip->GetVolume().GetRect().CenterPoint();
    Mouse(pStrip, WM_LBUTTONDOWN, from);
    Mouse(pStrip, WM_MOUSEMOVE, CPoint(from.x - 100, from.y));
    Mouse(pStrip, WM_LBUTTONUP, CPoint(from.x - 100, from.y));
    EXPECT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_LT(PeakOfLastBuffer(8), nBefore / 2);

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
}

TEST_F(TrackStripOnACard, AMuteClickSilencesTheTrackAndUndoBringsItBack)
{
    CTrackStrip* pStrip = PlayingTrackStrip(0.5f);
    ASSERT_NE(nullptr, pStrip);
    const int nBefore = PeakOfLastBuffer(8);
    ASSERT_GT(nBefore, 1000);
    ASSERT_TRUE(pStrip->GetMute().IsVisible());

    const CPoint pt = pStrip->GetMute().GetRect().CenterPoint();
    Mouse(pStrip, WM_LBUTTONDOWN, pt);
    Mouse(pStrip, WM_LBUTTONUP, pt);
    EXPECT_TRUE(GetCommandHistory()->CanUndo());
    // Silence, to the last bit of rounding.
    EXPECT_LE(PeakOfLastBuffer(8), 2);

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
}

// A solo click on the quieter of two playing tracks leaves only that track at the card: the
// level falls to its own, not to silence; undo brings the other track back.
TEST_F(TrackStripOnACard, ASoloClickLeavesOnlyThatTrackAtTheCardAndUndoBringsTheOtherBack)
{
    // The quieter track first: the playing one below is added above it.
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pQuiet = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pQuiet));
    ITestPlugIn* pSynth = testplugins::QueryTest(pQuiet->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    pSynth->SetLevel(0, 0.125f);
    pSynth->Release();
    ASSERT_NE(nullptr, PlayingTrackStrip(0.5f));
    CTrackStrip* pQuietStrip = m_pFrame->GetTrackView()->GetTrackStrip(1);
    ASSERT_NE(nullptr, pQuietStrip);
    ASSERT_EQ(pQuiet, pQuietStrip->GetTrack());
    const int nBoth = PeakOfLastBuffer(8);
    ASSERT_GT(nBoth, 1000);
    ASSERT_TRUE(pQuietStrip->GetSolo().IsVisible());

    Click(pQuietStrip, pQuietStrip->GetSolo().GetRect().CenterPoint());
    EXPECT_TRUE(GetCommandHistory()->CanUndo());
    const int nSoloed = PeakOfLastBuffer(8);
    EXPECT_LT(nSoloed, nBoth / 2);
    EXPECT_GT(nSoloed, nBoth / 10) << "the soloed track still plays";

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBoth, PeakOfLastBuffer(8));
}

// The arm button while the transport records: the click is refused (the track stays unarmed and
// the button shows it); once the transport is stopped, the same click arms the track.
TEST_F(TrackStripOnACard, ArmIsRefusedWhileRecordingAndArmsWhenStopped)
{
    CTrackStrip* pStrip = PlayingTrackStrip(0.25f);
    ASSERT_NE(nullptr, pStrip);
    CTrack* pTrack = pStrip->GetTrack();
    ASSERT_NE(nullptr, pTrack);
    ASSERT_TRUE(pStrip->GetArm().IsVisible());
    ASSERT_FALSE(pTrack->IsMidiInputActive());
    // Two points on the button, pressed in turn so that no press makes a double click.
    const CRect rcArm = pStrip->GetArm().GetRect();
    const CPoint arm(rcArm.left + 2, rcArm.CenterPoint().y);
    const CPoint armAside(rcArm.right - 3, rcArm.CenterPoint().y);

    pTrack->SetSelected(TRUE);
    Command(32851);   // Record
    HeadlessPumpMessages();
    IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_TRUE(pRecorder->IsRecording());
    const BOOL bArmedByRecord = pTrack->IsMidiInputActive();
    Click(pStrip, arm);
    EXPECT_EQ(bArmedByRecord, pTrack->IsMidiInputActive());
    EXPECT_EQ(bArmedByRecord ? 1.0 : 0.0, pStrip->GetArm().GetValue());

    Command(32851);   // Record again: the take is filed, playback goes on
    HeadlessPumpMessages();
    ASSERT_FALSE(pRecorder->IsRecording());
    ASSERT_EQ(S_OK, GetTransport()->Stop());
    HeadlessPumpMessages();
    const BOOL bBefore = pTrack->IsMidiInputActive();
    Click(pStrip, armAside);
    EXPECT_NE(bBefore, pTrack->IsMidiInputActive());
    EXPECT_EQ(pTrack->IsMidiInputActive() ? 1.0 : 0.0, pStrip->GetArm().GetValue());
}
}

// Paste in the track view goes through the program clipboard: a press on a track strip makes the
// track data the paste target, and Ctrl+V then pastes the clip copied in the track lanes at the
// play position, as one step that undo takes back.
TEST_F(TrackStripOnACard, CtrlVAfterAPressOnATrackStripPastesAtThePlayPosition)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CPatternInstance clip(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(clip, FALSE, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    HeadlessPumpMessages();
    CTrackView* pView = m_pFrame->GetTrackView();
    ASSERT_NE(nullptr, pView);
    CTrackStrip* pStrip = pView->GetTrackStrip(0);
    ASSERT_NE(nullptr, pStrip);

    m_pModel->SelectAllInstances(TRUE);
    CClipboard* pClipboard = m_pModel->GetClipboard();
    ASSERT_NE(nullptr, pClipboard);
    pClipboard->SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);  // as a press in the track lanes does
    ASSERT_EQ(S_OK, pClipboard->Copy(FALSE));
    m_pModel->SelectAllInstances(FALSE);
    // The bus lanes had the clipboard last: their paste would not take this content.
    pClipboard->SetTargetKind(CClipboard::KIND_ARRANGE_BUSES);
    ASSERT_EQ(S_OK, GetTransport()->Locate(7680));
    ASSERT_EQ(7680, GetTransport()->GetPlayPosition(TRUE));
    GetCommandHistory()->Clear();

    Click(pStrip, pStrip->GetNumberRect().CenterPoint());
    EXPECT_EQ(CClipboard::KIND_TRACK_STRIP, pClipboard->GetTargetKind());
    for (UINT vk : {UINT(VK_CONTROL), UINT('V')})
        HeadlessKeyInput(vk, TRUE);
    for (UINT vk : {UINT('V'), UINT(VK_CONTROL)})
        HeadlessKeyInput(vk, FALSE);
    MSG msg;
    for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
        m_pApp->PumpMessage();

    ASSERT_EQ(2u, pTrack->GetTimeline()->size());
    EXPECT_EQ(7680, (*pTrack->GetTimeline())[1].GetStart());
    EXPECT_EQ(pPattern->GetId(), (*pTrack->GetTimeline())[1].GetPatternId());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(CString(u"Paste into Arrangement"), GetCommandHistory()->GetCommandName(0));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1u, pTrack->GetTimeline()->size());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

// The header's add buttons while the transport records: both are off as long as the MIDI
// recorder records, and on again once it stopped.
TEST_F(TrackStripOnACard, TheHeadersAddButtonsAreOffWhileTheMidiRecorderRecords)
{
    CTrackStrip* pStrip = PlayingTrackStrip(0.25f);
    ASSERT_NE(nullptr, pStrip);
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    auto addButtons = [&] {
        // The header looks at the recorder when the tracks change and on the frame's ticks.
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
        HeadlessPumpMessages();
        return std::make_pair(pHeader->GetAddAudioTrack().IsEnabled() != FALSE,
                              pHeader->GetAddInstrumentTrack().IsEnabled() != FALSE);
    };
    EXPECT_EQ(std::make_pair(true, true), addButtons());
    pStrip->GetTrack()->SetSelected(TRUE);
    Command(32851);   // Record
    HeadlessPumpMessages();
    IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_TRUE(pRecorder->IsRecording());
    EXPECT_EQ(std::make_pair(false, false), addButtons());
    Command(32851);   // Record again: the take is filed
    HeadlessPumpMessages();
    ASSERT_FALSE(pRecorder->IsRecording());
    EXPECT_EQ(std::make_pair(true, true), addButtons());
}
