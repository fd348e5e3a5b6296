// The dock bar layout and the docking tracker on a frame with four dock bars: the slot of a
// drag over a row, below the last row and over an empty dock bar; the 20-pixel overlap; the
// cut that leaves the frame's view 30 pixels; toggling back from a vanished monitor; and the
// layout that keeps the gaps the user made.

#include "CDockContextEx.h"
#include "DockingFrame.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A resizable bar: 200 x 80 docked horizontally, 80 x 200 vertically, 150 x 100 floating; a
// committed docked height is kept.
class CTestBar : public CControlBar
{
public:
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override
    {
        if ((dwMode & LM_COMMIT) && (dwMode & LM_HORZDOCK) && (dwMode & LM_LENGTHY))
            m_nHorzHeight = nLength;
        if (dwMode & LM_HORZDOCK)
            return CSize(200, m_nHorzHeight);
        if (dwMode & LM_VERTDOCK)
            return CSize(80, 200);
        return CSize(150, 100);
    }
    CDockContext* CreateDockContext() override { return new CDockContextEx(this); }
    BOOL Make(CFrameWnd* pFrame, UINT nID)
    {
        if (!CWnd::Create(nullptr, u"bar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 80), pFrame, nID))
            return FALSE;
        SetBarStyle(CBRS_TOP | CBRS_SIZE_DYNAMIC);
        EnableDocking(CBRS_ALIGN_ANY);
        return TRUE;
    }
    int m_nHorzHeight = 80;
};

class DockTracker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pFrame = MakeDockingFrame();
        for (int i = 0; i < 3; ++i)
        {
            m_bars.push_back(std::make_unique<CTestBar>());
            ASSERT_TRUE(m_bars.back()->Make(m_pFrame, 0x100 + static_cast<UINT>(i)));
        }
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
    }
    void TearDown() override
    {
        m_pFrame->DestroyWindow();
        HeadlessPumpMessages();
    }
    CDockBar* DockBar(UINT nID) { return dynamic_cast<CDockBar*>(m_pFrame->GetControlBar(nID)); }
    CRect ScreenRect(CWnd* pWnd)
    {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        return rc;
    }
    // A drag of bar i whose horizontal rectangle's top-left is at pt (pointer at its middle).
    CDockContextEx* DragAt(int i, CPoint pt)
    {
        auto* pContext = static_cast<CDockContextEx*>(m_bars[i]->GetDockContext());
        pContext->m_pDockSite = m_pFrame;
        pContext->m_dwDockStyle = m_bars[i]->m_dwDockStyle;
        pContext->m_dwStyle = m_bars[i]->m_dwStyle & CBRS_ALIGN_ANY;
        pContext->m_bFlip = pContext->m_bForceFrame = FALSE;
        pContext->m_rectDragHorz = CRect(pt, CSize(200, 80));
        pContext->m_rectDragVert = CRect(pt, CSize(80, 200));
        pContext->m_rectFrameDragHorz = CRect(pt, CSize(160, 120));
        pContext->m_rectFrameDragVert = pContext->m_rectFrameDragHorz;
        pContext->m_ptLast = pt + CPoint(100, 20);
        pContext->m_dwOverDockStyle = pContext->CanDock();
        return pContext;
    }

    CFrameWnd* m_pFrame = nullptr;  // deletes itself with its window
    std::vector<std::unique_ptr<CTestBar>> m_bars;
};
}  // namespace

