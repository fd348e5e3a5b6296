// The transport bar of the running application: its look at a wide and a narrow width against
// reference pictures, the displays of the main window's tick at their own rates, the record
// button's blinking, the clicks, the tooltips, the snap-size menu, and the tempo gestures (a
// spinner drag and taps) each leaving one undoable change.

#include "CCommandHistory.h"
#include "CGroovePane.h"
#include "CMainCtrlView.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CNWControl.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "CRecorder.h"
#include "CTempoMap.h"
#include "CTimeKeeper.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ManualClock.h"
#include "MenuApi.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "TextApi.h"
#include "TextContrast.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
class TransportBarControls : public shelltest::ShellStartup
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        m_pFrame = StartWithoutBarState();
        ASSERT_NE(nullptr, m_pFrame);
        m_pView = m_pFrame->GetMainCtrlView();
        ASSERT_NE(nullptr, m_pView);
        m_pDoc = m_pApp->GetOpenDocument();
        ASSERT_NE(nullptr, m_pDoc);
        m_pModel = m_pDoc->GetMidiDoc();
        ASSERT_NE(nullptr, m_pModel);
        m_pDoc->SetModifiedFlag(FALSE);
    }

    void TearDown() override
    {
        GetTransport()->Stop();
        GetTransport()->SetLoopOn(FALSE, FALSE);
        GetTransport()->SetMetronomeMode(0);
        ShellStartup::TearDown();
    }

    CNWControl* Control(int nUserId)
    {
        CNWControl* pControl = m_pView->GetControl(nUserId);
        EXPECT_NE(nullptr, pControl) << nUserId;
        return pControl;
    }

    CString Text(int nUserId)
    {
        CNWControl* pControl = Control(nUserId);
        return pControl ? pControl->GetValueText() : CString();
    }

    // The main window restored at a width; the bar's client width that follows.
    int ResizeTo(int cx)
    {
        m_pFrame->ShowWindow(SW_RESTORE);
        m_pFrame->SetWindowPos(nullptr, 0, 0, cx, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        CRect client;
        m_pView->GetClientRect(&client);
        return client.Width();
    }

    // The bar as a picture, like the reference picture of that name in tests/data/shell but
    // for how fonts are rasterised: at most 2 % of the pixels differ by more than 64 in a
    // channel. MORVANE_PICTURE_DIR keeps the picture where a reviewer can look at it;
    // MORVANE_UPDATE_REFERENCES=1 makes it the reference.
    void ExpectLikeReference(const std::string& name)
    {
        m_pView->Invalidate(FALSE);
        ::UpdateWindow(m_pView->GetSafeHwnd());
        HeadlessPumpMessages();
        ExpectWindowLikeReference(m_pView->GetSafeHwnd(), "shell", name);
    }

    // A double-click on the field's text, the text typed into the edit box that opens (it
    // starts with all selected), Enter; then a key more, if given (Esc closes a box that
    // refused its text).
    void TypeIntoField(int nUserId, const char* pszText, UINT vkThen = 0)
    {
        CNWControl* pControl = Control(nUserId);
        ASSERT_NE(nullptr, pControl);
        const CRect rc = pControl->GetRect();
        const CPoint pt(rc.left + 4, rc.CenterPoint().y);
        SyntheticInput input;
        input.Click(m_pView->m_hWnd, pt.x, pt.y).After(20).Click(m_pView->m_hWnd, pt.x, pt.y);
        input.After(50).Type(pszText).After(10).Press(VK_RETURN);
        if (vkThen != 0)
            input.After(10).Press(vkThen);
        input.Run();
        EXPECT_EQ(0, input.Stalls());
    }

    int HistoryCount()
    {
        int nCount = -1;
        EXPECT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
        return nCount;
    }

    CMainFrame* m_pFrame = nullptr;
    CMainCtrlView* m_pView = nullptr;
    CMorvaDoc* m_pDoc = nullptr;
    CMidiDoc* m_pModel = nullptr;
};

// The visible controls, for overlap checks.
std::vector<CNWControl*> VisibleControls(CMainCtrlView* pView)
{
    std::vector<CNWControl*> visible;
    for (CNWControl* p : pView->GetControls())
        if (p->IsVisible())
            visible.push_back(p);
    return visible;
}
}  // namespace

