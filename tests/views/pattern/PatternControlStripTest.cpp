// The pattern editor's first control strip in the started program on the data project: its
// layout by width (the gap, the name control and the lane selector growing in that order, the
// band hiding what passes it), the controls each pattern kind shows, a few painted places, the
// length spinner's clicks each one undo entry, recording and preview, and the tooltips.

#include "AfxCtrls.h"
#include "AutomationParamMenu.h"
#include "CArrangeViewTracks.h"
#include "CCommandHistory.h"
#include "CDropDownCtrl.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CNWControl.h"
#include "CNWSpinner.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CRecorder.h"
#include "CTabInspectorBar.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "Headless.h"
#include "ManualClock.h"
#include "MenuApi.h"
#include "SharedShell.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace
{
constexpr int kAllIds[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, -1, 11, 12, 13, 14};

class PatternControlStrip : public shelltest::SharedShell
{
protected:
    static void SetUpTestSuite() { StartForSuite(); }
    static void TearDownTestSuite() { EndForSuite(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Resume());
        ASSERT_NO_FATAL_FAILURE(OpenDataProject("/projects/TwoMidiTracks.mvp"));
        CMainFrame* pFrame = CMainFrame::GetMainFrame();
        ASSERT_NE(nullptr, pFrame);
        if (CTabInspectorBar* pBar = pFrame->GetTabInspectorBar())
            pBar->SetDockedHeight(420);
        pFrame->RecalcLayout();
        HeadlessPumpMessages();
        CPatternEditorView* pView = pFrame->GetPatternEditorView();
        ASSERT_NE(nullptr, pView);
        m_pSplitter = pView->GetSplitter();
        ASSERT_NE(nullptr, m_pSplitter);
        m_pStrip = m_pSplitter->GetControlsView();
        ASSERT_NE(nullptr, m_pStrip);
        ASSERT_EQ(m_pSplitter, m_pStrip->GetEditorWindow());
        ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &m_pTrack));
        ASSERT_NE(nullptr, m_pTrack);
        Model()->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr);
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    CNWControl* C(int nId) { return m_pStrip->GetControl(nId); }
    int W(int nId) { return C(nId)->GetRect().Width(); }

    CPattern* Activate(CPattern* pPattern)
    {
        Model()->SetActivePatternInstanceNoUndo(-1);
        Model()->SetActivePattern(pPattern ? pPattern->GetId() : -1, nullptr);
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        return pPattern;
    }
    CPattern* ActivateNew(LONG lType, LONG lLength)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, lType)) || !pPattern)
            return nullptr;
        pPattern->SetDuration(lLength);
        return Activate(pPattern);
    }
    CPattern* ActivateTrackPattern()
    {
        CPatternInstance* pInstance = m_pTrack->GetTimelineInstance(0);
        if (!pInstance)
            return nullptr;
        Model()->SetActivePattern(pInstance->GetPatternId(), nullptr);
        Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(pInstance->GetInstanceId()));
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        CPattern* pPattern = nullptr;
        Model()->GetActivePattern(&pPattern);
        return pPattern;
    }
    void SetWidth(int cx)
    {
        m_pStrip->MoveWindow(0, 0, cx, CPatternEditorSplitter::kStripRowHeight, FALSE);
        HeadlessPumpMessages();
    }
    // The client width that makes the layout's first gap u0 for the full form.
    int WidthForGap(int u0)
    {
        const int F1 = W(10) + W(4) + W(3) + W(1) + W(0) + 41;
        const int F2 = W(6) + W(8) + 143 + W(7) - 1;
        const int K = (W(12) - 1) + W(14) + (W(11) - 1) + (W(-1) + 3) + F2 + F1;
        return 2 * u0 + K + 34;
    }
    void Click(HWND hWnd, POINT pt)
    {
        HeadlessMouseInputAt(hWnd, WM_MOUSEMOVE, pt.x, pt.y, 0);
        HeadlessMouseInputAt(hWnd, WM_LBUTTONDOWN, pt.x, pt.y, 0);
        HeadlessMouseInputAt(hWnd, WM_LBUTTONUP, pt.x, pt.y, 0);
        HeadlessPumpMessages();
    }

    CPatternEditorSplitter* m_pSplitter = nullptr;
    CPSEQControlsView* m_pStrip = nullptr;
    CTrack* m_pTrack = nullptr;
};
}

