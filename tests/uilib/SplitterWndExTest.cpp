// The extended splitter: hiding and showing logical rows and a column, live resizing on every
// move of a dragged bar, the locked splitter, the wheel over a pane (its row or, with Ctrl,
// its column), the owner's hooks and borderless panes, drawn headless.

#include "CSplitterWndEx.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A pane that paints itself one colour and records the scroll codes it receives.
class CTestPane : public CView
{
    // CreateView builds panes from their runtime class, which needs this macro and its counterpart
    // below.
    DECLARE_DYNCREATE(CTestPane)
public:
    // Each entry is a direction letter and the scroll code: "h1" is one line right, "v0" one line
    // up, "v3" one page down.
    std::vector<std::string> m_scrolls;
    COLORREF m_color = RGB(255, 255, 255);
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, m_color);
    }

protected:
    // The scroll handlers only record and do not call the base class, so no view really scrolls
    // and the log shows just what the splitter sent.
    afx_msg void OnHScroll(UINT nSBCode, UINT, CScrollBar*) { m_scrolls.push_back("h" + std::to_string(nSBCode)); }
    afx_msg void OnVScroll(UINT nSBCode, UINT, CScrollBar*) { m_scrolls.push_back("v" + std::to_string(nSBCode)); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestPane, CView)
BEGIN_MESSAGE_MAP(CTestPane, CView)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

class CHooks : public CSplitterWndEx::IRecalcLayoutHook, public CSplitterWndEx::IDoubleClickHook
{
public:
    // Counts layouts. Tests ask only for more than zero, as Make alone can cause several.
    int m_nLayouts = 0;
    std::vector<int> m_clicks;
    // Set it before Make, because the layout done there already asks for the height.
    int m_nHScroll = 0;
    void OnRecalcLayout(CSplitterWndEx*) override { ++m_nLayouts; }
    int GetHScrollHeight() override { return m_nHScroll; }
    void OnSplitterDoubleClick(int nHit) override { m_clicks.push_back(nHit); }
};

// Owns a 400 x 400 popup and the splitter inside it. A test calls Make first, since the other
// helpers use m_pSplitter without a null check.
class SplitterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running without a parent window.
        ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"parent", WS_POPUP | WS_VISIBLE, 50, 50, 400, 400, nullptr, nullptr));
        ::SetActiveWindow(m_parent.m_hWnd);
    }
    void TearDown() override
    {
        // A test may have destroyed the splitter already, so both the object and its window are
        // checked. The child goes before the parent, and the final pump clears leftover messages
        // before the next test.
        if (m_pSplitter && m_pSplitter->m_hWnd)
            m_pSplitter->DestroyWindow();
        m_pSplitter.reset();
        m_parent.DestroyWindow();
        HeadlessPumpMessages();
    }
    // A splitter of rows x cols panes; each pane a colour of its own, rows 80 high.
    CSplitterWndEx* Make(int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE, CHooks* pHooks = nullptr)
    {
        // One hooks object serves both hook parameters; by default both are null. The splitter
        // keeps using it, so it must outlive the splitter's work in the test.
        m_pSplitter = std::make_unique<CSplitterWndEx>(pHooks, pHooks);
        EXPECT_TRUE(m_pSplitter->CreateStatic(&m_parent, nRows, nCols, dwStyle));
        static const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
        for (int r = 0; r < nRows; ++r)
            for (int c = 0; c < nCols; ++c)
            {
                EXPECT_TRUE(m_pSplitter->CreateView(r, c, RUNTIME_CLASS(CTestPane), CSize(120, 80), nullptr));
                // Colours run row by row: in a 1 x 2 splitter pane (0, 1) gets index 0 * 2 + 1 =
                // 1, green. After six panes they repeat.
                Pane(r, c)->m_color = colours[(r * nCols + c) % 6];
            }
        // The size is given once all panes exist; the layout and pump then settle it before a test
        // measures anything.
        m_pSplitter->MoveWindow(0, 0, 400, 400);
        m_pSplitter->RecalcLayout();
        HeadlessPumpMessages();
        return m_pSplitter.get();
    }
    // Takes the present row and column, which shift when something is hidden. The result is null
    // if the pane is not a CTestPane.
    CTestPane* Pane(int row, int col) { return dynamic_cast<CTestPane*>(m_pSplitter->GetPane(row, col)); }
    int RowHeight(int row)
    {
        int cy = 0, cyMin = 0;
        // GetRowInfo also gives the minimum height, which is dropped here.
        m_pSplitter->GetRowInfo(row, cy, cyMin);
        return cy;
    }
    void SavePng(const char* name)
    {
        // Repaints the parent and all children at once, so the picture shows the present layout
        // and not an earlier one.
        m_parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        std::string path = PicturePath(name);
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_parent.m_hWnd, path.c_str()));
    }
    // Tells cursors apart by resource number, so a test can compare with IDC_SIZENS or IDC_ARROW;
    // 0 if none was filled in.
    static WORD CursorId()
    {
        HINSTANCE hInst = nullptr;
        WORD wId = 0;
        MorvaneGetCursorInfo(::GetCursor(), &hInst, &wId);
        return wId;
    }

    CWnd m_parent;
    // Declared after the parent, so it is destroyed first, as a child should be.
    std::unique_ptr<CSplitterWndEx> m_pSplitter;
};
using SplitterWndEx = SplitterFixture;
}  // namespace