TEST_F(TransportBarControls, AtAWideAndANarrowWidthTheBarLooksLikeItsPicturesAndNothingOverlaps)
{
    struct Case
    {
        int cx;
        const char* name;
        BOOL bCpuShown;
    };
    for (Case c : {Case{1280, "transport-bar-wide", TRUE}, Case{760, "transport-bar-narrow", FALSE}})
    {
        SCOPED_TRACE(c.name);
        const int cxClient = ResizeTo(c.cx);
        ASSERT_GT(cxClient, 0);
        EXPECT_EQ(c.bCpuShown, Control(CMainCtrlView::kCpu)->IsVisible());
        EXPECT_TRUE(Control(CMainCtrlView::kTempo)->IsVisible());
        // The group keeps 10 pixels from both panels; no two shown controls overlap, and each
        // shown control lies inside the bar.
        EXPECT_GE(m_pView->GetGroupPanel().left - m_pView->GetLeftPanel().right, 10);
        EXPECT_GE(m_pView->GetRightPanel().left - m_pView->GetGroupPanel().right, 10);
        std::vector<CNWControl*> visible = VisibleControls(m_pView);
        for (size_t i = 0; i < visible.size(); ++i)
        {
            EXPECT_LE(visible[i]->GetRect().right, cxClient) << visible[i]->GetUserId();
            for (size_t j = i + 1; j < visible.size(); ++j)
            {
                CRect overlap;
                EXPECT_FALSE(overlap.IntersectRect(visible[i]->GetRect(), visible[j]->GetRect()))
                    << visible[i]->GetUserId() << " and " << visible[j]->GetUserId();
            }
        }
        ExpectLikeReference(c.name);
    }
}

TEST_F(TransportBarControls, TheTickShowsPositionTempoAndLoopEachAtItsRate)
{
    ManualClock clock;
    CTransport* pTransport = GetTransport();
    m_pView->UpdateTick();
    EXPECT_EQ(CString(u"120.00 BPM"), Text(CMainCtrlView::kTempo));

    // One minute at 120 BPM, in hours:minutes:seconds.
    ASSERT_TRUE(SUCCEEDED(pTransport->Locate(120 * 960)));
    m_pView->UpdateTick();
    clock.AdvanceBy(150ms);
    m_pView->UpdateTick();
    EXPECT_EQ(CString(u"0"), Text(CMainCtrlView::kTimeField1));
    EXPECT_EQ(CString(u" 1"), Text(CMainCtrlView::kTimeField2));
    EXPECT_EQ(CString(u" 0"), Text(CMainCtrlView::kTimeField3));

    // Measure 2, beat 3, tick 5 in measure:beat:tick (4/4).
    m_pView->SetTimeFormat(CMainCtrlView::kFormatMbt);
    ASSERT_TRUE(SUCCEEDED(pTransport->Locate(4 * 960 + 2 * 960 + 5)));
    clock.AdvanceBy(150ms);
    m_pView->UpdateTick();
    EXPECT_EQ(CString(u"2"), Text(CMainCtrlView::kTimeField1));
    EXPECT_EQ(CString(u" 3"), Text(CMainCtrlView::kTimeField2));
    EXPECT_EQ(CString(u"005"), Text(CMainCtrlView::kTimeField3));

    // The tempo and the loop show only once their own periods have passed.
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetSongTempoAt(0, 10000, FALSE, nullptr)));
    ASSERT_TRUE(SUCCEEDED(pTransport->SetLoopOn(TRUE, FALSE)));
    clock.AdvanceBy(310ms);
    m_pView->UpdateTick();
    EXPECT_EQ(CString(u"100.00 BPM"), Text(CMainCtrlView::kTempo));
    EXPECT_TRUE(Control(CMainCtrlView::kLoop)->GetCheck());
    EXPECT_EQ(CString(u"Enable Looping: On [L]"), m_pView->GetToolTipText(Control(CMainCtrlView::kLoop)));
    ASSERT_TRUE(SUCCEEDED(pTransport->SetLoopOn(FALSE, FALSE)));
    clock.AdvanceBy(50ms);
    m_pView->UpdateTick();
    EXPECT_TRUE(Control(CMainCtrlView::kLoop)->GetCheck()) << "before 200 ms";
    clock.AdvanceBy(200ms);
    m_pView->UpdateTick();
    EXPECT_FALSE(Control(CMainCtrlView::kLoop)->GetCheck());
    EXPECT_EQ(CString(u"Enable Looping: Off [L]"), m_pView->GetToolTipText(Control(CMainCtrlView::kLoop)));
}

