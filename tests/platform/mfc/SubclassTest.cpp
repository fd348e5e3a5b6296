// Subclassing: an existing window's messages go through the object's map first and on to
// the window's own procedure; unsubclassing gives the window back its procedure. Windows
// without an object get temporary wrappers.

#include "MfcTestSupport.h"

#include <gtest/gtest.h>

namespace
{
int g_nOwnProcClicks = 0;
int g_nOwnProcTimers = 0;

LRESULT CALLBACK OwnWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN)
        ++g_nOwnProcClicks;
    if (message == WM_TIMER)
        ++g_nOwnProcTimers;
    if (message == WM_APP + 1)
        return 1234;
    return ::DefWindowProc(hWnd, message, wParam, lParam);
}

LPCTSTR OwnClass()
{
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        WNDCLASS wc = {};
        wc.lpfnWndProc = OwnWndProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.lpszClassName = u"MfcTestOwnClass";
        ::RegisterClass(&wc);
        s_bRegistered = true;
    }
    return u"MfcTestOwnClass";
}

class CClickWnd : public CWnd
{
public:
    int m_nClicks = 0;
    int m_nCreates = 0;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        ++m_nCreates;
        return CWnd::OnCreate(lpcs);
    }
    CPoint m_point;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        ++m_nClicks;
        m_point = point;
        CWnd::OnLButtonDown(nFlags, point);  // on to the window's own procedure
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClickWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class SubclassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nOwnProcClicks = 0;
        g_nOwnProcTimers = 0;
        m_hWnd = ::CreateWindowEx(0, OwnClass(), u"own", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  AfxGetInstanceHandle(), nullptr);
        ASSERT_NE(nullptr, m_hWnd);
    }
    void TearDown() override
    {
        if (::IsWindow(m_hWnd))
            ::DestroyWindow(m_hWnd);
        CWnd::DeleteTempMap();
    }
    HWND m_hWnd = nullptr;
};

TEST_F(SubclassTest, TheMapComesFirstAndTheOwnProcedureGetsTheRest)
{
    CClickWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(m_hWnd));
    EXPECT_EQ(&wnd, CWnd::FromHandle(m_hWnd));
    EXPECT_FALSE(CClickWnd().SubclassWindow(m_hWnd));  // one object per window

    ::SendMessage(m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(1, wnd.m_nClicks);
    EXPECT_EQ(1, g_nOwnProcClicks);  // the handler's default passed it on
    EXPECT_EQ(CPoint(3, 4), wnd.m_point);
    ::SendMessage(m_hWnd, WM_TIMER, 1, 0);
    EXPECT_EQ(1, g_nOwnProcTimers);  // not in the map: straight to the own procedure
    EXPECT_EQ(1234, ::SendMessage(m_hWnd, WM_APP + 1, 0, 0));

    EXPECT_EQ(m_hWnd, wnd.UnsubclassWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    ::SendMessage(m_hWnd, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(1, wnd.m_nClicks);
    EXPECT_EQ(2, g_nOwnProcClicks);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&OwnWndProc), ::GetWindowLongPtr(m_hWnd, GWLP_WNDPROC));
}

TEST_F(SubclassTest, DestroyingASubclassedWindowDetachesItsObject)
{
    CClickWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(m_hWnd));
    ::DestroyWindow(m_hWnd);
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(m_hWnd));
}

TEST_F(SubclassTest, CreatingAnObjectOnAClassWithItsOwnProcedureSubclassesIt)
{
    CClickWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, OwnClass(), u"made", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(1, wnd.m_nCreates);  // subclassed while being made: it saw WM_CREATE
    ::SendMessage(wnd.m_hWnd, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(1, wnd.m_nClicks);
    EXPECT_EQ(1, g_nOwnProcClicks);
    wnd.DestroyWindow();
}

TEST_F(SubclassTest, WindowsWithoutAnObjectGetTemporaryWrappers)
{
    CWnd* pTemp = CWnd::FromHandle(m_hWnd);
    ASSERT_NE(nullptr, pTemp);
    EXPECT_EQ(m_hWnd, pTemp->m_hWnd);
    EXPECT_EQ(pTemp, CWnd::FromHandle(m_hWnd));  // the same wrapper until idle time
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(m_hWnd));
    EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::IsWindow(m_hWnd));  // the wrapper went, the window stays
    // The window procedure is untouched: no map, no subclassing.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&OwnWndProc), ::GetWindowLongPtr(m_hWnd, GWLP_WNDPROC));
}
} // namespace

namespace
{
// A pane whose vertical scrolling is done by a scroll bar it shares with others.
class CSharedBarPane : public CWnd
{
public:
    CScrollBar* m_pShared = nullptr;
    CScrollBar* GetScrollBarCtrl(int nBar) const override { return nBar == SB_VERT ? m_pShared : nullptr; }
};

TEST(ScrollTest, AWindowScrollsThroughItsSharedScrollBarControl)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxGetWndClassName(), u"parent", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr));
    CSharedBarPane pane;
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, CRect(0, 0, 100, 100), &parent, 1));
    CScrollBar bar;
    HWND hWndBar = ::CreateWindowEx(0, u"ScrollBar", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 100, 0, 16, 100,
                                    parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(2)), nullptr, nullptr);
    ASSERT_TRUE(bar.SubclassWindow(hWndBar));
    pane.m_pShared = &bar;

    SCROLLINFO info = {};
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 99;
    info.nPage = 10;
    info.nPos = 40;
    EXPECT_TRUE(pane.SetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(40, pane.GetScrollPos(SB_VERT));
    EXPECT_EQ(40, ::GetScrollPos(hWndBar, SB_CTL));     // the shared control holds it
    EXPECT_EQ(0, ::GetScrollPos(pane.m_hWnd, SB_VERT));  // not the pane's own bar
    EXPECT_EQ(90, pane.GetScrollLimit(SB_VERT));

    // The other direction is the pane's own bar.
    pane.SetScrollRange(SB_HORZ, 0, 50);
    pane.SetScrollPos(SB_HORZ, 7);
    EXPECT_EQ(7, ::GetScrollPos(pane.m_hWnd, SB_HORZ));
    bar.DestroyWindow();
    parent.DestroyWindow();
}
} // namespace