TEST_F(SplitterWndEx, HidesAndShowsLogicalRows)
{
    Make(4, 1);
    // The pointers are taken before anything is hidden, because later the same indices lead to
    // other panes.
    CTestPane* panes[4] = {Pane(0, 0), Pane(1, 0), Pane(2, 0), Pane(3, 0)};
    m_pSplitter->InitRowMap();
    m_pSplitter->HideRow(1);
    // With row 1 gone, logical row 2 sits at index 1. The call still names it 2, since logical
    // numbers do not shift.
    m_pSplitter->HideRow(2);
    EXPECT_EQ(2, m_pSplitter->GetRowCount());
    EXPECT_EQ(0, m_pSplitter->GetRowIndex(0));
    EXPECT_EQ(-1, m_pSplitter->GetRowIndex(1));
    EXPECT_EQ(-1, m_pSplitter->GetRowIndex(2));
    EXPECT_EQ(1, m_pSplitter->GetRowIndex(3));
    EXPECT_EQ(panes[0], Pane(0, 0));
    EXPECT_EQ(panes[3], Pane(1, 0));
    // The hidden rows' panes are parked, hidden, and still found by their logical rows.
    EXPECT_EQ(panes[1], m_pSplitter->GetPaneOfLogicalRow(1, 0));
    EXPECT_EQ(panes[2], m_pSplitter->GetPaneOfLogicalRow(2, 0));
    EXPECT_FALSE(panes[1]->IsWindowVisible());
    // An unknown logical row gives null.
    EXPECT_EQ(nullptr, m_pSplitter->GetPaneOfLogicalRow(7, 0));
    HeadlessPumpMessages();
    SavePng("splitter-rows-hidden");
    // Row 3 now fills the rest below row 0.
    CRect rc;
    panes[3]->GetWindowRect(&rc);
    // The splitter is 400 high and row 0 takes about 80. Without a new layout row 3 would still be
    // 80, so 200 is a loose but sufficient limit.
    EXPECT_GT(rc.Height(), 200);

    // Hiding a hidden row changes nothing.
    m_pSplitter->HideRow(2);
    EXPECT_EQ(2, m_pSplitter->GetRowCount());
    EXPECT_EQ(panes[3], Pane(1, 0));

    // Showing row 2 puts it back between rows 0 and 3, at index 1.
    m_pSplitter->ShowRow(2);
    EXPECT_EQ(3, m_pSplitter->GetRowCount());
    EXPECT_EQ(1, m_pSplitter->GetRowIndex(2));
    EXPECT_EQ(2, m_pSplitter->GetRowIndex(3));
    EXPECT_EQ(panes[0], Pane(0, 0));
    EXPECT_EQ(panes[2], Pane(1, 0));
    EXPECT_EQ(panes[3], Pane(2, 0));
    EXPECT_TRUE(panes[2]->IsWindowVisible());
    // The row comes back with the height it had before it was hidden.
    EXPECT_EQ(80, RowHeight(1));
    // Showing a visible row changes nothing.
    m_pSplitter->ShowRow(0);
    EXPECT_EQ(3, m_pSplitter->GetRowCount());
    m_pSplitter->ShowRow(1);
    EXPECT_EQ(4, m_pSplitter->GetRowCount());
    // The rows came back in the order 2, then 1, yet end in their logical order.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(panes[r], Pane(r, 0)) << r;
}

