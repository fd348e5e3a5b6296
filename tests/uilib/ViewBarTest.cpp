// View bars: the hosted frame and view (made with no document before the main window exists),
// the messages of the hosted views (ignored while floating), the live resize by the sizing
// edge, the splitter bar, the empty view, and the dock state over two monitors, one to the left
// of the primary (negative coordinates), round-tripping through a memory archive.

#include "CDockContextEx.h"
#include "CViewBar.h"
#include "CDocument.h"
#include "DockingFrame.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Gives each test a docking frame of its own. The bars are locals of the test body, so they are
// gone before TearDown destroys the frame they were docked in.
class ViewBars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pFrame = MakeDockingFrame();
    }
    void TearDown() override
    {
        // The frame object goes with its window, so m_pFrame must not be used after this call.
        // Pumping then lets messages still in the queue run before the next test.
        m_pFrame->DestroyWindow();
        HeadlessPumpMessages();
    }
    // Screen coordinates let windows with different parents be compared directly.
    CRect ScreenRect(CWnd* pWnd)
    {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        return rc;
    }
    CFrameWnd* m_pFrame = nullptr;  // deletes itself with its window
};
}  // namespace

TEST_F(ViewBars, ABarHostsAViewWithoutADocumentBeforeTheMainWindow)
{
    // A precondition of the test: with no main window, creating the bar and its view cannot lean
    // on one.
    ASSERT_EQ(nullptr, AfxGetMainWnd());
    CViewBar bar;
    ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Inspector",
                           WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x200));
    EXPECT_EQ(nullptr, bar.GetContext().m_pCurrentDoc);
    EXPECT_EQ(nullptr, bar.GetContext().m_pCurrentFrame);
    CFrameWnd* pHosted = bar.GetHostedFrame();
    ASSERT_NE(nullptr, pHosted);
    // The nesting is bar, hosted frame, view. The view has the id AFX_IDW_PANE_FIRST, under which
    // a frame looks for the window that fills its client area.
    EXPECT_EQ(bar.m_hWnd, ::GetParent(pHosted->m_hWnd));
    CWnd* pView = pHosted->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(nullptr, pView);
    // FromHandlePermanent finds only a real C++ object attached to the handle, never a temporary
    // wrapper, so the cast proves that the class asked for was created.
    EXPECT_NE(nullptr, dynamic_cast<CEmptyView*>(CWnd::FromHandlePermanent(pView->m_hWnd)));
    // The hosted frame fills the bar's client area.
    bar.EnableDocking(CBRS_ALIGN_ANY);
    // EnableDocking has to come first, as it is what gives the bar its dock context.
    EXPECT_NE(nullptr, dynamic_cast<CDockContextEx*>(bar.GetDockContext()));
    m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    CRect rcClient;
    bar.GetClientRect(&rcClient);
    bar.ClientToScreen(&rcClient);
    EXPECT_EQ(rcClient, ScreenRect(pHosted));
    // MA_ACTIVATE activates the window and still lets the click through to it.
    EXPECT_EQ(MA_ACTIVATE, bar.SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(m_pFrame->m_hWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));
    // The empty view erases nothing.
    EXPECT_EQ(1, pView->SendMessage(WM_ERASEBKGND, 0, 0));
}

// The empty view shows nothing, so no update of its document (the UI tick's, some thirty a
// second) gives it anything to paint again.
TEST_F(ViewBars, TheEmptyViewHasNothingToPaintAfterItsDocumentsUpdates)
{
    CViewBar bar;
    ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Inspector", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x203));
    m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    CView* pView = dynamic_cast<CView*>(CWnd::FromHandlePermanent(bar.GetHostedFrame()->GetDlgItem(AFX_IDW_PANE_FIRST)->m_hWnd));
    ASSERT_NE(nullptr, pView);
    // The view must start with no update region, or the checks in the loop would prove nothing.
    // The null rectangle asks only whether there is one.
    ASSERT_FALSE(::GetUpdateRect(pView->m_hWnd, nullptr, FALSE));
    CDocument document;
    // Declared after the bar, the document is destroyed before it and thus before the view it
    // refers to.
    document.AddView(pView);
    // The usual CView response to an update is to invalidate the whole view whatever the hint, so
    // several hints are tried. The null sender means that no view is skipped.
    for (LPARAM lHint : {LPARAM{0}, LPARAM{0x800}, LPARAM{-1}})
    {
        document.UpdateAllViews(nullptr, lHint, nullptr);
        EXPECT_FALSE(::GetUpdateRect(pView->m_hWnd, nullptr, FALSE)) << lHint;
    }
}