// The gap and the growth order by width: the name control grows first (to 185), then the lane
// selector by at most 8 (to 153); under a gap of 6 nothing is resized (sizes stay as the last
// layout left them) and what passes the band's right edge (client right - 14) is hidden.
TEST_F(PatternControlStrip, LayoutGrowsTheNameThenTheLaneAndHidesWhatPassesTheBand)
{
    ASSERT_NE(nullptr, ActivateTrackPattern());
    struct Case
    {
        int u0;      // the first gap the width gives
        int name;    // the name control's width
        int lane;    // the lane selector's width
        int gap;     // the gap left of the tools
    };
    for (const Case& c : {Case{40, 113, 145, 6}, Case{76, 185, 145, 6}, Case{78, 185, 149, 6},
                          Case{200, 185, 153, 126}})
    {
        SCOPED_TRACE(c.u0);
        const int cx = WidthForGap(c.u0);
        SetWidth(cx);
        EXPECT_EQ(c.name, W(2));
        EXPECT_EQ(c.lane, W(9));
        EXPECT_EQ(CRect(20, 14, 68, 31), C(0)->GetRect());
        EXPECT_EQ(C(0)->GetRect().right - 1, C(2)->GetRect().left);
        EXPECT_EQ(C(2)->GetRect().right - 1, C(1)->GetRect().left);
        EXPECT_EQ(C(10)->GetRect().right + c.gap, C(6)->GetRect().left);
        EXPECT_EQ(C(9)->GetRect().right + c.gap, C(-1)->GetRect().left);
        EXPECT_EQ(C(-1)->GetRect().right + 3, C(11)->GetRect().left);
        EXPECT_EQ(C(12)->GetRect().right - 1, C(13)->GetRect().left);
        EXPECT_EQ(C(13)->GetRect().left, C(14)->GetRect().left);
        EXPECT_EQ(cx - 14, m_pStrip->GetBandRect().right);
        for (int nId : kAllIds)
            EXPECT_EQ(nId != 14, C(nId)->IsVisible()) << nId;
    }

    // Narrow: a gap of 6, the sizes of the last layout, and the band's rule.
    const int cx = 420;
    SetWidth(cx);
    EXPECT_EQ(185, W(2));
    EXPECT_EQ(153, W(9));
    EXPECT_EQ(C(10)->GetRect().right + 6, C(6)->GetRect().left);
    int nHidden = 0;
    for (int nId : kAllIds)
    {
        const bool bPast = C(nId)->GetRect().right > cx - 14;
        nHidden += bPast ? 1 : 0;
        EXPECT_EQ(!bPast && nId != 14, C(nId)->IsVisible()) << nId;
    }
    EXPECT_GT(nHidden, 5);
}

// What each pattern kind shows, and no pattern at all: nothing.
TEST_F(PatternControlStrip, EachPatternKindShowsItsControls)
{
    SetWidth(1600);
    struct Case
    {
        const char* name;
        LONG lType;
        std::initializer_list<int> hidden;
    };
    for (const Case& c : {Case{"MIDI", PATTERN_MIDI, {14}}, Case{"groove clip", PATTERN_GROOVE, {7, -1, 11, 12, 14}},
                          Case{"step", PATTERN_STEP, {13}},
                          Case{"audio", PATTERN_AUDIO, {3, 4, 6, 7, 8, 9, 10, -1, 11, 12, 13, 14}}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, ActivateNew(c.lType, 3840));
        for (int nId : kAllIds)
            EXPECT_EQ(std::find(c.hidden.begin(), c.hidden.end(), nId) == c.hidden.end(), C(nId)->IsVisible()) << nId;
        if (c.lType == PATTERN_STEP)
        {
            CString text;
            ASSERT_EQ(S_OK, m_pStrip->FormatStepCount(&text));
            EXPECT_EQ(CString(u"16 steps"), C(14)->GetName());
        }
    }
    // The reduced form puts the spinners right of the lane selector.
    ASSERT_NE(nullptr, ActivateNew(PATTERN_GROOVE, 3840));
    EXPECT_EQ(C(8)->GetRect().right - 1, C(9)->GetRect().left);
    EXPECT_EQ(C(6)->GetRect().right - 1, C(8)->GetRect().left);

    Activate(nullptr);
    for (int nId : kAllIds)
        EXPECT_FALSE(C(nId)->IsVisible()) << nId;
}