// The CPU figure: checked every 100 ms; while the transport stands, a changed figure waits
// until the last change is a second old (an idle pass's load only jitters, and every change
// repaints the bar); playing, it shows at the next check.
TEST_F(TransportBarControls, StoppedTheCpuFigureChangesAtMostOnceASecond)
{
    ManualClock clock;
    CTransport* pTransport = GetTransport();
    CTimeKeeper* pKeeper = pTransport->GetTimeKeeper();
    ASSERT_NE(nullptr, pKeeper);
    const float fPeriod = pKeeper->GetPeriod();
    // One buffer so long that it alone decides the smoothed load, a share of it spent.
    auto setLoad = [&](int nPercent) {
        pKeeper->SetPeriod(3000.0f);
        pKeeper->OnBufferStart();
        clock.AdvanceBy(std::chrono::milliseconds(30 * nPercent));
        pKeeper->OnBufferEnd();
    };
    auto tickAfter = [&](std::chrono::milliseconds step) {
        clock.AdvanceBy(step);
        m_pView->UpdateTick();
        return Text(CMainCtrlView::kCpu);
    };
    setLoad(7);
    EXPECT_EQ(CString(u"7%"), tickAfter(1000ms));
    setLoad(3);
    EXPECT_EQ(CString(u"7%"), tickAfter(110ms)) << "a changed figure 0.2 s after the last";
    EXPECT_EQ(CString(u"7%"), tickAfter(500ms));
    EXPECT_EQ(CString(u"3%"), tickAfter(400ms)) << "a second after the last change";
    setLoad(3);
    EXPECT_EQ(CString(u"3%"), tickAfter(110ms));

    ASSERT_EQ(S_OK, pTransport->Play());
    setLoad(9);
    EXPECT_EQ(CString(u"9%"), tickAfter(110ms)) << "playing: at the next check";
    setLoad(4);
    EXPECT_EQ(CString(u"4%"), tickAfter(110ms));
    EXPECT_EQ(S_OK, pTransport->Stop());
    pKeeper->SetPeriod(fPeriod);
}

// The CPU button shows its figure whenever its text is not the figure's, also with the figure
// unchanged: a blank button at a load of 0 %, and a text put there by anything else.
TEST_F(TransportBarControls, TheCpuButtonShowsItsFigureWhateverTextItHeld)
{
    ManualClock clock;
    CTimeKeeper* pKeeper = GetTransport()->GetTimeKeeper();
    ASSERT_NE(nullptr, pKeeper);
    const float fPeriod = pKeeper->GetPeriod();
    // One long buffer with nothing spent in it: a load of 0 %.
    pKeeper->SetPeriod(3000.0f);
    pKeeper->OnBufferStart();
    pKeeper->OnBufferEnd();
    auto tickAfter = [&](std::chrono::milliseconds step) {
        clock.AdvanceBy(step);
        m_pView->UpdateTick();
        return Text(CMainCtrlView::kCpu);
    };
    ASSERT_EQ(CString(u"0%"), tickAfter(1000ms));
    struct Held
    {
        const char16_t* pszText;
        const char* pszWhat;
    };
    for (const Held& held : {Held{u"", "blank"}, Held{u"55%", "another figure"}})
    {
        Control(CMainCtrlView::kCpu)->GetValueTextBuffer() = held.pszText;
        EXPECT_EQ(CString(u"0%"), tickAfter(1000ms)) << held.pszWhat;
    }
    pKeeper->SetPeriod(fPeriod);
}