TEST_F(DockTracker, SlotsJoinARowOpenANewOneAndSpanAnEmptyDockBar)
{
    CDockBar* pTop = DockBar(AFX_IDW_DOCKBAR_TOP);
    ASSERT_NE(nullptr, pTop);
    CRect rcClient;
    m_pFrame->GetClientRect(&rcClient);
    m_pFrame->ClientToScreen(&rcClient);

    // Over the empty top dock bar: the slot spans its whole width, the drag's height.
    CDockContextEx* pContext = DragAt(0, CPoint(rcClient.left + 50, rcClient.top - 30));
    EXPECT_EQ(static_cast<DWORD>(CBRS_ALIGN_TOP), pContext->m_dwOverDockStyle);
    CRect rcTop = ScreenRect(pTop);
    EXPECT_EQ(rcTop.left, pContext->m_rectDockHorz.left);
    EXPECT_EQ(rcTop.right, pContext->m_rectDockHorz.right);
    EXPECT_EQ(80, pContext->m_rectDockHorz.Height());
    pContext->EndDrag();
    HeadlessPumpMessages();
    EXPECT_EQ(pTop, m_bars[0]->GetDockBar());
    EXPECT_EQ(static_cast<UINT>(AFX_IDW_DOCKBAR_TOP), pContext->m_uMRUDockID);
    rcTop = ScreenRect(pTop);
    EXPECT_EQ(80, rcTop.Height());

    // Onto the row: joins it (the slot takes the row's extent).
    CRect rcRow = ScreenRect(m_bars[0].get());
    pContext = DragAt(1, CPoint(rcRow.left + 250, rcRow.top + 5));
    EXPECT_EQ(static_cast<DWORD>(CBRS_ALIGN_TOP), pContext->m_dwOverDockStyle);
    EXPECT_EQ(rcRow.top, pContext->m_rectDockHorz.top);
    EXPECT_EQ(rcRow.bottom, pContext->m_rectDockHorz.bottom);
    EXPECT_EQ(200, pContext->m_rectDockHorz.Width());
    pContext->EndDrag();
    HeadlessPumpMessages();
    EXPECT_EQ(rcRow.top, ScreenRect(m_bars[1].get()).top);
    EXPECT_EQ(1u, pTop->GetRows().size());

    // Just below the last row (still within reach of the dock bar): a new row under it, across
    // the whole dock bar.
    rcTop = ScreenRect(pTop);
    pContext = DragAt(2, CPoint(rcTop.left + 300, rcTop.bottom - 22));
    ASSERT_EQ(static_cast<DWORD>(CBRS_ALIGN_TOP), pContext->m_dwOverDockStyle);
    EXPECT_EQ(rcTop.bottom, pContext->m_rectDockHorz.top);
    EXPECT_EQ(80, pContext->m_rectDockHorz.Height());
    EXPECT_EQ(rcTop.left, pContext->m_rectDockHorz.left);
    EXPECT_EQ(rcTop.right, pContext->m_rectDockHorz.right);
}

TEST_F(DockTracker, AnOverlapOfLessThanTwentyPixelsFloats)
{
    CRect rcClient;
    m_pFrame->GetClientRect(&rcClient);
    m_pFrame->ClientToScreen(&rcClient);
    // The empty top dock bar lies along the client's top; a drag reaching 15 pixels past it floats.
    CDockContextEx* pContext = DragAt(0, CPoint(rcClient.left + 200, rcClient.top - 80 + 15));
    EXPECT_EQ(0u, pContext->m_dwOverDockStyle);
    pContext->EndDrag();
    HeadlessPumpMessages();
    EXPECT_TRUE(m_bars[0]->IsFloating());
    EXPECT_TRUE(pContext->m_bHaveMRUFloat);
}

TEST_F(DockTracker, ADockedTallBarLeavesThirtyPixelsOfTheView)
{
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, u"view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), m_pFrame, AFX_IDW_PANE_FIRST));
    m_pFrame->RecalcLayout();
    CRect rcView;
    view.GetClientRect(&rcView);
    m_bars[0]->m_nHorzHeight = rcView.Height() + 100;
    CRect rcClient;
    m_pFrame->GetClientRect(&rcClient);
    m_pFrame->ClientToScreen(&rcClient);
    CDockContextEx* pContext = DragAt(0, CPoint(rcClient.left + 50, rcClient.top - 30));
    pContext->m_rectDragHorz.bottom = pContext->m_rectDragHorz.top + rcView.Height() + 100;
    pContext->m_dwOverDockStyle = pContext->CanDock();
    ASSERT_EQ(static_cast<DWORD>(CBRS_ALIGN_TOP), pContext->m_dwOverDockStyle);
    pContext->m_rectDockHorz.bottom = pContext->m_rectDockHorz.top + rcView.Height() + 100;
    pContext->EndDrag();
    EXPECT_EQ(rcView.Height() - 30, m_bars[0]->m_nHorzHeight);
}