TEST_F(ViewBars, TheViewsMessagesToggleADockedBarAndAFloatingOneIgnoresThem)
{
    CViewBar bar;
    ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Inspector", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x201));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
    m_pFrame->RecalcLayout();
    // The message answers 0 both when it floats the bar and when it is ignored, so only IsFloating
    // tells the two apart.
    EXPECT_EQ(0, bar.SendMessage(g_uViewBarToggleDockingMsg, 0, 0));
    HeadlessPumpMessages();
    ASSERT_TRUE(bar.IsFloating());
    // Floating: both are ignored.
    EXPECT_EQ(0, bar.SendMessage(g_uViewBarToggleDockingMsg, 0, 0));
    EXPECT_EQ(0, bar.SendMessage(g_uViewBarStartDraggingMsg, 0, MAKELPARAM(5, 5)));
    EXPECT_TRUE(bar.IsFloating());
    // Docked back by the framework's rule.
    bar.GetDockContext()->ToggleDocking();
    HeadlessPumpMessages();
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT), static_cast<UINT>(bar.GetDockBar()->GetDlgCtrlID()));
}

TEST_F(ViewBars, TheSizingEdgeResizesTheDockedBarOnEachMove)
{
    CViewBar bar;
    ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Inspector", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x202));
    // m_szHorz is the size for docking at the top or bottom; its height of 120 is the start value
    // for the sums below.
    bar.m_szHorz = CSize(300, 120);
    bar.EnableDocking(CBRS_ALIGN_ANY);
    m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    // A bar at the top is sized by the edge that faces the view, its bottom one.
    EXPECT_EQ(static_cast<UINT>(HTBOTTOM), bar.GetEdgeHitCode());
    CRect rcBar = ScreenRect(&bar);
    EXPECT_EQ(120, rcBar.Height());
    CRect edge = bar.GetEdgeRect();
    // The edge rectangle counts from the corner of the bar's window, and the non-client messages
    // want screen coordinates, so the corner is added.
    CPoint press(rcBar.left + edge.CenterPoint().x, rcBar.top + edge.CenterPoint().y);
    EXPECT_EQ(HTBOTTOM, bar.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(press.x, press.y)));
    // The press on the edge starts the tracking. The moves and the release that follow are client
    // messages, which is why their points go through ScreenToClient.
    bar.SendMessage(WM_NCLBUTTONDOWN, HTBOTTOM, MAKELPARAM(press.x, press.y));
    ASSERT_TRUE(bar.IsTracking());
    // Each distance counts from the press, not from the move before, so the heights are 130, 145
    // and 160.
    for (int dy : {10, 25, 40})
    {
        CPoint pt(press.x, press.y + dy);
        bar.ScreenToClient(&pt);
        bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        EXPECT_EQ(120 + dy, ScreenRect(&bar).Height()) << dy;  // live, on every move
    }
    // The release itself sets the final size: no move comes before it at this point. 500 pixels up
    // would make the height negative, so it stops at the smallest height.
    CPoint up(press.x, press.y - 500);  // never below the smallest height
    bar.ScreenToClient(&up);
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    EXPECT_FALSE(bar.IsTracking());
    EXPECT_EQ(bar.m_szMinHorz.cy, bar.m_szHorz.cy);
    EXPECT_EQ(static_cast<UINT>(AFX_IDW_DOCKBAR_TOP), bar.m_nDockBarID);
}