// The tick repaints only what changed: stopped, with the same figures tick after tick, the bar
// is left with nothing to paint; a new CPU figure repaints its button alone (not the master
// fader beside it, whose value did not change); a load that hovers within a point of the figure
// shown (an idle pass's jitter about a rounding boundary) changes nothing.
TEST_F(TransportBarControls, TheTickRepaintsOnlyWhatChanged)
{
    ManualClock clock;
    ASSERT_GT(ResizeTo(1280), 0);
    CNWControl* pCpu = Control(CMainCtrlView::kCpu);
    ASSERT_TRUE(pCpu->IsVisible());
    CTimeKeeper* pKeeper = GetTransport()->GetTimeKeeper();
    ASSERT_NE(nullptr, pKeeper);
    const float fPeriod = pKeeper->GetPeriod();
    // One buffer so long that it alone decides the smoothed load, a share of it spent (in
    // tenths of a per cent).
    auto setLoad = [&](int nTenths) {
        pKeeper->SetPeriod(3000.0f);
        pKeeper->OnBufferStart();
        clock.AdvanceBy(std::chrono::milliseconds(3 * nTenths));
        pKeeper->OnBufferEnd();
    };
    // What the tick after a step left to paint, after all before was painted: "" for nothing.
    const HWND hWnd = m_pView->GetSafeHwnd();
    auto paintedAfterTick = [&](std::chrono::milliseconds step) {
        ::UpdateWindow(hWnd);
        clock.AdvanceBy(step);
        m_pView->UpdateTick();
        CRect rc;
        if (!::GetUpdateRect(hWnd, &rc, FALSE))
            return std::string();
        return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " + std::to_string(rc.Width()) + "x" +
               std::to_string(rc.Height());
    };
    const CRect rcCpu = pCpu->GetRect();
    const std::string cpuBox = std::to_string(rcCpu.left) + "," + std::to_string(rcCpu.top) + " " + std::to_string(rcCpu.Width()) +
                               "x" + std::to_string(rcCpu.Height());
    setLoad(70);
    paintedAfterTick(1000ms);
    ASSERT_EQ(CString(u"7%"), Text(CMainCtrlView::kCpu));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ("", paintedAfterTick(30ms)) << "tick " << i << " with nothing changed";
    setLoad(30);
    EXPECT_EQ(cpuBox, paintedAfterTick(1000ms)) << "a new figure: the CPU button alone";
    EXPECT_EQ(CString(u"3%"), Text(CMainCtrlView::kCpu));
    EXPECT_EQ("", paintedAfterTick(1000ms));
    for (int nTenths : {36, 24, 38, 21})
    {
        setLoad(nTenths);
        EXPECT_EQ("", paintedAfterTick(1000ms)) << nTenths << " tenths of a per cent, 3 shown";
        EXPECT_EQ(CString(u"3%"), Text(CMainCtrlView::kCpu));
    }
    setLoad(41);
    EXPECT_EQ(cpuBox, paintedAfterTick(1000ms));
    EXPECT_EQ(CString(u"4%"), Text(CMainCtrlView::kCpu));
    // Playing, every new figure shows at the next check, however near the one shown.
    ASSERT_EQ(S_OK, GetTransport()->Play());
    setLoad(34);
    paintedAfterTick(110ms);
    EXPECT_EQ(CString(u"3%"), Text(CMainCtrlView::kCpu));
    EXPECT_EQ(S_OK, GetTransport()->Stop());
    pKeeper->SetPeriod(fPeriod);
}

TEST_F(TransportBarControls, TheRecordButtonBlinksOnlyWhileATrackIsArmed)
{
    ManualClock clock;
    auto* pRecord = dynamic_cast<CNWMultiBtn*>(Control(CMainCtrlView::kRecord));
    ASSERT_NE(nullptr, pRecord);
    const int nState = pRecord->GetState();
    for (int i = 0; i < 4; ++i)
    {
        clock.AdvanceBy(160ms);
        m_pView->UpdateTick();
    }
    EXPECT_EQ(nState, pRecord->GetState());
    EXPECT_FALSE(Control(CMainCtrlView::kGlobalArm)->GetCheck());

    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, nullptr, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ASSERT_TRUE(SUCCEEDED(pTrack->SetMidiInputActive(TRUE)));
    std::vector<int> states;
    for (int i = 0; i < 3; ++i)
    {
        clock.AdvanceBy(160ms);
        m_pView->UpdateTick();
        states.push_back(pRecord->GetState());
    }
    EXPECT_NE(states[0], states[1]);
    EXPECT_NE(states[1], states[2]);
    EXPECT_TRUE(Control(CMainCtrlView::kGlobalArm)->GetCheck());

    // The global arm button clears every input: the blinking stops with it.
    m_pView->OnControlClicked(Control(CMainCtrlView::kGlobalArm), 0);
    EXPECT_FALSE(pTrack->IsMidiInputActive());
    clock.AdvanceBy(160ms);
    m_pView->UpdateTick();
    EXPECT_FALSE(Control(CMainCtrlView::kGlobalArm)->GetCheck());
    m_pView->RefreshControls();
    EXPECT_FALSE(pRecord->IsEnabled());

    // The groove matrix armed to record makes it blink and enables it too; no track is armed.
    GetGroovePane()->SetRecordArm(TRUE);
    m_pView->RefreshControls();
    EXPECT_TRUE(pRecord->IsEnabled());
    states.clear();
    for (int i = 0; i < 2; ++i)
    {
        clock.AdvanceBy(160ms);
        m_pView->UpdateTick();
        states.push_back(pRecord->GetState());
    }
    EXPECT_NE(states[0], states[1]);
    EXPECT_FALSE(Control(CMainCtrlView::kGlobalArm)->GetCheck());
    GetGroovePane()->SetRecordArm(FALSE);
}

// The record button is lit while the arrangement records, not while a pattern records.
TEST_F(TransportBarControls, TheRecordButtonIsLitWhileTheArrangementRecords)
{
    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    CNWControl* pRecord = Control(CMainCtrlView::kRecord);
    ASSERT_NE(nullptr, pRecord);
    struct Case
    {
        LONG lMode;
        BOOL bLit;
    };
    for (const Case& c : {Case{CRecorder::kPattern, FALSE}, Case{CRecorder::kArrangement, TRUE}})
    {
        ASSERT_EQ(S_OK, pRecorder->StartRecording(c.lMode)) << c.lMode;
        m_pView->UpdateTick();
        EXPECT_EQ(c.bLit, pRecord->GetCheck()) << c.lMode;
        ASSERT_TRUE(SUCCEEDED(pRecorder->AbortRecording()));
    }
}

