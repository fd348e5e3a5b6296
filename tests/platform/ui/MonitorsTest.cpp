// The monitors of the layer's screen: one by default, two when a test sets them, with their
// work areas, the virtual screen and the lookups by point, rectangle and window.

#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class MonitorsFixture : public ::testing::Test
{
protected:
    void TearDown() override { HeadlessSetMonitors(nullptr, 0); }
};
using Monitors = MonitorsFixture;

RECT WorkOf(HMONITOR monitor)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    EXPECT_TRUE(GetMonitorInfo(monitor, &mi));
    return mi.rcWork;
}
}  // namespace

TEST_F(Monitors, OneScreenByDefault)
{
    EXPECT_EQ(1, GetSystemMetrics(SM_CMONITORS));
    EXPECT_EQ(1920, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    HMONITOR m = MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(GetMonitorInfo(m, &mi));
    EXPECT_EQ(MONITORINFOF_PRIMARY, mi.dwFlags);
    EXPECT_EQ(nullptr, MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL));
}

TEST_F(Monitors, TwoMonitorsWithWorkAreasMakeOneVirtualScreen)
{
    MORVANE_MONITOR two[2] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, -200, 3200, 824}, {1920, -200, 3200, 800}}};
    ASSERT_TRUE(HeadlessSetMonitors(two, 2));
    EXPECT_EQ(2, GetSystemMetrics(SM_CMONITORS));
    EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(0, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(-200, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(3200, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(1280, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(1040, work.bottom);  // the primary monitor's

    HMONITOR first = MonitorFromPoint(POINT{100, 100}, MONITOR_DEFAULTTONULL);
    HMONITOR second = MonitorFromPoint(POINT{2000, -100}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(800, WorkOf(second).bottom);
    // Outside every monitor: the nearest, the primary or none as asked.
    EXPECT_EQ(second, MonitorFromPoint(POINT{4000, 0}, MONITOR_DEFAULTTONEAREST));
    EXPECT_EQ(first, MonitorFromPoint(POINT{4000, 0}, MONITOR_DEFAULTTOPRIMARY));
    EXPECT_EQ(nullptr, MonitorFromPoint(POINT{2000, 900}, MONITOR_DEFAULTTONULL));
    // A rectangle belongs to the monitor it shares most with; a window to its rectangle's.
    RECT across{1800, 0, 2200, 100};
    EXPECT_EQ(second, MonitorFromRect(&across, MONITOR_DEFAULTTONULL));
    HWND w = CreateTestWindow(WS_POPUP, 2500, 100, 100, 100);
    EXPECT_EQ(second, MonitorFromWindow(w, MONITOR_DEFAULTTONULL));
    DestroyWindow(w);
    // The pointer reaches the second monitor.
    ASSERT_TRUE(SetCursorPos(3100, -150));
    POINT pt{};
    GetCursorPos(&pt);
    EXPECT_EQ(3100, pt.x);
    EXPECT_EQ(-150, pt.y);
    SetCursorPos(100, 100);
    HeadlessPumpMessages();

    // A work area outside its monitor is refused and changes nothing.
    MORVANE_MONITOR bad{{0, 0, 100, 100}, {50, 50, 150, 150}};
    EXPECT_FALSE(HeadlessSetMonitors(&bad, 1));
    EXPECT_EQ(2, GetSystemMetrics(SM_CMONITORS));
}

TEST_F(Monitors, LeavingForNoWindowStillPostsTheMouseLeave)
{
    HWND w = CreateTestWindow(WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
    HeadlessMouseInput(WM_MOUSEMOVE, 150, 150, 0);
    HeadlessPumpMessages();
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, w, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    CMessageLog::Get().Clear();
    // Off every window, onto the bare screen.
    HeadlessMouseInput(WM_MOUSEMOVE, 1500, 900, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_MOUSELEAVE, w));
    DestroyWindow(w);
}