// Choosing a groove-clip or audio pattern while the notes tool is chosen switches the editor to
// the selection tool; the tool buttons show and set the editor's tool.
TEST_F(PatternControlStrip, ToolButtonsFollowTheEditorAndAGrooveClipLeavesTheNotesTool)
{
    SetWidth(1600);
    ASSERT_NE(nullptr, ActivateTrackPattern());
    CPatternEditorView* pView = m_pSplitter->GetEditorView();
    Click(m_pStrip->m_hWnd, C(7)->GetRect().CenterPoint());
    EXPECT_EQ(CPatternEditorView::kNotesMode, pView->GetToolMode());
    EXPECT_TRUE(C(7)->GetCheck());
    EXPECT_FALSE(C(6)->GetCheck());
    for (LONG lType : {PATTERN_GROOVE, PATTERN_AUDIO})
    {
        pView->SelectNotesTool();
        ASSERT_NE(nullptr, ActivateNew(lType, 3840));
        EXPECT_EQ(CPatternEditorView::kSelectionMode, pView->GetToolMode()) << lType;
    }
    ASSERT_NE(nullptr, ActivateTrackPattern());
    Click(m_pStrip->m_hWnd, C(8)->GetRect().CenterPoint());
    EXPECT_EQ(CPatternEditorView::kAutomationMode, pView->GetToolMode());
    EXPECT_EQ(1.0, C(8)->GetValue());
}

// A few painted places: the background's three pictures, New's face and New's and Send's
// captions, Record's mark; for an audio pattern the background where Preview was.
TEST_F(PatternControlStrip, ThePaintedBackgroundAndButtons)
{
    SetWidth(900);
    ASSERT_NE(nullptr, ActivateTrackPattern());
    const HWND hWnd = m_pStrip->m_hWnd;
    auto paint = [&] {
        m_pStrip->Invalidate(FALSE);
        HeadlessPumpMessages();
    };
    paint();
    const COLORREF crFace = RGB(0x5A, 0x60, 0x80);
    EXPECT_EQ(crFace, HeadlessGetPixel(hWnd, 5, 6));
    EXPECT_EQ(crFace, HeadlessGetPixel(hWnd, 450, 6));
    EXPECT_EQ(crFace, HeadlessGetPixel(hWnd, 895, 6));
    const CRect rcNew = C(0)->GetRect();
    EXPECT_EQ(RGB(0xD8, 0xDA, 0xE2), HeadlessGetPixel(hWnd, rcNew.left + 3, rcNew.top + 3));
    const CRect rcRecord = C(4)->GetRect();
    EXPECT_EQ(RGB(0xD0, 0x20, 0x20), HeadlessGetPixel(hWnd, rcRecord.left + 23, rcRecord.top + 8));
    // New's and Send's captions begin 20 pixels in (one margin, not two): the caption's dark
    // strokes show in the 14 columns after the margin.
    for (int nId : {0, 1})
    {
        const CRect rc = C(nId)->GetRect();
        int nDark = 0;
        for (int x = rc.left + 20; x < rc.left + 34; ++x)
            for (int y = rc.top + 3; y < rc.bottom - 3; ++y)
                nDark += GetRValue(HeadlessGetPixel(hWnd, x, y)) < 140 ? 1 : 0;
        EXPECT_GT(nDark, 8) << "the caption of control " << nId;
    }

    const CRect rcPreview = C(3)->GetRect();
    ASSERT_NE(nullptr, ActivateNew(PATTERN_AUDIO, 3840));
    paint();
    EXPECT_EQ(crFace, HeadlessGetPixel(hWnd, rcPreview.CenterPoint().x, 6));
    EXPECT_EQ(crFace, HeadlessGetPixel(hWnd, rcPreview.CenterPoint().x, rcPreview.CenterPoint().y));
}

