// The program's floating frames: the close box docks the bar back (and leaves a frame of
// several bars alone), a caption press drags only once the pointer has left the 5 x 5 box,
// and the menu key goes to the main window while the focus comes back to the floating bar.

#include "CMvMiniDockFrameWnd.h"
#include "CViewBar.h"
#include "CDockBarEx.h"
#include "Headless.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// A main frame that floats its bars in the program's floating frame, as the main window does.
// (Docking must be enabled first: it registers the framework's floating frame.)
class CFloatingSiteFrame : public CFrameWnd
{
public:
    void UseProgramFloatingFrames() { m_pFloatingFrameClass = RUNTIME_CLASS(CMvMiniDockFrameWnd); }
};

// The docking test frame (its four dock bars) on the floating site.
CFrameWnd* MakeFloatingSite()
{
    auto* pFrame = new CFloatingSiteFrame;
    EXPECT_TRUE(pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 740, 580)));
    for (auto [dwStyle, nID] : {std::pair<DWORD, UINT>{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP}, {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                                {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT}, {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}})
    {
        auto* pDockBar = new CDockBarEx();
        pDockBar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(pDockBar->Create(pFrame, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | dwStyle, nID));
    }
    pFrame->EnableDocking(CBRS_ALIGN_ANY);
    pFrame->UseProgramFloatingFrames();
    return pFrame;
}

class FloatingFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pFrame = MakeFloatingSite();
        ASSERT_TRUE(m_bar.Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Inspector", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x400));
        m_bar.EnableDocking(CBRS_ALIGN_ANY);
        m_pFrame->DockControlBar(&m_bar, AFX_IDW_DOCKBAR_BOTTOM);
        m_pFrame->RecalcLayout();
        m_pFrame->FloatControlBar(&m_bar, CPoint(300, 250));
        HeadlessPumpMessages();
        ASSERT_TRUE(m_bar.IsFloating());
        m_pFloat = dynamic_cast<CMvMiniDockFrameWnd*>(m_bar.GetParentFrame());
        ASSERT_NE(nullptr, m_pFloat);
        m_hFloat = m_pFloat->m_hWnd;
    }
    void TearDown() override
    {
        m_bar.DestroyWindow();
        m_pFrame->DestroyWindow();
        HeadlessPumpMessages();
    }
    // A caption point of the floating frame, in screen coordinates.
    CPoint CaptionPoint()
    {
        CRect rc;
        m_pFloat->GetWindowRect(&rc);
        return CPoint(rc.left + rc.Width() / 2, rc.top + 5);
    }
    CPoint ScreenRectTopLeft(CWnd* pWnd)
    {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        return rc.TopLeft();
    }
    // An Escape key for the bar is waiting: no drag loop has read the queue.
    bool EscapeStillQueued()
    {
        MSG msg;
        return ::PeekMessage(&msg, m_bar.m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) != FALSE;
    }
    CFrameWnd* m_pFrame = nullptr;
    CViewBar m_bar;
    CMvMiniDockFrameWnd* m_pFloat = nullptr;
    HWND m_hFloat = nullptr;
};
}  // namespace

TEST_F(FloatingFrames, TheCloseBoxDocksTheBarBackInsteadOfHidingIt)
{
    EXPECT_NE(nullptr, m_pFloat->GetFrameBar());
    EXPECT_EQ(&m_bar, m_pFloat->GetFrameBar());
    m_pFloat->SendMessage(WM_CLOSE, 0, 0);
    HeadlessPumpMessages();
    EXPECT_FALSE(m_bar.IsFloating());
    EXPECT_TRUE(m_bar.IsWindowVisible());
    EXPECT_EQ(m_pFrame, m_bar.GetParentFrame());
    EXPECT_FALSE(::IsWindow(m_hFloat));  // the empty frame went
    EXPECT_EQ(m_pFrame->m_hWnd, ::GetActiveWindow());
}

TEST_F(FloatingFrames, AFrameOfSeveralBarsIgnoresItsCloseBox)
{
    m_pFloat->m_wndDockBar.m_dwStyle |= CBRS_FLOAT_MULTI;
    m_pFloat->SendMessage(WM_CLOSE, 0, 0);
    HeadlessPumpMessages();
    EXPECT_TRUE(m_bar.IsFloating());
    EXPECT_TRUE(m_bar.IsWindowVisible());
    EXPECT_TRUE(::IsWindow(m_hFloat));
}

