// The tooltip control as a user meets it: the tip of the tool the pointer rests on shows after
// the initial delay with the text its window gives, wrapped at the maximum width and kept on
// the monitor; leaving the tool, a press, TTM_ACTIVATE(FALSE) or the pop delay hide it.
// Synthetic input on the manual clock.

#include "SyntheticInput.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const UINT_PTR kToolId = 5;

class TooltipFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitCommonControls();
        CMessageLog::Get().Clear();
        m_host = CreateTestWindow(WS_POPUP | WS_VISIBLE, 100, 100, 300, 120);
        ASSERT_NE(nullptr, m_host);
        SetActiveWindow(m_host);
        m_tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_host, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_tip);
        // The host answers the tip's question with m_text.
        CMessageLog::Get().handler = [this](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
            if (hwnd != m_host || msg != WM_NOTIFY)
                return false;
            auto* di = reinterpret_cast<NMTTDISPINFO*>(lParam);
            if (di->hdr.code != TTN_GETDISPINFO || di->hdr.hwndFrom != m_tip)
                return false;
            ++m_asked;
            m_askedId = di->hdr.idFrom;
            di->lpszText = const_cast<LPWSTR>(m_text.c_str());
            *result = 0;
            return true;
        };
        AddTool(kToolId, RECT{10, 10, 110, 50}, LPSTR_TEXTCALLBACK);
    }
    void TearDown() override
    {
        CMessageLog::Get().handler = nullptr;
        DestroyWindow(m_tip);
        DestroyWindow(m_host);
        HeadlessPumpMessages();
    }
    void AddTool(UINT_PTR id, RECT rect, LPWSTR text)
    {
        TOOLINFO ti{};
        ti.cbSize = sizeof(ti);
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = m_host;
        ti.uId = id;
        ti.rect = rect;
        ti.lpszText = text;
        ASSERT_TRUE(SendMessage(m_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    bool Shown() const { return IsWindowVisible(m_tip) != FALSE; }
    std::u16string ShownText() const
    {
        WCHAR buffer[512] = {};
        GetWindowText(m_tip, buffer, 512);
        return buffer;
    }
    RECT TipRect() const
    {
        RECT r{};
        GetWindowRect(m_tip, &r);
        return r;
    }

    HWND m_host = nullptr;
    HWND m_tip = nullptr;
    std::u16string m_text = u"Volume = 3";
    int m_asked = 0;
    UINT_PTR m_askedId = 0;
};

using Tooltip = TooltipFixture;
}  // namespace

TEST_F(Tooltip, ShowsTheAnsweredTextAfterTheInitialDelayBelowThePointerAndHidesOnLeaving)
{
    SyntheticInput input;
    bool early = true;
    input.Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(499).Do([&] { early = Shown(); }).After(2).Do([] {});
    input.Run();
    EXPECT_FALSE(early);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(1, m_asked);
    EXPECT_EQ(kToolId, m_askedId);
    EXPECT_EQ(u"Volume = 3", ShownText());
    EXPECT_NE(0, GetWindowLongPtr(m_tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT r = TipRect();
    EXPECT_EQ(130, r.left);   // the pointer's x
    EXPECT_GT(r.top, 120);    // below the pointer at y 120
    // Moving inside the tool keeps the tip; leaving the tool hides it at once.
    input.Mouse(WM_MOUSEMOVE, m_host, 40, 22).After(10).Do([] {});
    input.Run();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(1, m_asked);
    input.Mouse(WM_MOUSEMOVE, m_host, 200, 20).After(1).Do([] {});
    input.Run();
    EXPECT_FALSE(Shown());
}

TEST_F(Tooltip, WrapsAtTheMaximumWidthAndStaysInsideTheWorkArea)
{
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(600).Do([] {});
    input.Run();
    ASSERT_TRUE(Shown());
    int oneLine = TipRect().bottom - TipRect().top;
    SendMessage(m_tip, TTM_POP, 0, 0);
    EXPECT_FALSE(Shown());

    m_text = u"a long text that needs several lines at this width";
    SendMessage(m_tip, TTM_SETMAXTIPWIDTH, 0, 80);
    input.Mouse(WM_MOUSEMOVE, m_host, 200, 20).After(20).Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(600).Do([] {});
    input.Run();
    ASSERT_TRUE(Shown());
    RECT r = TipRect();
    EXPECT_LE(r.right - r.left, 80 + 8);
    EXPECT_GE(r.bottom - r.top, 3 * oneLine - 12);
    EXPECT_EQ(m_text, ShownText());

    // Near the screen's bottom right corner the tip moves inside the work area.
    SendMessage(m_tip, TTM_SETMAXTIPWIDTH, 0, -1);
    m_text = u"bottom right";
    SetWindowPos(m_host, nullptr, 1920 - 60, 1080 - 30, 300, 120, SWP_NOZORDER | SWP_NOACTIVATE);
    input.Mouse(WM_MOUSEMOVE, m_host, 200, 20).After(20).Mouse(WM_MOUSEMOVE, m_host, 50, 20).After(600).Do([] {});
    input.Run();
    ASSERT_TRUE(Shown());
    r = TipRect();
    EXPECT_LE(r.right, 1920);
    EXPECT_LE(r.bottom, 1080);
    EXPECT_LT(r.top, 1080 - 10);  // above the pointer
}

TEST_F(Tooltip, APressOrDeactivationSilencesItAndThePopDelayEndsIt)
{
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(600).Do([] {});
    input.Run();
    ASSERT_TRUE(Shown());
    // A press hides the tip; it does not come back while the pointer stays on the tool.
    input.Mouse(WM_LBUTTONDOWN, m_host, 30, 20).Mouse(WM_LBUTTONUP, m_host, 30, 20).Mouse(WM_MOUSEMOVE, m_host, 32, 20).After(2000).Do([] {});
    input.Run();
    EXPECT_FALSE(Shown());
    // Leaving and coming back brings it again; the pop delay (10 times the initial) ends it.
    bool shownBeforePop = false;
    // (Run moves the clock from event to event; the timers due by then fire after each event.)
    input.Mouse(WM_MOUSEMOVE, m_host, 200, 20).After(20).Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(600).Do([] {});
    input.After(4300).Do([&] { shownBeforePop = Shown(); }).After(700).Do([] {});
    input.Run();
    EXPECT_TRUE(shownBeforePop);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(5000, SendMessage(m_tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0));
    // Deactivated, nothing shows.
    SendMessage(m_tip, TTM_ACTIVATE, FALSE, 0);
    input.Mouse(WM_MOUSEMOVE, m_host, 200, 20).After(20).Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(1000).Do([] {});
    input.Run();
    EXPECT_FALSE(Shown());
    SendMessage(m_tip, TTM_ACTIVATE, TRUE, 0);
    input.Mouse(WM_MOUSEMOVE, m_host, 200, 20).After(20).Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(600).Do([] {});
    input.Run();
    EXPECT_TRUE(Shown());
}

TEST_F(Tooltip, ToolsWithTheirOwnTextAndRelayedEventsAndAnEmptyAnswer)
{
    // A second tool with its own text, reached through TTM_RELAYEVENT only.
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = m_host;
    ti.uId = 6;
    ti.rect = RECT{150, 10, 250, 50};
    ti.lpszText = const_cast<LPWSTR>(u"Pan");
    ASSERT_TRUE(SendMessage(m_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(2, SendMessage(m_tip, TTM_GETTOOLCOUNT, 0, 0));
    MSG msg{m_host, WM_MOUSEMOVE, 0, MAKELPARAM(160, 20), 0, {0, 0}};
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_host, 160, 20).Do([&] { SendMessage(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg)); }).After(600).Do([] {});
    input.Run();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(u"Pan", ShownText());
    TOOLINFO current{};
    current.cbSize = sizeof(current);
    EXPECT_TRUE(SendMessage(m_tip, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&current)));
    EXPECT_EQ(6u, current.uId);
    // Deleting the shown tool hides its tip.
    SendMessage(m_tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(Shown());
    // An empty answer shows nothing.
    m_text.clear();
    input.Mouse(WM_MOUSEMOVE, m_host, 30, 20).After(600).Do([] {});
    input.Run();
    EXPECT_EQ(1, m_asked);
    EXPECT_FALSE(Shown());
}