TEST_F(TransportBarControls, ClicksSwitchWhatTheButtonsShowAndMarkTheDocument)
{
    CTransport* pTransport = GetTransport();
    CSnapper& snapper = m_pFrame->GetLayout().GetSnapper();
    struct Case
    {
        int nUserId;
        const char* what;
        std::function<bool()> state;
        BOOL bModifies;
    };
    const Case cases[] = {
        {CMainCtrlView::kLoop, "loop", [&] { return pTransport->IsLoopOn(FALSE) != FALSE; }, TRUE},
        {CMainCtrlView::kMetronome, "metronome", [&] { return pTransport->GetMetronomeMode() != 0; }, TRUE},
        {CMainCtrlView::kSnap, "snap", [&] { return snapper.IsSnapOn() != FALSE; }, TRUE},
        {CMainCtrlView::kAutomationTool, "automation tool", [&] { return m_pFrame->GetAutomationMode() == 1; }, FALSE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pDoc->SetModifiedFlag(FALSE);
        const bool bBefore = c.state();
        m_pView->OnControlClicked(Control(c.nUserId), 0);
        EXPECT_NE(bBefore, c.state());
        EXPECT_EQ(c.state(), Control(c.nUserId)->GetCheck() != FALSE);
        EXPECT_EQ(c.bModifies, m_pDoc->IsModified());
    }
    // The selection tool lights alone again.
    m_pView->OnControlClicked(Control(CMainCtrlView::kSelectionTool), 0);
    EXPECT_EQ(0, m_pFrame->GetAutomationMode());
    EXPECT_TRUE(Control(CMainCtrlView::kSelectionTool)->GetCheck());
    EXPECT_FALSE(Control(CMainCtrlView::kAutomationTool)->GetCheck());
}

TEST_F(TransportBarControls, TheSnapSizeMenuSetsTheGridAndTheButtonShowsIt)
{
    CSnapper& snapper = m_pFrame->GetLayout().GetSnapper();
    snapper.SetGrid(CTimeGrid::kQuarterNote);
    m_pView->RefreshControls();
    EXPECT_EQ(CString(CTimeGrid::GridShortLabel(CTimeGrid::kQuarterNote)), Text(CMainCtrlView::kSnapSize));

    // Triplet on a quarter note, then the sixteenth keeps the flag.
    HeadlessQueueMenuChoice(CMainCtrlView::ID_SNAP_TRIPLET);
    m_pView->OnControlClicked(Control(CMainCtrlView::kSnapSize), 0);
    EXPECT_EQ(3, snapper.GetKind());
    EXPECT_TRUE(m_pDoc->IsModified());
    HeadlessQueueMenuChoice(CMainCtrlView::ID_SNAP_SIXTEENTH);
    m_pView->OnControlClicked(Control(CMainCtrlView::kSnapSize), 0);
    EXPECT_EQ(7, snapper.GetKind());
    EXPECT_EQ(CString(CTimeGrid::GridShortLabel(7)), Text(CMainCtrlView::kSnapSize));
    // Snapping off, the grid chosen again switches it on.
    snapper.SetSnapOn(FALSE);
    HeadlessQueueMenuChoice(CMainCtrlView::ID_SNAP_MEASURE);
    m_pView->OnControlClicked(Control(CMainCtrlView::kSnapSize), 0);
    EXPECT_EQ(CTimeGrid::kMeasure, snapper.GetKind());
    EXPECT_TRUE(snapper.IsSnapOn());
}

TEST_F(TransportBarControls, ATempoDragWhileStoppedLeavesOneUndoableChange)
{
    CCommandHistory* pHistory = GetCommandHistory();
    int nBefore = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nBefore));
    // The spinner's drag: one edit gesture, steps reported as 1.0 (up) or 0.0 (down), the
    // value resting at 0.5 between them.
    CNWControl* pTempo = Control(CMainCtrlView::kTempo);
    pTempo->BeginEdit();
    for (double step : {1.0, 1.0, 1.0, 0.0})
    {
        pTempo->SetValue(step, TRUE);
        pTempo->SetValue(0.5, FALSE);
    }
    // Live steps change the song tempo without an undo entry.
    EXPECT_EQ(12200, m_pModel->GetSongTempoMap().TempoAtTick(0));
    int nDuring = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nDuring));
    EXPECT_EQ(nBefore, nDuring);
    EXPECT_EQ(CString(u"122.00 BPM"), Text(CMainCtrlView::kTempo));
    pTempo->EndEdit();
    int nAfter = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nAfter));
    EXPECT_EQ(nBefore + 1, nAfter);
    const CString strName = pHistory->GetCommandName(0);
    EXPECT_NE(-1, strName.Find(u"120.0"));
    EXPECT_NE(-1, strName.Find(u"122.0"));
    EXPECT_EQ(0, m_pView->GetRememberedTempo());
    // Undo goes back to the tempo before the drag.
    ASSERT_EQ(S_OK, pHistory->Undo());
    EXPECT_EQ(12000, m_pModel->GetSongTempoMap().TempoAtTick(0));
}