// The length spinner's arrows: each click one beat (one tick with Shift) and one undo entry that
// undo takes back; down at the minimum stays at max(100, step). The steps spinner moves by the
// step grid.
TEST_F(PatternControlStrip, LengthSpinnerClicksAreOneUndoEntryEach)
{
    SetWidth(1600);
    CPattern* pPattern = ActivateTrackPattern();
    ASSERT_NE(nullptr, pPattern);
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    auto* pLength = dynamic_cast<CNWSpinner*>(C(13));
    ASSERT_NE(nullptr, pLength);
    const CRect rcArrows = pLength->GetButtonArea();
    const POINT up{rcArrows.right - 3, rcArrows.CenterPoint().y};
    const POINT down{rcArrows.left + 3, rcArrows.CenterPoint().y};
    const HWND hWnd = m_pStrip->m_hWnd;
    const int nBefore = History();
    Click(hWnd, up);
    Click(hWnd, up);
    EXPECT_EQ(3840 + 2 * 960, pPattern->GetDuration());
    EXPECT_EQ(nBefore + 2, History());
    EXPECT_EQ(CString(u"2:3:000"), pLength->GetName());
    HeadlessKeyInput(VK_SHIFT, TRUE);
    Click(hWnd, down);
    HeadlessKeyInput(VK_SHIFT, FALSE);
    HeadlessPumpMessages();
    EXPECT_EQ(3840 + 2 * 960 - 1, pPattern->GetDuration());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(3840 + 960, pPattern->GetDuration());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(3840, pPattern->GetDuration());

    ASSERT_EQ(S_OK, pPattern->SetDuration(500));
    Click(hWnd, down);
    EXPECT_EQ(960, pPattern->GetDuration());

    // The steps spinner of a step pattern moves by the step grid.
    CPattern* pStep = ActivateNew(PATTERN_STEP, 3840);
    ASSERT_NE(nullptr, pStep);
    auto* pSteps = dynamic_cast<CNWSpinner*>(C(14));
    ASSERT_NE(nullptr, pSteps);
    const LONG lGrid = m_pSplitter->GetStepSnapper()->GetGridTicks();
    ASSERT_GT(lGrid, 0);
    const CRect rcStepArrows = pSteps->GetButtonArea();
    Click(hWnd, POINT{rcStepArrows.right - 3, rcStepArrows.CenterPoint().y});
    EXPECT_EQ(3840 + lGrid, pStep->GetDuration());
}

// Record on a step pattern step-records without preview; Preview while step recording stops
// the recording with its take; the record options menu and tooltip leave out the step-record
// switch for a step pattern.
TEST_F(PatternControlStrip, RecordAndPreviewOnAStepPattern)
{
    SetWidth(1600);
    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_NE(nullptr, ActivateNew(PATTERN_STEP, 3840));
    const int nBefore = History();
    const HWND hWnd = m_pStrip->m_hWnd;
    Click(hWnd, C(4)->GetRect().CenterPoint());
    EXPECT_TRUE(pRecorder->IsRecording());
    EXPECT_EQ(2, pRecorder->GetMode());
    EXPECT_EQ(0, GetTransport()->GetPlayMode() & 1);
    m_pStrip->UpdateTransportButtons();
    EXPECT_TRUE(C(4)->GetCheck());
    EXPECT_FALSE(C(10)->IsEnabled());
    Click(hWnd, C(3)->GetRect().CenterPoint());
    EXPECT_FALSE(pRecorder->IsRecording());
    EXPECT_EQ(0, GetTransport()->GetPlayMode() & 1);
    EXPECT_EQ(nBefore + 1, History());

    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(m_pStrip->FillRecordOptionsMenu(&menu));
    EXPECT_EQ(2u, menu.GetMenuItemCount());
    EXPECT_EQ(static_cast<UINT>(-1), menu.GetMenuState(CPSEQControlsView::kCmdStepRecord, MF_BYCOMMAND));
    CString tip;
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(10), &tip));
    EXPECT_EQ(CString(u"Constant Velocity: Off\nOverwrite Record Mode: Off\n"), tip);

    ASSERT_NE(nullptr, ActivateTrackPattern());
    m_pStrip->OnRecordOptionsCommand(CPSEQControlsView::kCmdStepRecord);
    m_pStrip->OnRecordOptionsCommand(CPSEQControlsView::kCmdOverwrite);
    CMenu menu2;
    ASSERT_TRUE(menu2.CreatePopupMenu());
    ASSERT_TRUE(m_pStrip->FillRecordOptionsMenu(&menu2));
    EXPECT_EQ(3u, menu2.GetMenuItemCount());
    EXPECT_TRUE(menu2.GetMenuState(CPSEQControlsView::kCmdStepRecord, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(menu2.GetMenuState(CPSEQControlsView::kCmdOverwrite, MF_BYCOMMAND) & MF_CHECKED);
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(10), &tip));
    EXPECT_EQ(CString(u"Constant Velocity: Off\nOverwrite Record Mode: On\nStep Record Mode: On"), tip);
    m_pStrip->OnRecordOptionsCommand(CPSEQControlsView::kCmdOverwrite);

    // With the step-record switch on, Record on a MIDI pattern step-records too, without preview.
    Click(hWnd, C(4)->GetRect().CenterPoint());
    EXPECT_EQ(2, pRecorder->GetMode());
    EXPECT_EQ(0, GetTransport()->GetPlayMode() & 1);
    EXPECT_EQ(S_OK, m_pStrip->ToggleRecord());
    EXPECT_FALSE(pRecorder->IsRecording());
    m_pStrip->OnRecordOptionsCommand(CPSEQControlsView::kCmdStepRecord);
}