TEST_F(SplitterWndEx, HidesAndShowsOneColumn)
{
    Make(2, 3);
    CTestPane* top[3] = {Pane(0, 0), Pane(0, 1), Pane(0, 2)};
    // No column hidden: showing changes nothing.
    m_pSplitter->ShowColumn();
    EXPECT_EQ(3, m_pSplitter->GetColumnCount());
    m_pSplitter->SetColumnInfo(0, 100, 10);
    // A width of 70 differs from the 120 given by Make, so finding 70 at the end proves that the
    // hidden column's own width was kept.
    m_pSplitter->SetColumnInfo(1, 70, 10);
    m_pSplitter->RecalcLayout();
    m_pSplitter->HideColumn(1);
    EXPECT_EQ(2, m_pSplitter->GetColumnCount());
    EXPECT_EQ(1, m_pSplitter->GetHiddenColumn());
    // The column on the right moves into the free index: old column 2 is now column 1.
    EXPECT_EQ(top[2], Pane(0, 1));
    EXPECT_FALSE(top[1]->IsWindowVisible());
    // A second column cannot be hidden while one is.
    m_pSplitter->HideColumn(0);
    EXPECT_EQ(2, m_pSplitter->GetColumnCount());
    m_pSplitter->ShowColumn();
    EXPECT_EQ(3, m_pSplitter->GetColumnCount());
    EXPECT_EQ(-1, m_pSplitter->GetHiddenColumn());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(top[c], Pane(0, c));
    int cx = 0, cxMin = 0;
    m_pSplitter->GetColumnInfo(1, cx, cxMin);
    EXPECT_EQ(70, cx);
    EXPECT_TRUE(top[1]->IsWindowVisible());
}

TEST_F(SplitterWndEx, DraggingABarResizesThePanesOnEveryMove)
{
    Make(2, 1);
    m_pSplitter->SetRowInfo(0, 150, 10);
    m_pSplitter->RecalcLayout();
    HeadlessPumpMessages();
    ASSERT_EQ(150, RowHeight(0));
    CRect bar = m_pSplitter->GetRowBarRect(0);
    // Three pixels below the bar's top edge, so that the press lands on the bar and not on a pane.
    int y = bar.top + 3;
    // Input and checks are lined up here and played in order by Run. The lambdas capture by
    // reference, so the locals they use must live until then.
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_pSplitter->m_hWnd, 200, y).After(5).Do([&] { EXPECT_EQ(IDC_SIZENS, MAKEINTRESOURCE(CursorId())); });
    input.Mouse(WM_LBUTTONDOWN, m_pSplitter->m_hWnd, 200, y);
    std::vector<int> heights;
    // Each move adds 10 pixels to the starting 150, and the height is read before the next move:
    // 160, 170, 180, 190.
    for (int step = 10; step <= 40; step += 10)
        input.After(10).Mouse(WM_MOUSEMOVE, m_pSplitter->m_hWnd, 200, y + step).After(1).Do([&] { heights.push_back(RowHeight(0)); });
    // The button is still down here, so the pane itself must already be 190 high, not just the
    // row's stored size.
    input.After(1).Do([&] {
        SavePng("splitter-live-drag");
        CRect rc;
        Pane(0, 0)->GetClientRect(&rc);
        EXPECT_EQ(190, rc.Height());
    });
    input.Mouse(WM_LBUTTONUP, m_pSplitter->m_hWnd, 200, y + 40);
    input.Run();
    EXPECT_EQ((std::vector<int>{160, 170, 180, 190}), heights);
    EXPECT_EQ(190, RowHeight(0));
    EXPECT_FALSE(m_pSplitter->IsTracking());
}

// A press that a busy thread handles after the pointer moved on still holds the bar where the
// button went down: the bar follows the pointer the whole way, not less the way it went meanwhile.
TEST_F(SplitterWndEx, ABarPressedWhileThePointerMovesOnFollowsItFromThePress)
{
    Make(2, 1);
    m_pSplitter->SetRowInfo(0, 150, 10);
    m_pSplitter->RecalcLayout();
    HeadlessPumpMessages();
    ASSERT_EQ(150, RowHeight(0));
    const int y = m_pSplitter->GetRowBarRect(0).top + 3;
    // Both queued before either is handled: the press meets the pointer 30 pixels further down.
    ASSERT_TRUE(HeadlessMouseInputAt(m_pSplitter->m_hWnd, WM_LBUTTONDOWN, 200, y, 0));
    HeadlessMouseInputAt(m_pSplitter->m_hWnd, WM_MOUSEMOVE, 200, y + 30, 0);
    HeadlessPumpMessages();
    // The press started the drag although the pointer had already left the bar when it was
    // handled.
    ASSERT_TRUE(m_pSplitter->IsTracking());
    HeadlessMouseInputAt(m_pSplitter->m_hWnd, WM_MOUSEMOVE, 200, y + 40, 0);
    HeadlessPumpMessages();
    // The whole way counts from the press: 150 + 40 = 190. Measured from where the pointer was
    // when the press was handled, it would be 150 + 10 = 160.
    EXPECT_EQ(190, RowHeight(0));
    HeadlessMouseInputAt(m_pSplitter->m_hWnd, WM_LBUTTONUP, 200, y + 40, 0);
    HeadlessPumpMessages();
    EXPECT_FALSE(m_pSplitter->IsTracking());
    EXPECT_EQ(190, RowHeight(0));
}

