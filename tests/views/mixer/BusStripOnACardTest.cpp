// The program on a virtual card: a drag on a bus strip's fader, made with the mouse in the main
// window's bus view as the program's start-up builds it, changes what the card plays, and undo
// brings the level back.
#include "CBusStrip.h"
#include "CArrangeSplitterWnd.h"
#include "CBusView.h"
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CContainerInspFrame.h"
#include "CNWMultiBtn.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "COutputCtlsView.h"
#include "CMainStrip.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "Headless.h"
#include "IBus.h"
#include "ShellOnACard.h"
#include "TestPlugIns.h"
#include "IOutputBranch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    class BusStripOnACard : public shelltest::ShellOnACard
    {
    protected:
        static void Mouse(CWnd* pWnd, UINT uMsg, CPoint pt)
        {
            ASSERT_TRUE(HeadlessMouseInputAt(pWnd->m_hWnd, uMsg, pt.x, pt.y, 0));
            HeadlessPumpMessages();
        }

        // A track whose synth plays a constant level, and the bus view opened with the first aux
        // strip in view.
        CTrack* TrackAndFirstAuxStrip(float fLevel, CBusStrip** ppAux)
        {
            *ppAux = nullptr;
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
            m_pFrame->GetArrangeSplitter()->SetBusRowHeight(300);
            HeadlessPumpMessages();
            CBusView* pView = m_pFrame->GetBusView();
            EXPECT_NE(nullptr, pView);
            if (pView == nullptr)
                return nullptr;
            pView->EnsureStripVisible(0);
            HeadlessPumpMessages();
            *ppAux = dynamic_cast<CBusStrip*>(pView->GetStrips().at(0));
            return pTrack;
        }

        static void Click(CWnd* pWnd, CPoint pt)
        {
            Mouse(pWnd, WM_LBUTTONDOWN, pt);
            Mouse(pWnd, WM_LBUTTONUP, pt);
        }

        int StepCount()
        {
            int nCount = -1;
            EXPECT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
            return nCount;
        }
    };
}

TEST_F(BusStripOnACard, AMainStripVolumeDragLowersWhatTheCardPlaysAndUndoRestoresIt)
{
    // A track whose synth plays a constant level, straight to the main bus (a new track's sends
    // start off).
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    pSynth->SetLevel(0, 0.5f);
    pSynth->Release();
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nBefore = PeakOfLastBuffer(8);
    ASSERT_GT(nBefore, 1000);

    // The bus row opened as the splitter's bar is dragged up, the main bus's row in view.
    ASSERT_NE(nullptr, m_pFrame->GetArrangeSplitter());
    m_pFrame->GetArrangeSplitter()->SetBusRowHeight(300);
    HeadlessPumpMessages();
    CBusView* pView = m_pFrame->GetBusView();
    ASSERT_NE(nullptr, pView);
    pView->EnsureStripVisible(static_cast<int>(pView->GetStrips().size()) - 2);
    HeadlessPumpMessages();
    ASSERT_GE(pView->GetStrips().size(), 2u);
    auto* pMain = dynamic_cast<CMainStrip*>(pView->GetStrips()[pView->GetStrips().size() - 2]);
    ASSERT_NE(nullptr, pMain);
    ASSERT_TRUE(pMain->GetVolume().IsVisible());
    GetCommandHistory()->Clear();
    m_pDoc->SetModifiedFlag(FALSE);

    // The fader dragged to the left with the mouse: one step, the document modified.
    const CPoint from = pMain->GetVolume().GetRect().CenterPoint();
    Mouse(pMain, WM_LBUTTONDOWN, from);
    Mouse(pMain, WM_MOUSEMOVE, CPoint(from.x - 100, from.y));
    Mouse(pMain, WM_LBUTTONUP, CPoint(from.x - 100, from.y));
    EXPECT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, GetCommandHistory()->GetCommandName(0).Find(u"Set Master Bus Volume"));
    EXPECT_TRUE(m_pDoc->IsModified());
    const int nAfter = PeakOfLastBuffer(8);
    EXPECT_LT(nAfter, nBefore / 2);

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
}

