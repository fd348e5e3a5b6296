// Windows: classes, creation and destruction order, the tree, geometry and window data.

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Drives the window calls without a display and checks three things: what each call returns, the
// geometry it leaves, and the messages recorded in the one CMessageLog shared by the whole
// process. SetUp empties that log and its handler, so counts and indexes belong to the running
// test alone. Windows passed through Track are destroyed in TearDown, while children and owned
// windows go with the window above them. SubclassProc stands in front of the recording procedure
// for the one test that replaces it.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        CMessageLog::Get().handler = nullptr;
    }
    void TearDown() override
    {
        // Cleared before the windows go, so that a test's handler does not answer their
        // destruction messages.
        CMessageLog::Get().handler = nullptr;
        // Destroying a parent takes its tracked children along, so a later handle in the list may
        // already be dead; IsWindow skips those and null handles from a failed creation.
        for (HWND h : m_windows)
            if (IsWindow(h))
                DestroyWindow(h);
        HeadlessPumpMessages();
    }
    HWND Track(HWND h)
    {
        m_windows.push_back(h);
        return h;
    }
    std::vector<HWND> m_windows;
};

TEST_F(WindowTest, ClassRegistrationAndNames)
{
    // Makes sure the class exists, so that the registration below is a duplicate even when this
    // test runs alone.
    TestWindowClass();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = u"UiTestWindow";
    EXPECT_EQ(0, RegisterClass(&wc));  // already there for this module
    EXPECT_EQ(static_cast<DWORD>(1410), GetLastError());

    HWND h = Track(CreateTestWindow(WS_OVERLAPPEDWINDOW, 10, 10, 200, 100));
    ASSERT_NE(nullptr, h);
    WCHAR name[64];
    EXPECT_EQ(12, GetClassName(h, name, 64));
    EXPECT_EQ(std::u16string(u"UiTestWindow"), std::u16string(name));
    // The size includes the terminator: 6 leaves room for 5 characters, and the result counts only
    // those.
    EXPECT_EQ(5, GetClassName(h, name, 6));  // truncated, NUL-terminated
    EXPECT_EQ(std::u16string(u"UiTes"), std::u16string(name));
    EXPECT_EQ(nullptr, CreateWindowEx(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));

    // Class and window extra bytes start zeroed and keep what is stored.
    EXPECT_EQ(0, GetWindowLongPtr(h, 8));
    // Offset 8 is the second 8-byte slot of the 16 extra bytes; offset 16, read below, would start
    // just past the end.
    SetWindowLongPtr(h, 8, 0x1234);
    EXPECT_EQ(0x1234, GetWindowLongPtr(h, 8));
    EXPECT_EQ(0, GetWindowLongPtr(h, 16));  // past the extra bytes
    SetClassLongPtr(h, 0, 77);
    EXPECT_EQ(77u, GetClassLongPtr(h, 0));
    EXPECT_EQ(16u, GetClassLongPtr(h, GCL_CBWNDEXTRA));
}

TEST_F(WindowTest, CreationMessagesAndGeometry)
{
    HWND top = Track(CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, 100, 50, 300, 200));
    ASSERT_NE(nullptr, top);
    CMessageLog& log = CMessageLog::Get();
    int ncCreate = log.IndexOf(WM_NCCREATE, top), ncCalc = log.IndexOf(WM_NCCALCSIZE, top), create = log.IndexOf(WM_CREATE, top);
    // IndexOf gives -1 for a missing message, which would pass a "less than" check. With the first
    // index known to be at least 0, the rising chain below also proves that the later messages
    // arrived.
    ASSERT_GE(ncCreate, 0);
    EXPECT_LT(ncCreate, ncCalc);
    EXPECT_LT(ncCalc, create);
    EXPECT_LT(create, log.IndexOf(WM_SIZE, top));

    RECT wr, cr;
    ASSERT_TRUE(GetWindowRect(top, &wr));
    EXPECT_EQ(100, wr.left);
    EXPECT_EQ(250, wr.bottom);
    ASSERT_TRUE(GetClientRect(top, &cr));
    // Thick frame 4 on each side, caption 19.
    EXPECT_EQ(300 - 8, cr.right);
    EXPECT_EQ(200 - 8 - 19, cr.bottom);
    // The inverse of the client calculation: 292 x 173 must grow back to the full 300 x 200.
    RECT adjusted{0, 0, cr.right, cr.bottom};
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, FALSE, 0);
    EXPECT_EQ(300, adjusted.right - adjusted.left);
    EXPECT_EQ(200, adjusted.bottom - adjusted.top);

    HWND child = Track(CreateTestWindow(WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top, 7));
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(top, GetParent(child));
    EXPECT_EQ(child, GetDlgItem(top, 7));
    EXPECT_EQ(7, GetDlgCtrlID(child));
    // The call returns the previous id, so 7 here means that 9 is now set.
    EXPECT_EQ(7, SetDlgCtrlID(child, 9));
    EXPECT_EQ(child, GetDlgItem(top, 9));
    EXPECT_EQ(child, GetWindow(top, GW_CHILD));
    EXPECT_TRUE(IsChild(top, child));

    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(100 + 4 + 10, p.x);
    EXPECT_EQ(50 + 4 + 19 + 20, p.y);
    // p still holds the screen point (114, 93); less the parent's client origin (104, 73) it gives
    // the child's position (10, 20).
    ScreenToClient(top, &p);
    EXPECT_EQ(10, p.x);
    EXPECT_EQ(20, p.y);
    POINT q{5, 5};
    MapWindowPoints(child, top, &q, 1);
    EXPECT_EQ(15, q.x);
    EXPECT_EQ(25, q.y);

    MoveWindow(child, 30, 30, 60, 60, TRUE);
    GetWindowRect(child, &wr);
    EXPECT_EQ(100 + 4 + 30, wr.left);
    EXPECT_EQ(60, wr.right - wr.left);
    // One WM_SIZE from creation, at least one more from the change of 50 x 40 to 60 x 60.
    EXPECT_GE(log.Count(WM_SIZE, child), 2);

    // Window from point finds the deepest visible window; hidden ones are skipped.
    ShowWindow(top, SW_SHOW);
    // This is (35, 35) in the parent's client area, 5 pixels inside the child now at (30, 30).
    POINT inside{100 + 4 + 35, 50 + 4 + 19 + 35};
    EXPECT_EQ(child, WindowFromPoint(inside));
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(top, WindowFromPoint(inside));
    EXPECT_FALSE(IsWindowVisible(child));
}