// The sizing edge never takes the frame's view below the smallest view area the frame set, in
// either direction of docking; a view already smaller lets the bar only shrink.
TEST_F(ViewBars, TheSizingEdgeLeavesTheFramesSmallestViewArea)
{
    // The smallest view area is program-wide: no limit again after the test, however it ends.
    struct NoLimitAfter
    {
        // A failed ASSERT returns from the test early, and the destructor still runs then.
        ~NoLimitAfter() { CSizingControlBar::SetMinClientArea(CSize(0, 0)); }
    } noLimitAfter;
    // A plain child window stands in for the view. Its id makes the frame's layout give it the
    // area that the dock bars leave over.
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, u"View", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), m_pFrame, AFX_IDW_PANE_FIRST));
    struct Case
    {
        UINT nDockBar;
        CSize min;
        CPoint drag;  // far beyond the frame
    };
    // Each drag goes from the bar towards the view, so it is negative for the bottom and right
    // bars. The limit is set only on the axis being dragged. In the last row it is larger than the
    // view can be, which leads to the case where the bar may not grow.
    const Case cases[] = {
        {AFX_IDW_DOCKBAR_TOP, CSize(0, 90), CPoint(0, 5000)},
        {AFX_IDW_DOCKBAR_BOTTOM, CSize(0, 90), CPoint(0, -5000)},
        {AFX_IDW_DOCKBAR_LEFT, CSize(100, 0), CPoint(5000, 0)},
        {AFX_IDW_DOCKBAR_RIGHT, CSize(100, 0), CPoint(-5000, 0)},
        {AFX_IDW_DOCKBAR_TOP, CSize(0, 5000), CPoint(0, 5000)},
    };
    for (const Case& c : cases)
    {
        // The trace number joins the dock bar's id with the limit, which also tells the two rows
        // for the top apart.
        SCOPED_TRACE(static_cast<int>(c.nDockBar) * 10000 + c.min.cx + c.min.cy);
        CSizingControlBar::SetMinClientArea(c.min);
        CViewBar bar;
        ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Bar", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x204));
        bar.m_szHorz = CSize(300, 120);
        bar.m_szVert = CSize(120, 300);
        bar.EnableDocking(CBRS_ALIGN_ANY);
        m_pFrame->DockControlBar(&bar, c.nDockBar);
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        // Top and bottom bars are measured by height, left and right ones by width.
        const BOOL bHorz = c.nDockBar == AFX_IDW_DOCKBAR_TOP || c.nDockBar == AFX_IDW_DOCKBAR_BOTTOM;
        const int nBarBefore = bHorz ? ScreenRect(&bar).Height() : ScreenRect(&bar).Width();
        const int nViewBefore = bHorz ? ScreenRect(&view).Height() : ScreenRect(&view).Width();
        const CRect rcBar = ScreenRect(&bar);
        const CRect edge = bar.GetEdgeRect();
        const CPoint press(rcBar.left + edge.CenterPoint().x, rcBar.top + edge.CenterPoint().y);
        bar.SendMessage(WM_NCLBUTTONDOWN, bar.GetEdgeHitCode(), MAKELPARAM(press.x, press.y));
        ASSERT_TRUE(bar.IsTracking());
        // 5000 pixels is far outside the frame but still fits the signed 16 bits that each
        // coordinate has in the LPARAM.
        CPoint far = press + c.drag;
        bar.ScreenToClient(&far);
        bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(far.x, far.y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(far.x, far.y));
        HeadlessPumpMessages();
        const int nMin = bHorz ? c.min.cy : c.min.cx;
        const int nBar = bHorz ? ScreenRect(&bar).Height() : ScreenRect(&bar).Width();
        const int nView = bHorz ? ScreenRect(&view).Height() : ScreenRect(&view).Width();
        if (nViewBefore > nMin)
        {
            // What the view loses the bar gains, down to the limit. With a bar of 120, a view of
            // 300 and a limit of 90, for example, the bar ends at 330.
            EXPECT_EQ(nBarBefore + nViewBefore - nMin, nBar);
            EXPECT_EQ(nMin, nView);
        }
        else
        {
            // The view is already at or under the limit, so an outward drag leaves the bar as it
            // was.
            EXPECT_EQ(nBarBefore, nBar);
        }
        // The next round makes a bar with the same id. The layout is run again so that the view
        // first gets back the space of this one.
        bar.DestroyWindow();
        m_pFrame->RecalcLayout();
    }
}

TEST_F(ViewBars, ASplitterBarHostsItsViewInPaneZeroZero)
{
    CSplitterViewBar bar;
    // One row and two columns; here the hosted frame holds a splitter, and the view sits in a pane
    // of it instead of directly in the frame.
    ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), 1, 2, nullptr, u"Split", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x203));
    EXPECT_NE(nullptr, dynamic_cast<CSplitBarFrame*>(bar.GetHostedFrame()));
    EXPECT_EQ(1, bar.m_wndSplitter.GetRowCount());
    EXPECT_EQ(2, bar.m_wndSplitter.GetColumnCount());
    CWnd* pPane = bar.m_wndSplitter.GetPane(0, 0);
    ASSERT_NE(nullptr, pPane);
    EXPECT_NE(nullptr, dynamic_cast<CEmptyView*>(pPane));
}

