// Window hooks: the last hook sees a message first and passes it on to the earlier ones and
// the window's own procedure; unhooking any of them keeps the chain, the last one gives the
// window its procedure back, and a destroyed window lets all of its hooks go.

#include "CJSubclassWnd.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string g_trace;

LRESULT CALLBACK OwnProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_USER)
    {
        g_trace += "own";
        return static_cast<LRESULT>(wp);
    }
    return ::DefWindowProc(hWnd, msg, wp, lp);
}

// Appends its tag; with bDouble passes the message on with wParam doubled.
class CTagHook : public CJSubclassWnd
{
public:
    explicit CTagHook(char tag, bool bDouble = false) : m_tag(tag), m_bDouble(bDouble) {}

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        if (msg != WM_USER)
            return Default();
        g_trace += m_tag;
        return m_bDouble ? CallNext(msg, wp * 2, lp) : Default();
    }
    char m_tag;
    bool m_bDouble;
};

HWND MakeWindow()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnProc;
    wc.lpszClassName = u"SubclassWndTest";
    ::RegisterClass(&wc);
    return ::CreateWindowEx(0, u"SubclassWndTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}
}  // namespace

TEST(SubclassWnd, HooksChainLastFirstAndUnhookInAnyOrder)
{
    HWND hWnd = MakeWindow();
    ASSERT_NE(nullptr, hWnd);
    const LONG_PTR own = ::GetWindowLongPtr(hWnd, GWLP_WNDPROC);
    CTagHook a('a'), b('b', true), c('c');
    ASSERT_TRUE(a.HookWindow(hWnd));
    ASSERT_TRUE(b.HookWindow(hWnd));
    ASSERT_TRUE(c.HookWindow(hWnd));
    EXPECT_FALSE(c.HookWindow(::GetDesktopWindow()));  // one window per hook
    g_trace.clear();
    EXPECT_EQ(6, ::SendMessage(hWnd, WM_USER, 3, 0));
    EXPECT_EQ("cbaown", g_trace);

    b.HookWindow(static_cast<HWND>(nullptr));  // the middle one
    g_trace.clear();
    EXPECT_EQ(3, ::SendMessage(hWnd, WM_USER, 3, 0));
    EXPECT_EQ("caown", g_trace);
    a.HookWindow(static_cast<HWND>(nullptr));  // the first one, which held the own procedure
    g_trace.clear();
    EXPECT_EQ(3, ::SendMessage(hWnd, WM_USER, 3, 0));
    EXPECT_EQ("cown", g_trace);
    c.HookWindow(static_cast<HWND>(nullptr));
    EXPECT_EQ(own, ::GetWindowLongPtr(hWnd, GWLP_WNDPROC));
    g_trace.clear();
    ::SendMessage(hWnd, WM_USER, 3, 0);
    EXPECT_EQ("own", g_trace);
    ::DestroyWindow(hWnd);
}

TEST(SubclassWnd, ADestroyedWindowLetsItsHooksGo)
{
    HWND hWnd = MakeWindow();
    CTagHook a('a'), b('b');
    ASSERT_TRUE(a.HookWindow(hWnd));
    ASSERT_TRUE(b.HookWindow(hWnd));
    ::DestroyWindow(hWnd);
    EXPECT_FALSE(a.IsHooked());
    EXPECT_FALSE(b.IsHooked());
    HWND hOther = MakeWindow();
    EXPECT_TRUE(a.HookWindow(hOther));  // free for another window
    ::DestroyWindow(hOther);
}