TEST_F(WindowTest, ZOrderAndFind)
{
    HWND top = Track(CreateTestWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
    HWND a = CreateTestWindow(WS_CHILD, 0, 0, 10, 10, top, 1);
    HWND b = CreateTestWindow(WS_CHILD, 0, 0, 10, 10, top, 2);
    // Children keep their creation (tab) order: the newest is at the bottom.
    EXPECT_EQ(a, GetWindow(top, GW_CHILD));
    EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT));
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(b, GetWindow(top, GW_CHILD));
    // The order is already b, a, so this must leave it unchanged.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(a, GetWindow(b, GW_HWNDNEXT));
    EXPECT_EQ(a, GetWindow(b, GW_HWNDLAST));

    SetWindowText(top, u"Finder");
    // Class names match without regard to case.
    EXPECT_EQ(top, FindWindow(u"uitestwindow", u"Finder"));
    EXPECT_EQ(nullptr, FindWindow(u"UiTestWindow", u"Nobody"));
    WCHAR text[32];
    EXPECT_EQ(6, GetWindowText(top, text, 32));
    EXPECT_EQ(6, GetWindowTextLength(top));
}

TEST_F(WindowTest, DestroyOrderChildrenLast)
{
    HWND top = CreateTestWindow(WS_POPUP, 0, 0, 100, 100);
    HWND child = CreateTestWindow(WS_CHILD, 0, 0, 10, 10, top, 1);
    HWND grandchild = CreateTestWindow(WS_CHILD, 0, 0, 5, 5, child, 2);
    // For a popup the window passed as parent becomes its owner, so it is not in the child list
    // but is still destroyed with it.
    HWND owned = CreateTestWindow(WS_POPUP, 0, 0, 10, 10, top);
    EXPECT_EQ(top, GetWindow(owned, GW_OWNER));
    CMessageLog& log = CMessageLog::Get();
    // Drops the creation messages, leaving only those of the destruction.
    log.Clear();
    ASSERT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
    EXPECT_FALSE(IsWindow(owned));
    // Owned windows first; WM_DESTROY parent first; WM_NCDESTROY children first.
    EXPECT_LT(log.IndexOf(WM_NCDESTROY, owned), log.IndexOf(WM_DESTROY, top));
    EXPECT_LT(log.IndexOf(WM_DESTROY, top), log.IndexOf(WM_DESTROY, child));
    EXPECT_LT(log.IndexOf(WM_DESTROY, child), log.IndexOf(WM_DESTROY, grandchild));
    EXPECT_LT(log.IndexOf(WM_NCDESTROY, grandchild), log.IndexOf(WM_NCDESTROY, child));
    EXPECT_LT(log.IndexOf(WM_NCDESTROY, child), log.IndexOf(WM_NCDESTROY, top));
    EXPECT_EQ(1, log.Count(WM_NCDESTROY, top));
    // Messages to a destroyed window fail cleanly.
    EXPECT_EQ(0, SendMessage(top, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(top, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowTest, CreateRefusedByWmCreate)
{
    // Answering -1 to WM_CREATE makes creation fail; other messages return false and take their
    // usual course.
    CMessageLog::Get().handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_CREATE)
            return false;
        *r = -1;
        return true;
    };
    HWND h = CreateTestWindow(WS_POPUP, 0, 0, 10, 10);
    EXPECT_EQ(nullptr, h);
    // Counted for any window, because the caller never received the handle.
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_NCDESTROY));
}