// The first aux bus fed by the track's send: a drag on its strip's fader files one "Set Aux Bus
// 1 Volume" step and lowers what the card plays, down to the track's direct level at the least;
// a click on its mute silences the bus (the direct level alone is heard); undo restores both.
TEST_F(BusStripOnACard, AnAuxStripsFaderAndMuteChangeWhatTheBusAddsAtTheCard)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    pSynth->SetLevel(0, 0.25f);
    pSynth->Release();
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nDirect = PeakOfLastBuffer(8);
    ASSERT_GT(nDirect, 500);
    IOutputBranch* pOutput = pTrack->GetOutputBranch(0);
    ASSERT_NE(nullptr, pOutput);
    ASSERT_TRUE(SUCCEEDED(pOutput->SetSendEnabled(0, TRUE)));
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    const int nBoth = PeakOfLastBuffer(8);
    ASSERT_GT(nBoth, nDirect + nDirect / 10);

    ASSERT_NE(nullptr, m_pFrame->GetArrangeSplitter());
    m_pFrame->GetArrangeSplitter()->SetBusRowHeight(300);
    HeadlessPumpMessages();
    CBusView* pView = m_pFrame->GetBusView();
    ASSERT_NE(nullptr, pView);
    pView->EnsureStripVisible(0);
    HeadlessPumpMessages();
    auto* pAux = dynamic_cast<CBusStrip*>(pView->GetStrips().at(0));
    ASSERT_NE(nullptr, pAux);
    ASSERT_TRUE(pAux->GetVolume().IsVisible());
    GetCommandHistory()->Clear();

    const CPoint from = pAux->GetVolume().GetRect().CenterPoint();
    Mouse(pAux, WM_LBUTTONDOWN, from);
    Mouse(pAux, WM_MOUSEMOVE, CPoint(from.x - 100, from.y));
    Mouse(pAux, WM_LBUTTONUP, CPoint(from.x - 100, from.y));
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, GetCommandHistory()->GetCommandName(0).Find(u"Set Aux Bus 1 Volume"));
    const int nLowered = PeakOfLastBuffer(8);
    EXPECT_LT(nLowered, nBoth);
    EXPECT_GE(nLowered, nDirect);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBoth, PeakOfLastBuffer(8));

    const CPoint mute = pAux->GetMute().GetRect().CenterPoint();
    Mouse(pAux, WM_LBUTTONDOWN, mute);
    Mouse(pAux, WM_LBUTTONUP, mute);
    EXPECT_NEAR(nDirect, PeakOfLastBuffer(8), 2);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBoth, PeakOfLastBuffer(8));
}

// The first aux bus fed by the track's send, its phase inverted from the strip's menu: the card
// then plays the track's direct level less what the bus adds, and the item chosen again brings
// the sum back.
TEST_F(BusStripOnACard, AnAuxStripsPhaseItemInvertsWhatTheBusAddsAtTheCard)
{
    CBusStrip* pAux = nullptr;
    CTrack* pTrack = TrackAndFirstAuxStrip(0.25f, &pAux);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, pAux);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nDirect = PeakOfLastBuffer(8);
    ASSERT_GT(nDirect, 500);
    IOutputBranch* pOutput = pTrack->GetOutputBranch(0);
    ASSERT_NE(nullptr, pOutput);
    ASSERT_TRUE(SUCCEEDED(pOutput->SetSendEnabled(0, TRUE)));
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    const int nBoth = PeakOfLastBuffer(8);
    const int nAux = nBoth - nDirect;
    ASSERT_GT(nAux, nDirect / 10);

    // A right click off the controls opens the strip's menu; the phase item is chosen.
    const CPoint empty(pAux->GetNameRect().left + 2, pAux->GetNameRect().bottom - 2);
    HeadlessQueueMenuChoice(CBusStrip::kCmdPhaseInvert);
    Mouse(pAux, WM_RBUTTONDOWN, empty);
    Mouse(pAux, WM_RBUTTONUP, empty);
    EXPECT_NEAR(std::abs(nDirect - nAux), PeakOfLastBuffer(8), 3);

    HeadlessQueueMenuChoice(CBusStrip::kCmdPhaseInvert);
    Mouse(pAux, WM_RBUTTONDOWN, empty);
    Mouse(pAux, WM_RBUTTONUP, empty);
    EXPECT_NEAR(nBoth, PeakOfLastBuffer(8), 3);
}