TEST_F(DockTracker, ToggleFloatsAtTheDockPlaceWhenTheFloatPlaceIsOffTheScreens)
{
    m_pFrame->DockControlBar(m_bars[0].get(), AFX_IDW_DOCKBAR_LEFT);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    auto* pContext = static_cast<CDockContextEx*>(m_bars[0]->GetDockContext());
    CRect rcDocked = ScreenRect(m_bars[0].get());
    pContext->m_bHaveMRUFloat = TRUE;
    pContext->m_dwMRUFloatStyle = CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC;
    pContext->m_ptMRUFloatPos = CPoint(-5000, 100);  // a monitor no longer there
    pContext->ToggleDocking();
    HeadlessPumpMessages();
    ASSERT_TRUE(m_bars[0]->IsFloating());
    CRect rcFrame = ScreenRect(m_bars[0]->GetParentFrame());
    EXPECT_EQ(rcDocked.TopLeft(), rcFrame.TopLeft());
    // And back into the left dock bar.
    pContext->ToggleDocking();
    HeadlessPumpMessages();
    EXPECT_EQ(DockBar(AFX_IDW_DOCKBAR_LEFT), m_bars[0]->GetDockBar());
}

TEST_F(DockTracker, TheLayoutKeepsTheGapsTheUserMade)
{
    CDockBar* pTop = DockBar(AFX_IDW_DOCKBAR_TOP);
    m_pFrame->DockControlBar(m_bars[0].get(), pTop);
    m_pFrame->RecalcLayout();
    CRect rcNext = ScreenRect(m_bars[0].get());
    rcNext.OffsetRect(rcNext.Width() + 5, 0);
    m_pFrame->DockControlBar(m_bars[1].get(), pTop, &rcNext);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    // Two bars in one row: the second starts where the first ends, or later where it was put.
    CRect rc0 = ScreenRect(m_bars[0].get()), rc1 = ScreenRect(m_bars[1].get());
    ASSERT_EQ(rc0.top, rc1.top);
    EXPECT_GE(rc1.left, rc0.right);
    CRect rcIn = rc1;
    pTop->ScreenToClient(&rcIn);
    m_bars[1]->SetWindowPos(nullptr, rcIn.left + 60, rcIn.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pFrame->RecalcLayout();
    EXPECT_EQ(rc1.left + 60, ScreenRect(m_bars[1].get()).left);
    // No non-client area.
    CRect rcWindow = ScreenRect(pTop), rcClient;
    pTop->GetClientRect(&rcClient);
    EXPECT_EQ(rcWindow.Size(), rcClient.Size());
}

TEST_F(DockTracker, TheLoopCancelsOnEscapeLeavesAQuitQueuedAndFloatsOnRelease)
{
    m_pFrame->DockControlBar(m_bars[0].get(), AFX_IDW_DOCKBAR_TOP);
    m_pFrame->RecalcLayout();
    HeadlessPumpMessages();
    CDockBar* pTop = DockBar(AFX_IDW_DOCKBAR_TOP);
    const CRect rcBefore = ScreenRect(m_bars[0].get());
    CPoint pt = rcBefore.CenterPoint();
    // The loop reads what is queued: a move far away, then Escape.
    CPoint far(pt.x + 200, pt.y + 250);
    m_bars[0]->ScreenToClient(&far);
    m_bars[0]->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(far.x, far.y));
    m_bars[0]->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    m_bars[0]->GetDockContext()->StartDrag(pt);
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_EQ(pTop, m_bars[0]->GetDockBar());
    EXPECT_EQ(rcBefore, ScreenRect(m_bars[0].get()));

    // A quit ends the loop and is left for the loop outside.
    m_bars[0]->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(far.x, far.y));
    ::PostQuitMessage(7);
    m_bars[0]->GetDockContext()->StartDrag(pt);
    EXPECT_EQ(pTop, m_bars[0]->GetDockBar());
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(7u, msg.wParam);

    // Released away from every dock bar: the bar floats there.
    m_bars[0]->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(far.x, far.y));
    m_bars[0]->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(far.x, far.y));
    m_bars[0]->GetDockContext()->StartDrag(pt);
    HeadlessPumpMessages();
    EXPECT_TRUE(m_bars[0]->IsFloating());
}