TEST_F(TransportBarControls, TapsHalfASecondApartSetOneHundredTwentyAndEachIsOneUndoStep)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetSongTempoAt(0, 9000, FALSE, nullptr)));
    ManualClock clock;
    CCommandHistory* pHistory = GetCommandHistory();
    int nBefore = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nBefore));
    m_pView->TapTempo();
    EXPECT_EQ(9000, m_pModel->GetSongTempoMap().TempoAtTick(0)) << "the first tap only starts a series";
    for (int i = 0; i < 2; ++i)
    {
        clock.AdvanceBy(500ms);
        m_pView->TapTempo();
        EXPECT_EQ(12000, m_pModel->GetSongTempoMap().TempoAtTick(0)) << i;
    }
    int nAfter = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nAfter));
    // The second tap changed 90 to 120; the third found 120 already and made no entry.
    EXPECT_EQ(nBefore + 1, nAfter);
    EXPECT_EQ(CString(u"120.00 BPM"), Text(CMainCtrlView::kTempo));
    // A pause longer than the slowest tempo allows starts again.
    clock.AdvanceBy(1300ms);
    m_pView->TapTempo();
    EXPECT_EQ(12000, m_pModel->GetSongTempoMap().TempoAtTick(0));
}

TEST_F(TransportBarControls, ATypedTempoIsOneUndoStepAndMarksTheProject)
{
    const int nBefore = HistoryCount();
    TypeIntoField(CMainCtrlView::kTempo, "98.5");
    EXPECT_EQ(9850, m_pModel->GetSongTempoMap().TempoAtTick(0));
    EXPECT_EQ(CString(u"98.50 BPM"), Text(CMainCtrlView::kTempo));
    EXPECT_EQ(nBefore + 1, HistoryCount());
    EXPECT_TRUE(m_pDoc->IsModified());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(12000, m_pModel->GetSongTempoMap().TempoAtTick(0));
}

TEST_F(TransportBarControls, EachClickOnTheTempoArrowsStepsItAsOneUndoStep)
{
    auto* pTempo = dynamic_cast<CNWSpinner*>(Control(CMainCtrlView::kTempo));
    ASSERT_NE(nullptr, pTempo);
    const CRect arrows = pTempo->GetButtonArea();
    ASSERT_FALSE(arrows.IsRectEmpty());
    const int nBefore = HistoryCount();
    // The upper half steps up, the lower half down; clicks far enough apart not to be a double
    // click, then two quick ones on the up arrow, each a step. The pointer rests on the arrows
    // first, long enough for the tooltip to show.
    const CPoint up(arrows.CenterPoint().x, arrows.top + 2), down(arrows.CenterPoint().x, arrows.bottom - 2);
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_pView->m_hWnd, up.x, up.y).After(3000);
    input.Click(m_pView->m_hWnd, up.x, up.y).After(1000).Click(m_pView->m_hWnd, up.x, up.y);
    input.After(1000).Click(m_pView->m_hWnd, down.x, down.y);
    input.After(1000).Click(m_pView->m_hWnd, up.x, up.y).After(50).Click(m_pView->m_hWnd, up.x, up.y);
    input.Run();
    EXPECT_EQ(12300, m_pModel->GetSongTempoMap().TempoAtTick(0));
    EXPECT_EQ(CString(u"123.00 BPM"), Text(CMainCtrlView::kTempo));
    EXPECT_EQ(nBefore + 5, HistoryCount());
    EXPECT_TRUE(m_pDoc->IsModified());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(12200, m_pModel->GetSongTempoMap().TempoAtTick(0));
}