// While the recorder records the arrangement, clicks on Preview and Record do nothing.
TEST_F(PatternControlStrip, PreviewAndRecordAreBlockedWhileTheArrangementRecords)
{
    SetWidth(1600);
    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_NE(nullptr, ActivateTrackPattern());
    ASSERT_EQ(S_OK, pRecorder->StartRecording(3));
    const LONG lPlayMode = GetTransport()->GetPlayMode();
    Click(m_pStrip->m_hWnd, C(3)->GetRect().CenterPoint());
    Click(m_pStrip->m_hWnd, C(4)->GetRect().CenterPoint());
    EXPECT_TRUE(pRecorder->IsRecording());
    EXPECT_EQ(3, pRecorder->GetMode());
    EXPECT_EQ(lPlayMode, GetTransport()->GetPlayMode());
    pRecorder->AbortRecording();
}

// The tooltips: Record's name, New's, the length's; the label and a hidden control have none;
// the name control of an active instance shows the instance and its track.
TEST_F(PatternControlStrip, TooltipsAndTheNameOfAnInstanceOnATrack)
{
    SetWidth(1600);
    CPattern* pPattern = ActivateTrackPattern();
    ASSERT_NE(nullptr, pPattern);
    CString tip;
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(4), &tip));
    EXPECT_EQ(CString(u"Record Pattern [Shift+R]"), tip);
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(0), &tip));
    EXPECT_EQ(CString(u"New Pattern [Shift+N]"), tip);
    EXPECT_FALSE(m_pStrip->GetToolTipTextFor(C(-1), &tip));
    EXPECT_FALSE(m_pStrip->GetToolTipTextFor(C(14), &tip));  // hidden for a MIDI pattern
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(13), &tip));
    CString length;
    ASSERT_EQ(S_OK, m_pStrip->FormatPatternLength(&length));
    EXPECT_EQ(CString(u"Pattern length: ") + length + u" (Measures:Beats:Ticks)", tip);

    CPatternInstance* pInstance = m_pTrack->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pInstance);
    const CString strShown = pInstance->GetDisplayName() + u" (Track 1)";
    EXPECT_EQ(strShown, C(2)->GetName());
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(2), &tip));
    EXPECT_EQ(CString(u"Pattern Name: ") + strShown, tip);

    Activate(nullptr);
    EXPECT_EQ(CString(u"Create New Pattern"), C(2)->GetName());
}