TEST(OurDockState, CoversTheVirtualScreenAndKeepsNegativePlaces)
{
    // Each monitor is given as its full rectangle and then its work area. The second one ends at x
    // = 0, so all of it has negative x coordinates.
    MORVANE_MONITOR two[2] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{-1280, 0, 0, 1024}, {-1280, 0, 0, 1000}}};
    ASSERT_TRUE(HeadlessSetMonitors(two, 2));
    {
        COurDockState state;
        // The device rectangle spans both monitors: from -1280 to 1920 across, and down to 1080,
        // the bottom of the taller one.
        EXPECT_EQ(CRect(-1280, 0, 1920, 1080), state.m_rectDevice);
        // The clip rectangle is smaller by one icon at the right and bottom, so a corner moved
        // into it still leaves that much of a bar on the screen.
        EXPECT_EQ(CRect(-1280, 0, 1920 - ::GetSystemMetrics(SM_CXICON), 1080 - ::GetSystemMetrics(SM_CYICON)), state.m_rectClip);
        CPoint pt(-900, 300);  // on the left monitor
        // The point is already inside and must not move. Clipping to the primary monitor alone
        // would have pulled x up to 0.
        state.ClipPoint(pt);
        EXPECT_EQ(CPoint(-900, 300), pt);

        auto pInfo = std::make_unique<CControlBarInfo>();
        pInfo->m_nBarID = 0x200;
        pInfo->m_bFloating = TRUE;
        pInfo->m_pointPos = CPoint(-900, 300);
        // The state takes over ownership, and pInfo is null from here on.
        state.m_arrBarInfo.push_back(std::move(pInfo));
        std::vector<BYTE> bytes;
        state.SaveToBytes(bytes);
        // A fresh state does the reading, so the position can only have come from the bytes.
        COurDockState loaded;
        ASSERT_TRUE(loaded.LoadFromBytes(bytes.data(), bytes.size()));
        ASSERT_EQ(1u, loaded.m_arrBarInfo.size());
        EXPECT_EQ(CPoint(-900, 300), loaded.m_arrBarInfo[0]->m_pointPos);
    }
    HeadlessSetMonitors(nullptr, 0);
}

namespace
{
// Gives the profile functions an application and a registry key to store under, so it has to exist
// before any state is saved or loaded.
class CBarsApp : public CWinApp
{
public:
    CBarsApp() : CWinApp(u"ViewBarTest") { SetRegistryKey(u"Quillane Test"); }
};
}  // namespace

TEST_F(ViewBars, SizesAndTheDockStateRoundTripThroughTheProfileOnTheLeftMonitor)
{
    CBarsApp app;
    MORVANE_MONITOR two[2] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{-1280, 0, 0, 1024}, {-1280, 0, 0, 1000}}};
    ASSERT_TRUE(HeadlessSetMonitors(two, 2));
    {
        CViewBar bar;
        ASSERT_TRUE(bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Inspector", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x204));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
        m_pFrame->RecalcLayout();
        // The three sizes differ in every number, so that mixed-up entries would show when they
        // are read back.
        bar.m_szHorz = CSize(300, 140);
        bar.m_szVert = CSize(180, 400);
        bar.m_szFloat = CSize(260, 220);
        // This has to come before the save, since the dock bar noted here is among the values that
        // LoadState is expected to bring back.
        bar.CalcDynamicLayout(-1, LM_VERTDOCK);  // notes the dock bar
        // The bars' own sizes are saved here, while the bar is still docked at the right. Where
        // the bars stand is saved separately below, by the dock state, after the bar has been
        // floated.
        CSizingControlBar::GlobalSaveState(m_pFrame, u"Bars");
        // Floated on the left monitor, then the layout saved.
        m_pFrame->FloatControlBar(&bar, CPoint(-900, 300));
        HeadlessPumpMessages();
        COurDockState state;
        m_pFrame->GetDockState(state);
        ASSERT_TRUE(state.SaveState(u"Bars"));

        CViewBar again;
        ASSERT_TRUE(again.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Other", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x205));
        // Saved sizes are found by control id. The second bar is created as 0x205 because the
        // first still uses 0x204, borrows that id for the load, and gets its own back afterwards.
        again.SetDlgCtrlID(0x204);
        again.LoadState(u"Bars");
        EXPECT_EQ(CSize(300, 140), again.m_szHorz);
        EXPECT_EQ(CSize(180, 400), again.m_szVert);
        EXPECT_EQ(CSize(260, 220), again.m_szFloat);
        EXPECT_EQ(static_cast<UINT>(AFX_IDW_DOCKBAR_RIGHT), again.m_nDockBarID);
        again.SetDlgCtrlID(0x205);

        COurDockState loaded;
        ASSERT_TRUE(loaded.LoadState(u"Bars"));
        // The loop checks nothing if the bar has no entry, so the flag makes a missing one fail
        // the test.
        bool bFound = false;
        for (const auto& pInfo : loaded.m_arrBarInfo)
            if (pInfo->m_nBarID == 0x204)
            {
                bFound = true;
                EXPECT_TRUE(pInfo->m_bFloating);
                // Only the sign is checked, not the exact position: a negative x is what shows the
                // left monitor was kept.
                EXPECT_LT(pInfo->m_pointPos.x, 0);  // on the left monitor
            }
        EXPECT_TRUE(bFound);
    }
    HeadlessSetMonitors(nullptr, 0);
}