// The position is where the transport stands, not an edit of the project: no undo step.
TEST_F(TransportBarControls, APositionTypedIntoAFieldMovesTheTransportThere)
{
    CTransport* pTransport = GetTransport();
    const int nBefore = HistoryCount();
    struct Case
    {
        int nFormat;
        int nUserId;
        const char* text;
        LONGLONG llFrom;
        LONGLONG llTick;
    };
    const Case cases[] = {
        // Two minutes at 120 BPM; then 3 seconds more.
        {CMainCtrlView::kFormatHms, CMainCtrlView::kTimeField2, "2", 0, 240 * 960},
        {CMainCtrlView::kFormatHms, CMainCtrlView::kTimeField3, "3", 240 * 960, 246 * 960},
        // Measure 3 of 4/4 from the start, then beat 2 of it, then tick 17.
        {CMainCtrlView::kFormatMbt, CMainCtrlView::kTimeField1, "3", 0, 8 * 960},
        {CMainCtrlView::kFormatMbt, CMainCtrlView::kTimeField2, "2", 8 * 960, 9 * 960},
        {CMainCtrlView::kFormatMbt, CMainCtrlView::kTimeField3, "17", 9 * 960, 9 * 960 + 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(SUCCEEDED(pTransport->Locate(c.llFrom)));
        m_pView->SetTimeFormat(c.nFormat);
        TypeIntoField(c.nUserId, c.text);
        EXPECT_EQ(c.llTick, pTransport->GetPlayPosition(TRUE));
    }
    EXPECT_EQ(CString(u"3"), Text(CMainCtrlView::kTimeField1));
    EXPECT_EQ(nBefore, HistoryCount());
    EXPECT_FALSE(m_pDoc->IsModified());
}

TEST_F(TransportBarControls, ASwingTypedIntoItsFieldSetsTheSwingAndMarksTheProject)
{
    TypeIntoField(CMainCtrlView::kSwing, "30");
    EXPECT_FLOAT_EQ(0.30f, m_pModel->GetSwing());
    EXPECT_EQ(CString(u"30"), Text(CMainCtrlView::kSwing));
    EXPECT_TRUE(m_pDoc->IsModified());
    // Text the field refuses keeps the box open; Esc then changes nothing.
    m_pDoc->SetModifiedFlag(FALSE);
    TypeIntoField(CMainCtrlView::kSwing, "130", VK_ESCAPE);
    EXPECT_FLOAT_EQ(0.30f, m_pModel->GetSwing());
    EXPECT_FALSE(m_pDoc->IsModified());
}

TEST_F(TransportBarControls, TheTimeFormatMenuOfATimeFieldSwitchesTheFormat)
{
    ASSERT_TRUE(SUCCEEDED(GetTransport()->Locate(4 * 960 + 2 * 960 + 5)));
    m_pView->SetTimeFormat(CMainCtrlView::kFormatHms);
    const CRect rc = Control(CMainCtrlView::kTimeField2)->GetRect();
    const CPoint pt = rc.CenterPoint();
    // A right-click opens the menu of one item; Down and Enter choose it.
    auto chooseFromMenu = [&] {
        SyntheticInput input;
        input.Mouse(WM_RBUTTONDOWN, m_pView->m_hWnd, pt.x, pt.y).After(10).Mouse(WM_RBUTTONUP, m_pView->m_hWnd, pt.x, pt.y);
        input.After(100).Press(VK_DOWN).After(10).Press(VK_RETURN);
        input.Run();
        EXPECT_EQ(0, input.Stalls());
    };
    chooseFromMenu();
    EXPECT_EQ(CMainCtrlView::kFormatMbt, m_pView->GetTimeFormat());
    EXPECT_EQ(CString(u"2"), Text(CMainCtrlView::kTimeField1));
    EXPECT_EQ(CString(u"005"), Text(CMainCtrlView::kTimeField3));
    chooseFromMenu();
    EXPECT_EQ(CMainCtrlView::kFormatHms, m_pView->GetTimeFormat());
    EXPECT_EQ(CString(u"0"), Text(CMainCtrlView::kTimeField1));
}

// The widest texts of each time field fit its text area in its own font (drawn, a text that
// does not fit ends in "...").
TEST_F(TransportBarControls, TheTimeFieldsWidestTextsFitTheirFields)
{
    CTransport* pTransport = GetTransport();
    struct Case
    {
        int nFormat;
        LONGLONG llTick;
        const char* what;
    };
    // 23:59:59 at 120 BPM; measure 999, beat 4, tick 959 in 4/4.
    const Case cases[] = {
        {CMainCtrlView::kFormatHms, (23LL * 3600 + 59 * 60 + 59) * 2 * 960, "23:59:59"},
        {CMainCtrlView::kFormatMbt, 998LL * 4 * 960 + 3 * 960 + 959, "999:4:959"},
    };
    ManualClock clock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pView->SetTimeFormat(c.nFormat);
        ASSERT_TRUE(SUCCEEDED(pTransport->Locate(c.llTick)));
        clock.AdvanceBy(150ms);
        m_pView->UpdateTick();
        CClientDC dc(m_pView);
        for (int nUserId : {CMainCtrlView::kTimeField1, CMainCtrlView::kTimeField2, CMainCtrlView::kTimeField3})
        {
            auto* pField = dynamic_cast<CNWSpinner*>(Control(nUserId));
            ASSERT_NE(nullptr, pField);
            const CString strText = pField->GetValueText();
            ASSERT_FALSE(strText.IsEmpty()) << nUserId;
            CFont* pOld = dc.SelectObject(pField->GetOwnFont());
            const CSize extent = dc.GetTextExtent(strText);
            dc.SelectObject(pOld);
            EXPECT_LE(extent.cx, pField->GetValueArea().Width()) << nUserId << " \"" << ToUtf8(static_cast<LPCWSTR>(strText)) << "\"";
        }
    }
}