// Send pressed and released inside the button sends the pattern (one entry); moved out while
// pressed it starts a drag instead: dropped on a track lane the pattern becomes a clip there in
// one command, released over the strip itself (no drop target) it leaves nothing.
TEST_F(PatternControlStrip, SendClickedOrDraggedOut)
{
    SetWidth(1600);
    CPattern* pPattern = ActivateTrackPattern();
    ASSERT_NE(nullptr, pPattern);
    Model()->SetActivePatternInstanceNoUndo(-1);
    const short nPattern = pPattern->GetId();
    CArrangeViewTracks* pLanes = CMainFrame::GetMainFrame()->GetArrangeViewTracks();
    ASSERT_NE(nullptr, pLanes);
    CMainFrame::GetMainFrame()->GetHScrollMgr().SetZoom(0.1);
    HeadlessPumpMessages();
    auto clips = [this, nPattern] {
        size_t n = 0;
        for (const CPatternInstance& instance : *m_pTrack->GetTimeline())
            n += instance.GetPatternId() == nPattern && instance.GetStart() >= 0 ? 1 : 0;
        return n;
    };
    const HWND hStrip = m_pStrip->m_hWnd;
    const POINT send = C(1)->GetRect().CenterPoint();
    static DWORD s_dwLater = 0;
    auto gesture = [&](HWND hTo, POINT to, bool bMoveOut) {
        s_dwLater += 1000;
        SyntheticInput input;
        input.After(s_dwLater).Mouse(WM_MOUSEMOVE, hStrip, send.x, send.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hStrip, send.x, send.y);
        if (bMoveOut)
        {
            input.After(20).Mouse(WM_MOUSEMOVE, hStrip, C(1)->GetRect().right + 6, send.y);
            for (int i = 1; i <= 4; ++i)
                input.After(20).Mouse(WM_MOUSEMOVE, hTo, to.x * i / 4, to.y);
        }
        input.After(20).Mouse(WM_LBUTTONUP, hTo, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    };

    // A click.
    ASSERT_EQ(S_OK, GetTransport()->Locate(3840 * 3));
    size_t nClips = clips();
    int nHistory = History();
    gesture(hStrip, send, false);
    EXPECT_EQ(nClips + 1, clips());
    EXPECT_EQ(nHistory + 1, History());

    // A drag onto the first lane.
    nClips = clips();
    nHistory = History();
    const POINT to{200, pLanes->RowsToPixels(0 - pLanes->GetTopLane()) + 18};
    const LONG lDropTime = pLanes->ClientXToTime(to.x);
    gesture(pLanes->m_hWnd, to, true);
    EXPECT_EQ(nClips + 1, clips());
    EXPECT_EQ(nHistory + 1, History());
    bool bAtDrop = false;
    for (const CPatternInstance& instance : *m_pTrack->GetTimeline())
        bAtDrop = bAtDrop || (instance.GetPatternId() == nPattern && std::labs(instance.GetStart() - lDropTime) <= 3840);
    EXPECT_TRUE(bAtDrop);

    // A drag released over the strip: nothing.
    nClips = clips();
    nHistory = History();
    gesture(hStrip, POINT{C(6)->GetRect().CenterPoint().x, send.y}, true);
    EXPECT_EQ(nClips, clips());
    EXPECT_EQ(nHistory, History());
    EXPECT_FALSE(C(1)->IsPressed());
}

// Step and Free convert the active pattern, each in one undo entry; Record on a MIDI pattern
// starts its preview loop with the recording and stops both; the transport's buttons follow
// the UI tick at most every 200 ms.
TEST_F(PatternControlStrip, ModeSwitchAndRecordingWithThePreviewLoop)
{
    SetWidth(1600);
    CPattern* pPattern = ActivateTrackPattern();
    ASSERT_NE(nullptr, pPattern);
    const HWND hWnd = m_pStrip->m_hWnd;
    int nBefore = History();
    Click(hWnd, C(11)->GetRect().CenterPoint());
    EXPECT_EQ(PATTERN_STEP, pPattern->GetType());
    EXPECT_EQ(nBefore + 1, History());
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    EXPECT_EQ(1.0, C(11)->GetValue());
    Click(hWnd, C(12)->GetRect().CenterPoint());
    EXPECT_EQ(PATTERN_MIDI, pPattern->GetType());
    EXPECT_EQ(nBefore + 2, History());
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();

    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    ASSERT_EQ(0, GetTransport()->GetPlayMode() & 1);
    ManualClock clock;
    clock.AdvanceBy(std::chrono::seconds(1));
    m_pDoc->UpdateAllViews(nullptr, 0x800, nullptr);  // a refresh: a second after any other
    EXPECT_FALSE(C(4)->GetCheck());
    EXPECT_EQ(S_OK, m_pStrip->ToggleRecord());
    EXPECT_TRUE(pRecorder->IsRecording());
    EXPECT_EQ(1, pRecorder->GetMode());
    EXPECT_NE(0, GetTransport()->GetPlayMode() & 1);
    // Within 200 ms of the last refresh the tick changes nothing; after it the buttons follow.
    clock.AdvanceBy(std::chrono::milliseconds(100));
    m_pDoc->UpdateAllViews(nullptr, 0x800, nullptr);
    EXPECT_FALSE(C(3)->GetCheck());
    clock.AdvanceBy(std::chrono::milliseconds(150));
    m_pDoc->UpdateAllViews(nullptr, 0x800, nullptr);
    EXPECT_TRUE(C(3)->GetCheck());
    EXPECT_TRUE(C(4)->GetCheck());
    EXPECT_FALSE(C(10)->IsEnabled());
    EXPECT_FALSE(C(11)->IsEnabled());
    EXPECT_EQ(S_OK, m_pStrip->ToggleRecord());
    EXPECT_FALSE(pRecorder->IsRecording());
    EXPECT_EQ(0, GetTransport()->GetPlayMode() & 1);
}

// The lane drop-down is the lane selector's: a click opens the active container's lanes and
// the choice becomes the editor's lane, which the drop-down then names; its tooltip shows it.
TEST_F(PatternControlStrip, TheLaneDropDownChoosesTheEditorsLane)
{
    SetWidth(1600);
    ASSERT_NE(nullptr, ActivateTrackPattern());
    CPatternEditorView* pView = CMainFrame::GetMainFrame()->GetPatternEditorView();
    ASSERT_NE(nullptr, pView);
    HeadlessQueueMenuChoice(AutomationMenu::kMidiBase + 10);
    m_pStrip->OnControlClicked(C(9), 0);
    HeadlessPumpMessages();
    EXPECT_EQ(4, pView->GetLaneParamKind());
    EXPECT_EQ(10, pView->GetLaneParamType());
    EXPECT_EQ(10, m_pStrip->GetLaneParam());
    EXPECT_EQ(0, C(9)->GetName().Find(u"MIDI : ")) << "the drop-down names the chosen lane";
    CString tip;
    ASSERT_TRUE(m_pStrip->GetToolTipTextFor(C(9), &tip));
    EXPECT_EQ(0, tip.Find(u"Display: MIDI : "));
}

// A double click on the name edits it in place (a single click on its text opens nothing; the
// arrow opens the pattern menu): a name typed and Enter renames the pattern in one undo entry
// that undo takes back; Esc leaves it; a name past 80 characters cannot be typed (the box stops
// at 80, and Enter takes them). A double click on a spinner's text edits the length in place,
// one undo entry each, though the double click's own press began a spinner gesture that ends
// after the edit: a measure:beat:tick text on the length spinner, a count of steps on the steps
// spinner; a count out of range is refused and Esc then leaves the length. The mouse is given
// as a person gives it: the second release comes while the box is open, over the box.
TEST_F(PatternControlStrip, TheNameAndTheLengthAreEditedInPlace)
{
    SetWidth(1600);
    CPattern* pPattern = ActivateTrackPattern();
    ASSERT_NE(nullptr, pPattern);
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    const HWND hWnd = m_pStrip->m_hWnd;
    // Each gesture starts well after the last (each script's clock starts at the system's time
    // again), so no two presses of different gestures make a double click.
    DWORD dwLater = 0;
    auto gesture = [&](POINT pt, bool bDouble, const char* pszTyped, std::initializer_list<UINT> keys) {
        dwLater += 1000;
        SyntheticInput input;
        input.After(dwLater).Mouse(WM_MOUSEMOVE, hWnd, pt.x, pt.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, pt.x, pt.y).After(40).Mouse(WM_LBUTTONUP, hWnd, pt.x, pt.y);
        if (bDouble)
            input.After(80).Mouse(WM_LBUTTONDOWN, hWnd, pt.x, pt.y).After(40).Mouse(WM_LBUTTONUP, hWnd, pt.x, pt.y);
        input.After(20).Type(pszTyped);
        for (UINT vk : keys)
            input.After(10).Press(vk);
        input.Run();
        HeadlessPumpMessages();
        EXPECT_EQ(0, input.Stalls());
    };
    auto* pName = dynamic_cast<CDropDownCtrl*>(C(2));
    ASSERT_NE(nullptr, pName);
    const POINT name{pName->GetRect().left + 14, pName->GetRect().CenterPoint().y};
    ASSERT_FALSE(pName->GetArrowArea().PtInRect(name));
    const CString strOld = pPattern->GetName();
    const int nBefore = History();

    // A single click on the text: no menu takes the choice queued for one (Esc would close a
    // menu that opened anyway); the arrow's menu then takes it.
    const BOOL bAutoSend = m_pStrip->GetAddNewPatternToTrack();
    HeadlessQueueMenuChoice(CPSEQControlsView::kCmdAutoSend);
    gesture(name, false, "", {VK_ESCAPE});
    ASSERT_EQ(bAutoSend, m_pStrip->GetAddNewPatternToTrack()) << "a click on the name's text opened its menu";
    gesture(pName->GetArrowArea().CenterPoint(), false, "", {VK_ESCAPE});
    EXPECT_NE(bAutoSend, m_pStrip->GetAddNewPatternToTrack()) << "the arrow opens the pattern menu";
    m_pStrip->SetAddNewPatternToTrack(bAutoSend);
    EXPECT_EQ(strOld, pPattern->GetName());
    EXPECT_EQ(nBefore, History());

    gesture(name, true, "Bassline", {VK_RETURN});
    EXPECT_EQ(CString(u"Bassline"), pPattern->GetName());
    EXPECT_EQ(nBefore + 1, History());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(strOld, pPattern->GetName());

    gesture(name, true, "Nothing", {VK_ESCAPE});
    EXPECT_EQ(strOld, pPattern->GetName());
    EXPECT_EQ(nBefore, History());

    const std::string strLong(90, 'x');
    gesture(name, true, strLong.c_str(), {VK_RETURN});
    EXPECT_EQ(CString(std::u16string(80, u'x').c_str()), pPattern->GetName());
    EXPECT_EQ(nBefore + 1, History());

    // The length spinner's text: two bars and a beat typed.
    auto* pLength = dynamic_cast<CNWSpinner*>(C(13));
    ASSERT_NE(nullptr, pLength);
    const CRect rcLength = pLength->GetRect();
    const POINT lengthText{rcLength.left + 10, rcLength.CenterPoint().y};
    ASSERT_FALSE(pLength->GetButtonArea().PtInRect(lengthText));
    gesture(lengthText, true, "3:2:000", {VK_RETURN});
    EXPECT_EQ(3840 * 2 + 960, pPattern->GetDuration());
    EXPECT_EQ(nBefore + 2, History()) << "the in-place length and the gesture around it are one step";
    EXPECT_EQ(CString(u"3:2:000"), pLength->GetName());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(3840, pPattern->GetDuration());

    // The steps spinner of a step pattern: a count of grid steps; 0 is out of range.
    CPattern* pStep = ActivateNew(PATTERN_STEP, 3840);
    ASSERT_NE(nullptr, pStep);
    const LONG lGrid = m_pSplitter->GetStepSnapper()->GetGridTicks();
    ASSERT_GT(lGrid, 0);
    auto* pSteps = dynamic_cast<CNWSpinner*>(C(14));
    ASSERT_NE(nullptr, pSteps);
    const POINT stepsText{pSteps->GetRect().left + 10, pSteps->GetRect().CenterPoint().y};
    const int nStepsBefore = History();
    gesture(stepsText, true, "24", {VK_RETURN});
    EXPECT_EQ(24 * lGrid, pStep->GetDuration());
    EXPECT_EQ(nStepsBefore + 1, History());
    gesture(stepsText, true, "0", {VK_RETURN, VK_ESCAPE});
    EXPECT_EQ(24 * lGrid, pStep->GetDuration());
    EXPECT_EQ(nStepsBefore + 1, History());
}

// The program's idle time reaches both strips through the main window: a child window of a strip
// whose command id nothing handles is disabled there, as the framework's idle update does for a
// dialog's controls.
TEST_F(PatternControlStrip, IdleTimeUpdatesTheCommandWindowsOfBothStrips)
{
    SetWidth(1600);
    ASSERT_NE(nullptr, ActivateTrackPattern());
    CPSEQControlsView2* pStrip2 = m_pSplitter->GetControlsView2();
    ASSERT_NE(nullptr, pStrip2);
    constexpr UINT kUnhandled = 0x7E5A;
    for (CWnd* pStrip : {static_cast<CWnd*>(m_pStrip), static_cast<CWnd*>(pStrip2)})
    {
        SCOPED_TRACE(pStrip == m_pStrip ? "first strip" : "second strip");
        CButton child;
        ASSERT_TRUE(child.Create(u"", WS_CHILD, CRect(0, 0, 4, 4), pStrip, kUnhandled));
        EXPECT_TRUE(child.IsWindowEnabled());
        m_pApp->OnIdle(0);
        EXPECT_FALSE(child.IsWindowEnabled());
        child.DestroyWindow();
    }
}