TEST_F(SplitterWndEx, TheKeysGoBackToThePaneThatHadThemWhenADragEnds)
{
    // The drag takes the keyboard so that Esc can cancel it; released or cancelled, the pane the
    // user typed in has the keys again (its shortcuts work without another click).
    for (UINT ending : {static_cast<UINT>(WM_LBUTTONUP), static_cast<UINT>(VK_ESCAPE)})
    {
        // Each way of ending the drag gets a fresh splitter. The message number and the key code
        // share one variable, which works because their values differ.
        Make(2, 1);
        int nBefore = RowHeight(0);
        // The lower pane takes the focus, so a splitter that simply chose its first pane would
        // fail the check.
        Pane(1, 0)->SetFocus();
        CRect bar = m_pSplitter->GetRowBarRect(0);
        int y = bar.top + 3;
        SyntheticInput input;
        input.Mouse(WM_LBUTTONDOWN, m_pSplitter->m_hWnd, 200, y)
            .After(10).Mouse(WM_MOUSEMOVE, m_pSplitter->m_hWnd, 200, y + 20)
            .After(1).Do([&] { EXPECT_EQ(m_pSplitter->m_hWnd, ::GetFocus()) << ending; });
        // On cancel the button is still down when Esc arrives. The release that follows must
        // neither start anything nor move the focus.
        if (ending == VK_ESCAPE)
            input.After(10).Press(VK_ESCAPE).After(10).Mouse(WM_LBUTTONUP, m_pSplitter->m_hWnd, 200, y + 20);
        else
            input.After(10).Mouse(WM_LBUTTONUP, m_pSplitter->m_hWnd, 200, y + 20);
        input.Run();
        EXPECT_FALSE(m_pSplitter->IsTracking()) << ending;
        EXPECT_EQ(Pane(1, 0)->m_hWnd, ::GetFocus()) << ending;
        if (ending == WM_LBUTTONUP)
        {
            EXPECT_EQ(nBefore + 20, RowHeight(0));
        }
        // The window is destroyed before its object, and before the next round creates another
        // splitter in the same parent.
        m_pSplitter->DestroyWindow();
        m_pSplitter.reset();
    }
}

TEST_F(SplitterWndEx, ALockedSplitterCannotBeResized)
{
    Make(2, 1);
    m_pSplitter->SetLocked(TRUE);
    int nBefore = RowHeight(0);
    CRect bar = m_pSplitter->GetRowBarRect(0);
    int y = bar.top + 3;
    SyntheticInput input;
    // Over a locked bar the pointer stays an arrow, so the user is not offered a resize.
    input.Mouse(WM_MOUSEMOVE, m_pSplitter->m_hWnd, 200, y).After(5).Do([&] { EXPECT_EQ(IDC_ARROW, MAKEINTRESOURCE(CursorId())); });
    input.Mouse(WM_LBUTTONDOWN, m_pSplitter->m_hWnd, 200, y)
        .After(10).Mouse(WM_MOUSEMOVE, m_pSplitter->m_hWnd, 200, y + 40)
        .After(10).Mouse(WM_LBUTTONUP, m_pSplitter->m_hWnd, 200, y + 40);
    // The same 40 pixel drag would resize an unlocked splitter; here no tracking starts and the
    // height stays.
    input.Run();
    EXPECT_FALSE(m_pSplitter->IsTracking());
    EXPECT_EQ(nBefore, RowHeight(0));
}