// The texts of the fields and of the TAP, snap-size and CPU buttons read on their faces, and the
// buttons' texts also while the pointer is over them (their hot text colour).
TEST_F(TransportBarControls, TheFieldAndButtonTextsReadPlainAndUnderThePointer)
{
    ASSERT_GT(ResizeTo(1280), 0);
    m_pView->UpdateTick();
    const int texts[] = {CMainCtrlView::kTempo,      CMainCtrlView::kTap,        CMainCtrlView::kTimeField1,
                         CMainCtrlView::kTimeField2, CMainCtrlView::kTimeField3, CMainCtrlView::kSnapSize,
                         CMainCtrlView::kSwing,      CMainCtrlView::kCpu};
    auto expectReadable = [&](int nUserId, const char* pszState) {
        // A field's text beside its arrows; a button's inside its frame.
        auto* pField = dynamic_cast<CNWSpinner*>(Control(nUserId));
        CRect rc = pField != nullptr ? pField->GetValueArea() : Control(nUserId)->GetRect();
        rc.DeflateRect(2, 2);
        const TextContrast text = MeasureTextContrast(m_pView->GetSafeHwnd(), rc);
        EXPECT_GE(text.dRatio, 4.5) << nUserId << " " << pszState;
        EXPECT_GT(text.nTextPixels, 6) << nUserId << " " << pszState;
    };
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    for (int nUserId : texts)
        expectReadable(nUserId, "plain");
    SyntheticInput input;
    for (int nUserId : {CMainCtrlView::kTap, CMainCtrlView::kSnapSize, CMainCtrlView::kCpu})
    {
        const CPoint pt = Control(nUserId)->GetRect().CenterPoint();
        input.Mouse(WM_MOUSEMOVE, m_pView->GetSafeHwnd(), pt.x, pt.y).After(20).Do([&, nUserId] {
            m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            EXPECT_NE(0, Control(nUserId)->GetStateField(NWST_HOVER)) << nUserId;
            expectReadable(nUserId, "under the pointer");
        });
        input.After(20);
    }
    input.Run();
    EXPECT_EQ(0, input.Stalls());
}

// A drag with the play position between two tempo changes: its steps make a change there, and
// the gesture's one command holds it, so that one undo gives back the map the drag found.
TEST_F(TransportBarControls, ATempoDragOffATempoChangeIsUndoneWhole)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetSongTempoAt(3840, 10000, FALSE, nullptr)));
    ASSERT_EQ(S_OK, GetTransport()->Locate(1000));
    const auto tempos = [&] {
        std::vector<std::pair<int, int>> list;
        for (const CTempo& t : m_pModel->GetSongTempoMap())
            list.emplace_back(t.m_nTick, t.m_nTempo);
        return list;
    };
    const auto before = tempos();
    CCommandHistory* pHistory = GetCommandHistory();
    int nBefore = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nBefore));
    CNWControl* pTempo = Control(CMainCtrlView::kTempo);
    pTempo->BeginEdit();
    for (double step : {1.0, 1.0})
    {
        pTempo->SetValue(step, TRUE);
        pTempo->SetValue(0.5, FALSE);
    }
    pTempo->EndEdit();
    int nAfter = 0;
    ASSERT_EQ(S_OK, pHistory->GetCount(&nAfter));
    EXPECT_EQ(nBefore + 1, nAfter);
    EXPECT_EQ(12200, m_pModel->GetSongTempoMap().TempoAtTick(1000));
    EXPECT_EQ(10000, m_pModel->GetSongTempoMap().TempoAtTick(3840));
    const auto after = tempos();
    ASSERT_EQ(S_OK, pHistory->Undo());
    EXPECT_EQ(before, tempos());
    ASSERT_EQ(S_OK, pHistory->Redo());
    EXPECT_EQ(after, tempos());
}