// Finds the procedure it replaced in the window's user data, which must therefore be filled before
// any message has to be passed on.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (msg == WM_USER + 1)
        return 42;
    return CallWindowProc(previous, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassingThroughWindowProc)
{
    HWND h = Track(CreateTestWindow(WS_POPUP, 0, 0, 10, 10));
    LONG_PTR old = SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    ASSERT_NE(0, old);
    SetWindowLongPtr(h, GWLP_USERDATA, old);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(SubclassProc), GetWindowLongPtr(h, GWLP_WNDPROC));
    CMessageLog::Get().Clear();
    EXPECT_EQ(42, SendMessage(h, WM_USER + 1, 0, 0));
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_USER + 1));  // the subclass answered
    SendMessage(h, WM_USER + 2, 0, 0);
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_USER + 2));  // passed on to the original procedure
    // Posted messages reach the subclass too.
    PostMessage(h, WM_USER + 3, 0, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_USER + 3));
    // Puts the recording procedure back, so that TearDown's destruction messages no longer pass
    // through the subclass.
    SetWindowLongPtr(h, GWLP_WNDPROC, old);
}

TEST_F(WindowTest, StylesEnableShowAndPlacement)
{
    HWND h = Track(CreateTestWindow(WS_OVERLAPPEDWINDOW, 20, 20, 300, 200));
    EXPECT_FALSE(IsWindowVisible(h));
    // The result is the earlier visibility, not success: false because the window was hidden.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(h, GetActiveWindow());
    EXPECT_EQ(h, GetFocus());

    // The result tells whether the window was disabled before, hence false here and true when it
    // is enabled again.
    EXPECT_FALSE(EnableWindow(h, FALSE));
    EXPECT_FALSE(IsWindowEnabled(h));
    EXPECT_TRUE(EnableWindow(h, TRUE));
    EXPECT_EQ(2, CMessageLog::Get().Count(WM_ENABLE, h));

    ShowWindow(h, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(h));
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(h, &wp));
    EXPECT_EQ(static_cast<UINT>(SW_SHOWMAXIMIZED), wp.showCmd);
    // While maximized, the placement still reports the restored rectangle: left 20, right 20 +
    // 300.
    EXPECT_EQ(20, wp.rcNormalPosition.left);
    EXPECT_EQ(320, wp.rcNormalPosition.right);
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(h));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(20, r.left);
    EXPECT_EQ(300, r.right - r.left);

    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = RECT{50, 60, 250, 160};
    ASSERT_TRUE(SetWindowPlacement(h, &wp));
    GetWindowRect(h, &r);
    EXPECT_EQ(50, r.left);
    EXPECT_EQ(100, r.bottom - r.top);

    LONG style = GetWindowLong(h, GWL_STYLE);
    SetWindowLong(h, GWL_STYLE, style | WS_VSCROLL);
    // A new style bit alone does not recompute the client area; SWP_FRAMECHANGED forces that.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT cr;
    GetClientRect(h, &cr);
    // The placement above made the window 200 wide; frame and scroll bar leave 175.
    EXPECT_EQ(200 - 8 - 17, cr.right);
}

TEST_F(WindowTest, MonitorsAndMetrics)
{
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_EQ(17, GetSystemMetrics(SM_CXVSCROLL));
    HMONITOR m = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, MonitorFromPoint(POINT{-5000, 10}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(m, MonitorFromPoint(POINT{-5000, 10}, MONITOR_DEFAULTTONEAREST));
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(GetMonitorInfo(m, &mi));
    // Right equals the screen width because the primary monitor starts at x 0.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), mi.rcMonitor.right);
    EXPECT_EQ(static_cast<DWORD>(MONITORINFOF_PRIMARY), mi.dwFlags);

    NONCLIENTMETRICS ncm{};
    ncm.cbSize = sizeof(ncm) - sizeof(int);  // the older, shorter record is accepted too
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0));
    EXPECT_EQ(17, ncm.iScrollWidth);
    // A negative height gives the character height rather than the cell height.
    EXPECT_LT(ncm.lfMessageFont.lfHeight, 0);
    // A size matching neither record must be refused.
    ncm.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 12, &ncm, 0));
}
}  // namespace

namespace
{
TEST(PresenterTest, WithoutADisplayTheLayerStaysHeadless)
{
    // Both variables are removed for the whole process, so tests that run later in it do not see
    // them either.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(MorvaneStartPresenter());
    EXPECT_FALSE(MorvanePresenterActive());
}
}  // namespace
