// The pattern editor in the started program, on the data project (two tracks, "Bass" and
// "Keys", each playing a pattern of its own from tick 0) with the first track's pattern active:
// the gestures a user makes with the mouse and the keys, given as input to the note grid's
// window, each one command that undo takes back.

#include "CCommandHistory.h"
#include "CHScrollZoomMgr.h"
#include "CInspectorSplitterWnd.h"
#include "CMainFrame.h"
#include "CMessageView.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CNoteTool.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPatternKbdView.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "CAppConfig.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
using Note = std::tuple<LONG, int, LONG>;  // start, key, duration

class PatternEditor : public shelltest::ShellStartup
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_TRUE(Start(u""));
        m_pDoc = m_pApp->GetOpenDocument();
        ASSERT_NE(nullptr, m_pDoc);
        const std::string path = TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp";
        ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())));
        m_pFrame = CMainFrame::GetMainFrame();
        ASSERT_NE(nullptr, m_pFrame);
        // The editor gets room for a few octaves of rows.
        CTabInspectorBar* pBar = m_pFrame->GetTabInspectorBar();
        ASSERT_NE(nullptr, pBar);
        pBar->SetDockedHeight(420);
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        m_pView = m_pFrame->GetPatternEditorView();
        ASSERT_NE(nullptr, m_pView);
        m_pSplitter = m_pView->GetSplitter();
        ASSERT_NE(nullptr, m_pSplitter);
        HeadlessPumpMessages();
        m_nHistory = History();
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    CString LastCommand() { return GetCommandHistory()->GetCommandName(History() - 1); }

    // The first track's instance (and so its pattern) becomes the one the editor shows, as a
    // double click on its clip does.
    CPattern* Activate(int nTrack = 0)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(Model()->GetTrackByIndex(nTrack, &pTrack)) || !pTrack || !pTrack->GetTimelineInstance(0))
            return nullptr;
        CPatternInstance* pInstance = pTrack->GetTimelineInstance(0);
        Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(pInstance->GetInstanceId()));
        Model()->SetActivePattern(pInstance->GetPatternId(), nullptr);
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        CPattern* pPattern = nullptr;
        Model()->GetActivePattern(&pPattern);
        return pPattern;
    }

    std::vector<Note> Notes(CPattern* pPattern)
    {
        std::vector<Note> out;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            pPattern->CopyEventAt(i, &e);
            if (!e.IsNote())
                continue;
            const DWORD dwDuration = e.note.dwDuration;
            out.emplace_back(e.GetTime(), e.note.bKey, static_cast<LONG>(dwDuration));
        }
        return out;
    }

    // The client point of a key at a tick: the middle of the row, a pixel right of the tick.
    POINT At(LONG lTick, int nKey)
    {
        const int nRow = 127 - nKey;
        return POINT{m_pView->TickToClientX(lTick) + 2, m_pView->RowToClientY(nRow) + m_pView->RowsToPixels(1) / 2};
    }
    // Shows the row of a key near the top of the grid.
    void ShowKey(int nKey)
    {
        CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
        const int nCode = SB_THUMBTRACK;
        CRect rc;
        m_pView->GetClientRect(&rc);
        rows.OnScroll(&nCode, std::max(0, 127 - nKey - 4), rc.Height(), 128);
    }

    // A press, a walk of moves and a release, as a person drags.
    void Drag(POINT from, POINT to, bool bRight = false, int nSteps = 8)
    {
        SyntheticInput input;
        HWND hWnd = m_pView->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= nSteps; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / nSteps, from.y + (to.y - from.y) * i / nSteps);
        input.After(20).Mouse(bRight ? WM_RBUTTONUP : WM_LBUTTONUP, hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }
    void Undo()
    {
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        HeadlessPumpMessages();
    }

    CMorvaDoc* m_pDoc = nullptr;
    CMainFrame* m_pFrame = nullptr;
    CPatternEditorView* m_pView = nullptr;
    CPatternEditorSplitter* m_pSplitter = nullptr;
    int m_nHistory = 0;
};
}

TEST_F(PatternEditor, TheWindowHoldsItsPanesAndShowsTheActivePattern)
{
    EXPECT_NE(nullptr, m_pSplitter->GetControlsView());
    EXPECT_NE(nullptr, m_pSplitter->GetControlsView2());
    EXPECT_NE(nullptr, m_pSplitter->GetMessageView());
    EXPECT_NE(nullptr, m_pSplitter->GetKbdView());
    EXPECT_NE(nullptr, m_pSplitter->GetTimeRuler());
    EXPECT_EQ(m_pView, m_pSplitter->GetEditorView());
    CRect rc;
    m_pView->GetClientRect(&rc);
    EXPECT_GT(rc.Width(), 100);
    EXPECT_GT(rc.Height(), 50);

    CPattern* pPattern = nullptr;
    EXPECT_EQ(S_OK, m_pView->GetPattern(&pPattern));
    EXPECT_EQ(nullptr, pPattern);
    EXPECT_EQ(0, GetActivePatternKind(Model()));
    pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    CPattern* pShown = nullptr;
    EXPECT_EQ(S_OK, m_pView->GetPattern(&pShown));
    EXPECT_EQ(pPattern, pShown);
    EXPECT_EQ(2, GetActivePatternKind(Model()));
    EXPECT_TRUE(m_pView->IsEditorActive());
}