// An aux strip's arm button while the transport records: the click is refused (the bus stays
// unarmed, the button shows it unarmed, no step is filed); once recording stops and the transport
// is stopped, the same click arms the bus, and another disarms it.
TEST_F(BusStripOnACard, AnAuxStripsArmIsRefusedWhileRecordingAndArmsWhenStopped)
{
    CBusStrip* pAux = nullptr;
    CTrack* pTrack = TrackAndFirstAuxStrip(0.25f, &pAux);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, pAux);
    ASSERT_TRUE(pAux->GetArm().IsVisible());
    IBus* pBus = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &pBus));
    ASSERT_FALSE(pBus->IsArmed());
    // Two points on the button, pressed in turn so that no press makes a double click.
    const CRect rcArm = pAux->GetArm().GetRect();
    ASSERT_GE(rcArm.Width(), 12);
    const CPoint arm(rcArm.left + 2, rcArm.CenterPoint().y);
    const CPoint armAside(rcArm.right - 3, rcArm.CenterPoint().y);

    m_card.PlayIntoMemory(1 << 22);
    pTrack->SetSelected(TRUE);
    Command(32851);   // Record
    HeadlessPumpMessages();
    IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_TRUE(pRecorder->IsRecording());
    GetCommandHistory()->Clear();
    Click(pAux, arm);
    EXPECT_FALSE(pBus->IsArmed());
    EXPECT_EQ(0.0, pAux->GetArm().GetValue()) << "the refused button shows the bus's flag again";
    // A second press at once arrives as a double click: refused too, the button not left on.
    Click(pAux, arm);
    EXPECT_FALSE(pBus->IsArmed());
    EXPECT_EQ(0.0, pAux->GetArm().GetValue()) << "a double click does not show a refused arm as on";
    EXPECT_EQ(0, StepCount());

    Command(32851);   // Record again: the take is filed, playback goes on
    HeadlessPumpMessages();
    ASSERT_FALSE(pRecorder->IsRecording());
    ASSERT_EQ(S_OK, GetTransport()->Stop());
    HeadlessPumpMessages();
    const int nSteps = StepCount();
    Click(pAux, armAside);
    EXPECT_TRUE(pBus->IsArmed());
    EXPECT_EQ(1.0, pAux->GetArm().GetValue());
    EXPECT_EQ(nSteps, StepCount());
    Click(pAux, arm);
    EXPECT_FALSE(pBus->IsArmed());
    EXPECT_EQ(0.0, pAux->GetArm().GetValue());
}