TEST_F(SplitterWndEx, TheWheelWithCtrlScrollsThePaneAndItsColumn)
{
    // The two scroll styles give the splitter shared bars, through which a row or a column scrolls
    // together.
    Make(2, 2, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL);
    Pane(0, 0)->SetFocus();
    CRect rc;
    Pane(0, 0)->GetWindowRect(&rc);
    SyntheticInput input;
    // Ctrl with the wheel towards the user gives one step right, "h1". The wheel takes screen
    // coordinates, hence the window rectangle's centre.
    input.Key(VK_CONTROL, true).MouseAtScreen(WM_MOUSEWHEEL, rc.CenterPoint(), -WHEEL_DELTA).Key(VK_CONTROL, false);
    input.MouseAtScreen(WM_MOUSEWHEEL, rc.CenterPoint(), WHEEL_DELTA);
    // Shift turns the step into a page: "v3" and not a line down.
    input.Key(VK_SHIFT, true).MouseAtScreen(WM_MOUSEWHEEL, rc.CenterPoint(), -WHEEL_DELTA).Key(VK_SHIFT, false);
    input.Run();
    // Ctrl: horizontal, the pane and the other pane of its column; plain: vertical, its row.
    EXPECT_EQ((std::vector<std::string>{"h1", "v0", "v3"}), Pane(0, 0)->m_scrolls);
    // This pane shares only the column with the one under the pointer, so it sees the Ctrl step
    // alone; its neighbour in the row sees just the vertical ones.
    EXPECT_EQ((std::vector<std::string>{"h1"}), Pane(1, 0)->m_scrolls);
    EXPECT_EQ((std::vector<std::string>{"v0", "v3"}), Pane(0, 1)->m_scrolls);
    EXPECT_TRUE(Pane(1, 1)->m_scrolls.empty());
}

TEST_F(SplitterWndEx, HooksTakePartInLayoutAndDoubleClicks)
{
    CHooks hooks;
    hooks.m_nHScroll = 30;
    Make(2, 2, WS_CHILD | WS_VISIBLE | WS_HSCROLL, &hooks);
    EXPECT_GT(hooks.m_nLayouts, 0);
    EXPECT_EQ(30, m_pSplitter->GetHScrollHeight());
    CRect barRect;
    m_pSplitter->GetDlgItem(AFX_IDW_HSCROLL_FIRST)->GetWindowRect(&barRect);
    // The real bar has the hook's 30 pixels and not the system's scroll bar height.
    EXPECT_EQ(30, barRect.Height());
    CRect bar = m_pSplitter->GetColumnBarRect(0);
    SyntheticInput input;
    // Two clicks on the same spot 50 ms apart count as one double click, so the hook is called
    // once.
    input.Click(m_pSplitter->m_hWnd, bar.left + 3, 20).After(50).Click(m_pSplitter->m_hWnd, bar.left + 3, 20);
    input.Run();
    ASSERT_EQ(1u, hooks.m_clicks.size());
    // In CSplitterWnd the hSplitterBar codes stand for the bars between columns; the first one is
    // column bar 0.
    EXPECT_EQ(CSplitterWnd::hSplitterBar1, hooks.m_clicks[0]);
}

TEST_F(SplitterWndEx, ABorderlessPaneIsFramedInTheBackgroundColour)
{
    Make(1, 2);
    m_pSplitter->SetBkColor(RGB(40, 50, 60));
    // The column comes first here: (1, 0) is the right pane, which GetPaneRect below calls (0, 1).
    m_pSplitter->AddBorderlessPane(1, 0);
    EXPECT_TRUE(m_pSplitter->IsBorderlessPane(1, 0));
    EXPECT_FALSE(m_pSplitter->IsBorderlessPane(0, 0));
    // Also repaints the window, so the pixels read below are up to date.
    SavePng("splitter-borderless");
    // The pane rectangles leave out the frame, so it is found one and two pixels to the left of
    // them.
    CRect left = m_pSplitter->GetPaneRect(0, 0), right = m_pSplitter->GetPaneRect(0, 1);
    HWND h = m_pSplitter->m_hWnd;
    // Left: the sunken border (shadow then the window frame); right: the background colour.
    EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), HeadlessGetPixel(h, left.left - 2, left.top + 10));
    EXPECT_EQ(RGB(40, 50, 60), HeadlessGetPixel(h, right.left - 2, right.top + 10));
    EXPECT_EQ(RGB(40, 50, 60), HeadlessGetPixel(h, right.left - 1, right.top + 10));
    // Just inside the frame the pane's own green starts, so the background colour covers the
    // border only.
    EXPECT_EQ(RGB(0, 255, 0), HeadlessGetPixel(h, right.left + 5, right.top + 10));
}