// The note tool: a drag in empty space paints one note per grid cell (sixteenths) as one command
// "Draw Notes"; undo takes them all back.
TEST_F(PatternEditor, ADragInEmptySpacePaintsOneNotePerCellAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ASSERT_EQ(CPatternEditorView::kNotesMode, m_pView->GetToolMode());
    ShowKey(100);
    // Key 100 is free in the data project; four cells from the second beat on.
    Drag(At(960 + 10, 100), At(960 + 3 * 240 + 10, 100), false, 12);
    std::vector<Note> expected = before;
    const LONG lLength = m_pView->GetDefaultNoteLength(960);
    for (LONG t = 960; t <= 960 + 3 * 240; t += 240)
        expected.emplace_back(t, 100, lLength);
    std::vector<Note> after = Notes(pPattern);
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, after);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Draw Notes"), LastCommand());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// The selection tool: a note dragged two rows up and one beat right moves as one command "Move
// Event in Pattern", which undo takes back.
TEST_F(PatternEditor, ANoteDraggedTwoRowsUpAndABeatRightIsOneUndoableMove)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    ASSERT_FALSE(before.empty());
    const auto [lStart, nKey, lDuration] = before.front();
    ShowKey(nKey + 2);
    // Taken by its middle: its edges belong to the crop tool.
    Drag(At(lStart + lDuration / 2, nKey), At(lStart + lDuration / 2 + 960, nKey + 2));
    std::vector<Note> expected = before;
    expected.front() = Note{lStart + 960, nKey + 2, lDuration};
    std::vector<Note> after = Notes(pPattern);
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, after);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Move Event in Pattern"), LastCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// Esc in the middle of a drag, with either tool, leaves the pattern as it was and no command.
TEST_F(PatternEditor, EscapeMidDragLeavesNothing)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    const auto [lStart, nKey, lDuration] = before.front();
    ShowKey(nKey + 2);
    for (UINT nTool : {33104u, 33105u})
    {
        m_pFrame->SendMessage(WM_COMMAND, nTool, 0);
        const POINT from = nTool == 33104u ? At(lStart + lDuration / 2, nKey) : At(lStart + 1920, nKey + 1);
        const POINT to = POINT{from.x + 120, from.y - 20};
        SyntheticInput input;
        HWND hWnd = m_pView->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6);
        input.After(20).Do([hWnd] { ::SendMessage(hWnd, WM_KEYDOWN, VK_ESCAPE, 0); });
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
        EXPECT_EQ(before, Notes(pPattern)) << nTool;
        EXPECT_EQ(m_nHistory, History()) << nTool;
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand()) << nTool;
        EXPECT_EQ(nullptr, m_pView->GetCapturingTool()) << nTool;
    }
}

// A right drag with the note tool erases the notes under the pointer as one command.
TEST_F(PatternEditor, ARightDragErasesNotesAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    const auto [lStart, nKey, lDuration] = before.front();
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ShowKey(nKey);
    Drag(At(lStart + lDuration / 4, nKey), At(lStart + lDuration / 2, nKey), true);
    std::vector<Note> expected(before.begin() + 1, before.end());
    EXPECT_EQ(expected, Notes(pPattern));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Erase Notes"), LastCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// Two wheel notches over the grid scroll two rows; the main frame routes the wheel to it.
TEST_F(PatternEditor, TwoWheelNotchesScrollTwoRows)
{
    ASSERT_NE(nullptr, Activate());
    ShowKey(80);
    const int nTop = m_pSplitter->GetVScrollMgr().GetTop();
    CRect rc;
    m_pView->GetWindowRect(&rc);
    EXPECT_EQ(m_pView, m_pFrame->RouteMouseWheel(0, -240, rc.CenterPoint()));
    EXPECT_EQ(nTop + 2, m_pSplitter->GetVScrollMgr().GetTop());
    EXPECT_EQ(m_pView, m_pFrame->RouteMouseWheel(0, 120, rc.CenterPoint()));
    EXPECT_EQ(nTop + 1, m_pSplitter->GetVScrollMgr().GetTop());
}