// A track's send to the first aux bus, switched on and dragged up with the mouse in the
// inspector's output controls pane: the enable adds the bus's copy at the card, the drag raises
// it as one step, and undo brings back the level heard before the drag.
TEST_F(BusStripOnACard, ASendDragInTheOutputControlsFeedsTheAuxBusAtTheCard)
{
    CBusStrip* pAux = nullptr;
    CTrack* pTrack = TrackAndFirstAuxStrip(0.125f, &pAux);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nDirect = PeakOfLastBuffer(8);
    ASSERT_GT(nDirect, 500);

    ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr)));
    m_pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
    m_pFrame->UpdateInspectorLayout();
    HeadlessPumpMessages();
    CContainerInspFrame* pInsp = m_pFrame->GetContainerInspBar().GetInspFrame();
    ASSERT_NE(nullptr, pInsp);
    auto* pOutputs = dynamic_cast<COutputCtlsView*>(pInsp->GetRowPane(CContainerInspFrame::kOutputRow));
    ASSERT_NE(nullptr, pOutputs);
    ASSERT_EQ(pTrack, pOutputs->GetTrack());
    ASSERT_FALSE(pOutputs->GetSends().empty());
    CFlatHorizCtrl* pSend = pOutputs->GetSends()[0];
    CNWMultiBtn* pEnable = pOutputs->GetEnables()[0];
    ASSERT_TRUE(pSend->IsVisible());

    // The send switched on from its button: the bus's copy joins the direct level.
    Click(pOutputs, pEnable->GetRect().CenterPoint());
    // The switch marks the graph for a rebuild, which the program runs on its refresh tick.
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    const int nSent = PeakOfLastBuffer(8);
    ASSERT_GT(nSent, nDirect + nDirect / 10) << "the enable button feeds the bus";

    GetCommandHistory()->Clear();
    const CPoint from = pSend->GetRect().CenterPoint();
    Mouse(pOutputs, WM_LBUTTONDOWN, from);
    Mouse(pOutputs, WM_MOUSEMOVE, CPoint(from.x + 40, from.y));
    Mouse(pOutputs, WM_LBUTTONUP, CPoint(from.x + 40, from.y));
    EXPECT_EQ(1, StepCount());
    const int nRaised = PeakOfLastBuffer(8);
    EXPECT_GT(nRaised, nSent + nDirect / 20) << "the send drag raises what the bus adds";

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nSent, PeakOfLastBuffer(8));
}

// A quick double click on an aux strip's mute is two presses: the bus is muted and unmuted again,
// the button shows it off and the whole level is heard; no press leaves a value between off and
// on.
TEST_F(BusStripOnACard, ADoubleClickOnAnAuxStripsMuteIsTwoPresses)
{
    CBusStrip* pAux = nullptr;
    CTrack* pTrack = TrackAndFirstAuxStrip(0.25f, &pAux);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, pAux);
    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(0)->SetSendEnabled(0, TRUE)));
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nBoth = PeakOfLastBuffer(8);
    IBus* pBus = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &pBus));
    ASSERT_FALSE(pBus->IsMuted());

    const CPoint mute = pAux->GetMute().GetRect().CenterPoint();
    Click(pAux, mute);
    ASSERT_TRUE(pBus->IsMuted());
    Click(pAux, mute);   // the press arrives as a double click
    EXPECT_FALSE(pBus->IsMuted());
    EXPECT_EQ(0.0, pAux->GetMute().GetValue());
    EXPECT_EQ(nBoth, PeakOfLastBuffer(8));
}

// Paste in the bus view goes through the program clipboard: a press on a bus strip makes the bus
// strips its paste target, and Ctrl+V then pastes what was copied in the bus lanes at the play
// position, as one step that undo takes back.
TEST_F(BusStripOnACard, CtrlVAfterAPressOnABusStripPastesAtThePlayPosition)
{
    CBusStrip* pAux = nullptr;
    CTrack* pTrack = TrackAndFirstAuxStrip(0.25f, &pAux);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, pAux);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CPatternInstance clip(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(clip, FALSE, nullptr));
    m_pModel->SelectAllInstances(TRUE);
    CClipboard* pClipboard = m_pModel->GetClipboard();
    ASSERT_NE(nullptr, pClipboard);
    pClipboard->SetTargetKind(CClipboard::KIND_ARRANGE_BUSES);  // as a press in the bus lanes does
    ASSERT_EQ(S_OK, pClipboard->Copy(FALSE));
    m_pModel->SelectAllInstances(FALSE);
    // The groove matrix had the clipboard last: its paste would not take this content.
    pClipboard->SetTargetKind(CClipboard::KIND_GROOVE_MATRIX);
    ASSERT_EQ(S_OK, GetTransport()->Locate(7680));
    ASSERT_EQ(7680, GetTransport()->GetPlayPosition(TRUE));
    GetCommandHistory()->Clear();
    const int nSteps = StepCount();

    Click(pAux, pAux->GetNumberRect().CenterPoint());
    EXPECT_EQ(CClipboard::KIND_BUS_STRIP, pClipboard->GetTargetKind());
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
    EXPECT_EQ(nSteps + 1, StepCount());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1u, pTrack->GetTimeline()->size());
}