TEST_F(FloatingFrames, ACaptionClickWithinTwoPixelsStartsNoDrag)
{
    CPoint press = CaptionPoint();
    CPoint before = ScreenRectTopLeft(m_pFloat);
    m_bar.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);  // a drag loop would read it
    m_pFloat->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(press.x, press.y));
    EXPECT_TRUE(m_pFloat->IsDragPending());
    EXPECT_EQ(m_hFloat, ::GetCapture());
    for (CPoint d : {CPoint(2, 2), CPoint(-2, 1), CPoint(0, -2)})
    {
        CPoint pt(press.x + d.x, press.y + d.y);
        m_pFloat->ScreenToClient(&pt);
        m_pFloat->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        EXPECT_TRUE(m_pFloat->IsDragPending()) << d.x << "," << d.y;
    }
    EXPECT_TRUE(EscapeStillQueued());
    CPoint up(press);
    m_pFloat->ScreenToClient(&up);
    m_pFloat->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    EXPECT_FALSE(m_pFloat->IsDragPending());
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_EQ(before, ScreenRectTopLeft(m_pFloat));
    EXPECT_TRUE(m_bar.IsFloating());
    HeadlessPumpMessages();
}

TEST_F(FloatingFrames, MovingThreePixelsStartsTheBarsDrag)
{
    CPoint press = CaptionPoint();
    m_bar.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);  // ends the drag loop at once
    m_pFloat->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(press.x, press.y));
    CPoint pt(press.x + 3, press.y);
    m_pFloat->ScreenToClient(&pt);
    m_pFloat->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    EXPECT_FALSE(m_pFloat->IsDragPending());
    EXPECT_FALSE(EscapeStillQueued());  // the dock context's loop ran and read it
    EXPECT_TRUE(m_bar.IsFloating());    // cancelled: where it was
    EXPECT_EQ(nullptr, ::GetCapture());
}

namespace
{
// A main frame that records the system commands it gets (and opens no menu).
class CMenuKeyFrame : public CFloatingSiteFrame
{
public:
    std::vector<UINT> m_commands;
    HWND m_hActiveDuring = nullptr;

protected:
    afx_msg void OnSysCommand(UINT nID, LPARAM)
    {
        m_commands.push_back(nID & 0xFFF0);
        m_hActiveDuring = ::GetActiveWindow();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuKeyFrame, CFloatingSiteFrame)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()
}  // namespace

TEST(FloatingFrameMenuKey, AltOpensTheMainWindowsMenuAndTheFocusComesBack)
{
    auto* pMain = new CMenuKeyFrame;
    ASSERT_TRUE(pMain->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 740, 580)));
    pMain->EnableDocking(CBRS_ALIGN_ANY);
    pMain->UseProgramFloatingFrames();
    {
        CViewBar bar;
        ASSERT_TRUE(bar.Create(pMain, RUNTIME_CLASS(CEmptyView), nullptr, u"Bar", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x410));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        pMain->FloatControlBar(&bar, CPoint(200, 200));
        HeadlessPumpMessages();
        auto* pFloat = dynamic_cast<CMvMiniDockFrameWnd*>(bar.GetParentFrame());
        ASSERT_NE(nullptr, pFloat);
        CWnd* pView = bar.GetHostedFrame()->GetDlgItem(AFX_IDW_PANE_FIRST);
        ASSERT_NE(nullptr, pView);
        ::SetActiveWindow(pFloat->m_hWnd);
        pView->SetFocus();
        ASSERT_EQ(pView->m_hWnd, ::GetFocus());

        pFloat->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 0);
        ASSERT_EQ(1u, pMain->m_commands.size());
        EXPECT_EQ(static_cast<UINT>(SC_KEYMENU), pMain->m_commands[0]);
        EXPECT_EQ(pMain->m_hWnd, pMain->m_hActiveDuring);  // the main window was active for its menu
        EXPECT_EQ(pFloat->m_hWnd, ::GetActiveWindow());
        EXPECT_EQ(pView->m_hWnd, ::GetFocus());
        // Other system commands stay the frame's own.
        pFloat->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_EQ(1u, pMain->m_commands.size());
        pMain->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
        HeadlessPumpMessages();
    }
    pMain->DestroyWindow();
    HeadlessPumpMessages();
}
