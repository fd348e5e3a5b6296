// Messages: input through the queue, posting and sending across threads, timers, hooks,
// capture and focus.

#include "UiTestSupport.h"

#include "Memory.h"
#include "Synch.h"
#include "SysTime.h"
#include "Threads.h"

#include "ManualClock.h"
#include "SyntheticInput.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class MessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        CMessageLog::Get().handler = nullptr;
        m_top = CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200);
        m_child = CreateTestWindow(WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, m_top, 5);
        HeadlessPumpMessages();
        CMessageLog::Get().Clear();
    }
    void TearDown() override
    {
        CMessageLog::Get().handler = nullptr;
        ReleaseCapture();
        if (IsWindow(m_top))
            DestroyWindow(m_top);
        HeadlessPumpMessages();
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
            HeadlessKeyInput(vk, FALSE);
        HeadlessPumpMessages();
    }
    HWND m_top = nullptr;
    HWND m_child = nullptr;
};

TEST_F(MessageTest, MouseInputGoesToTheWindowUnderTheCursorInClientCoordinates)
{
    ASSERT_TRUE(HeadlessMouseInputAt(m_child, WM_LBUTTONDOWN, 7, 9, 0));
    ASSERT_TRUE(HeadlessMouseInputAt(m_top, WM_MOUSEMOVE, 200, 150, 0));
    CMessageLog& log = CMessageLog::Get();
    EXPECT_EQ(0, log.Count(WM_LBUTTONDOWN));  // queued, not yet retrieved
    HeadlessPumpMessages();
    int down = log.IndexOf(WM_LBUTTONDOWN, m_child);
    ASSERT_GE(down, 0);
    auto all = log.All();
    EXPECT_EQ(7, GET_X_LPARAM(all[down].lParam));
    EXPECT_EQ(9, GET_Y_LPARAM(all[down].lParam));
    EXPECT_TRUE(all[down].wParam & MK_LBUTTON);
    EXPECT_GE(log.IndexOf(WM_SETCURSOR, m_child), 0);
    int move = log.IndexOf(WM_MOUSEMOVE, m_top);
    ASSERT_GE(move, 0);
    EXPECT_EQ(200, GET_X_LPARAM(all[move].lParam));
    // The button is still down: the key state says so.
    EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    HeadlessMouseInputAt(m_child, WM_LBUTTONUP, 7, 9, 0);
    HeadlessPumpMessages();
    EXPECT_FALSE(GetKeyState(VK_LBUTTON) & 0x8000);
}

TEST_F(MessageTest, DoubleClickNeedsTheClassStyle)
{
    HeadlessMouseInputAt(m_child, WM_LBUTTONDOWN, 5, 5, 0);
    HeadlessMouseInputAt(m_child, WM_LBUTTONUP, 5, 5, 0);
    HeadlessMouseInputAt(m_child, WM_LBUTTONDOWN, 6, 5, 0);
    HeadlessMouseInputAt(m_child, WM_LBUTTONUP, 6, 5, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_LBUTTONDOWN, m_child));
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_LBUTTONDBLCLK, m_child));
}

// A right-button release nobody took asks for the context menu at the pointer's screen position:
// the child gets it first and, not handling it, passes it on to its parent unchanged. A window
// that takes the release itself gets no menu request; one that takes the request ends it there.
TEST_F(MessageTest, AnUnhandledRightReleaseAsksForTheContextMenuAtTheScreenPosition)
{
    CMessageLog& log = CMessageLog::Get();
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(m_child, &rc));
    const POINT screen{rc.left + 7, rc.top + 9};
    const LPARAM expected = MAKELPARAM(screen.x, screen.y);
    auto rightClick = [&] {
        log.Clear();
        HeadlessMouseInput(WM_RBUTTONDOWN, screen.x, screen.y, 0);
        HeadlessMouseInput(WM_RBUTTONUP, screen.x, screen.y, 0);
        HeadlessPumpMessages();
    };
    rightClick();
    ASSERT_EQ(1, log.Count(WM_CONTEXTMENU, m_child));
    ASSERT_EQ(1, log.Count(WM_CONTEXTMENU, m_top));
    for (const auto& m : log.All())
        if (m.message == WM_CONTEXTMENU)
        {
            EXPECT_EQ(reinterpret_cast<WPARAM>(m_child), m.wParam) << "the window clicked";
            EXPECT_EQ(expected, m.lParam);
        }
    EXPECT_LT(log.IndexOf(WM_RBUTTONUP, m_child), log.IndexOf(WM_CONTEXTMENU, m_child));

    // The release taken without the default processing: no menu.
    log.handler = [this](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        return h == m_child && msg == WM_RBUTTONUP;
    };
    rightClick();
    EXPECT_EQ(1, log.Count(WM_RBUTTONUP, m_child));
    EXPECT_EQ(0, log.Count(WM_CONTEXTMENU));

    // The child answers the request: its parent never sees it.
    log.handler = [this](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        return h == m_child && msg == WM_CONTEXTMENU;
    };
    rightClick();
    EXPECT_EQ(1, log.Count(WM_CONTEXTMENU, m_child));
    EXPECT_EQ(0, log.Count(WM_CONTEXTMENU, m_top));
}

// From the keyboard the Menu key and Shift+F10 ask the focus window for its menu at (-1,-1);
// F10 alone, Shift alone or another key do not.
TEST_F(MessageTest, TheMenuKeyAndShiftF10AskForTheContextMenuWithoutAPosition)
{
    struct Case
    {
        const char* name;
        std::vector<UINT> keys;  // pressed in order, released in reverse
        int menus;
    };
    const Case cases[] = {
        {"Menu key", {VK_APPS}, 1},
        {"Shift+F10", {VK_SHIFT, VK_F10}, 1},
        {"F10", {VK_F10}, 0},
        {"Shift", {VK_SHIFT}, 0},
        {"Shift+A", {VK_SHIFT, 'A'}, 0},
    };
    CMessageLog& log = CMessageLog::Get();
    SetFocus(m_child);
    for (const Case& c : cases)
    {
        log.Clear();
        for (UINT vk : c.keys)
            HeadlessKeyInput(vk, TRUE);
        for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it)
            HeadlessKeyInput(*it, FALSE);
        HeadlessPumpMessages();
        EXPECT_EQ(c.menus, log.Count(WM_CONTEXTMENU, m_child)) << c.name;
        for (const auto& m : log.All())
            if (m.message == WM_CONTEXTMENU && m.hwnd == m_child)
            {
                EXPECT_EQ(reinterpret_cast<WPARAM>(m_child), m.wParam) << c.name;
                EXPECT_EQ(-1, GET_X_LPARAM(m.lParam)) << c.name;
                EXPECT_EQ(-1, GET_Y_LPARAM(m.lParam)) << c.name;
            }
    }
    // F10 alone opened the menu bar's keyboard mode; leave it.
    HeadlessPumpMessages();
}

// A right release on the frame asks for the window's context menu at that screen position.
TEST_F(MessageTest, ARightReleaseOnTheCaptionAsksForTheContextMenu)
{
    CMessageLog& log = CMessageLog::Get();
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(m_top, &rc));
    const POINT caption{rc.left + 40, rc.top + 5};
    ASSERT_EQ(HTCAPTION, SendMessage(m_top, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)));
    log.Clear();
    HeadlessMouseInput(WM_RBUTTONDOWN, caption.x, caption.y, 0);
    HeadlessMouseInput(WM_RBUTTONUP, caption.x, caption.y, 0);
    HeadlessPumpMessages();
    ASSERT_EQ(1, log.Count(WM_NCRBUTTONUP, m_top));
    ASSERT_EQ(1, log.Count(WM_CONTEXTMENU, m_top));
    const auto all = log.All();
    const auto& m = all[static_cast<size_t>(log.IndexOf(WM_CONTEXTMENU, m_top))];
    EXPECT_EQ(reinterpret_cast<WPARAM>(m_top), m.wParam);
    EXPECT_EQ(MAKELPARAM(caption.x, caption.y), m.lParam);
}

TEST_F(MessageTest, KeysGoToTheFocusWindowAndTranslateToCharacters)
{
    SetFocus(m_child);
    EXPECT_EQ(m_child, GetFocus());
    CMessageLog& log = CMessageLog::Get();
    log.Clear();
    HeadlessKeyInput(VK_SHIFT, TRUE);
    HeadlessKeyInput('A', TRUE);
    HeadlessKeyInput('A', FALSE);
    HeadlessKeyInput(VK_SHIFT, FALSE);
    HeadlessKeyInput('B', TRUE);
    HeadlessPumpMessages();
    std::vector<WPARAM> chars;
    for (const auto& m : log.All())
        if (m.message == WM_CHAR && m.hwnd == m_child)
            chars.push_back(m.wParam);
    ASSERT_EQ(2u, chars.size());
    EXPECT_EQ(static_cast<WPARAM>('A'), chars[0]);
    EXPECT_EQ(static_cast<WPARAM>('b'), chars[1]);
    EXPECT_EQ(3, log.Count(WM_KEYDOWN, m_child));  // shift, A, B
    EXPECT_TRUE(GetKeyState('B') & 0x8000);
    HeadlessKeyInput('B', FALSE);
    HeadlessPumpMessages();

    // Focus moves with WM_KILLFOCUS then WM_SETFOCUS.
    log.Clear();
    SetFocus(m_top);
    int kill = log.IndexOf(WM_KILLFOCUS, m_child), set = log.IndexOf(WM_SETFOCUS, m_top);
    ASSERT_GE(kill, 0);
    EXPECT_LT(kill, set);
}

TEST_F(MessageTest, PostMessageFromAnotherThreadReachesTheWindowProcedure)
{
    std::atomic<int> got{0};
    CMessageLog::Get().handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_APP + 1)
            got += static_cast<int>(wParam);
        return false;
    };
    std::thread engine([&] {
        for (int i = 1; i <= 100; ++i)
            EXPECT_TRUE(PostMessage(m_top, WM_APP + 1, static_cast<WPARAM>(i), 0));
    });
    engine.join();
    MSG msg;
    int seen = 0;
    while (seen < 100 && GetMessage(&msg, nullptr, 0, 0))
    {
        if (msg.message == WM_APP + 1)
            ++seen;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(5050, got.load());
    // A thread message arrives with no window.
    DWORD tid = GetCurrentThreadId();
    std::thread([&] { EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 2, 9, 0)); }).join();
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP + 2, WM_APP + 2, PM_REMOVE));
    EXPECT_EQ(nullptr, msg.hwnd);
    EXPECT_EQ(9u, msg.wParam);
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_APP, 0, 0));
}

TEST_F(MessageTest, SendMessageAcrossThreadsWaitsForTheAnswer)
{
    DWORD uiThread = GetCurrentThreadId();
    std::atomic<DWORD> handledOn{0};
    CMessageLog::Get().handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
        if (msg != WM_APP + 3)
            return false;
        handledOn = GetCurrentThreadId();
        *r = static_cast<LRESULT>(wParam * 2);
        return true;
    };
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = SendMessage(m_top, WM_APP + 3, 21, 0);
        done = true;
    });
    // The answer comes only once this thread handles its queue.
    while (!done)
        HeadlessPumpFor(5);
    worker.join();
    EXPECT_EQ(42, answer.load());
    EXPECT_EQ(uiThread, handledOn.load());

    // A window on a worker thread: this thread's send is handled there, and messages sent back
    // to this thread meanwhile are handled while it waits.
    std::atomic<HWND> remote{nullptr};
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    HWND ui = m_top;
    std::thread owner([&] {
        remote = CreateTestWindow(WS_POPUP, 0, 0, 10, 10);
        SetEvent(ready);
        while (!stop)
            HeadlessPumpFor(5);
        DestroyWindow(remote);
    });
    WaitForSingleObject(ready, INFINITE);
    CMessageLog::Get().handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
        if (msg == WM_APP + 4 && hwnd == remote.load())
        {
            *r = SendMessage(ui, WM_APP + 3, wParam, 0) + 1;  // calls back into the waiting thread
            return true;
        }
        if (msg == WM_APP + 3)
        {
            *r = static_cast<LRESULT>(wParam * 2);
            return true;
        }
        return false;
    };
    EXPECT_EQ(11, SendMessage(remote, WM_APP + 4, 5, 0));
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeout(remote, WM_APP + 4, 1, 0, SMTO_NORMAL, Waits::kDefaultMs, &result));
    EXPECT_EQ(3u, result);
    stop = true;
    owner.join();
    CloseHandle(ready);
}

TEST_F(MessageTest, TimersFireRepeatedlyUntilKilled)
{
    ManualClock clock;
    UINT_PTR id = SetTimer(m_top, 77, 20, nullptr);
    EXPECT_EQ(77u, id);
    clock.AdvanceBy(std::chrono::milliseconds(19));
    HeadlessPumpMessages();
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_TIMER, m_top));
    clock.AdvanceBy(std::chrono::milliseconds(1));
    HeadlessPumpMessages();
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_TIMER, m_top));
    // Late by several periods: one WM_TIMER, and the next a whole period after it.
    clock.AdvanceBy(std::chrono::milliseconds(70));
    HeadlessPumpMessages();
    EXPECT_EQ(2, CMessageLog::Get().Count(WM_TIMER, m_top));
    clock.AdvanceBy(std::chrono::milliseconds(19));
    HeadlessPumpMessages();
    EXPECT_EQ(2, CMessageLog::Get().Count(WM_TIMER, m_top));
    clock.AdvanceBy(std::chrono::milliseconds(1));
    HeadlessPumpMessages();
    EXPECT_EQ(3, CMessageLog::Get().Count(WM_TIMER, m_top));
    for (const auto& m : CMessageLog::Get().All())
        if (m.message == WM_TIMER)
        {
            EXPECT_EQ(77u, m.wParam);
        }
    EXPECT_TRUE(KillTimer(m_top, 77));
    EXPECT_FALSE(KillTimer(m_top, 77));
    CMessageLog::Get().Clear();
    clock.AdvanceBy(std::chrono::milliseconds(60));
    HeadlessPumpMessages();
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_TIMER));

    // A timer procedure without a window; GetMessage blocks until the clock reaches it.
    static std::atomic<int> calls{0};
    calls = 0;
    const ULONGLONG set = clock.ElapsedMs();
    UINT_PTR procTimer = SetTimer(nullptr, 0, 15, [](HWND, UINT, UINT_PTR, DWORD) { calls++; });
    ASSERT_NE(0u, procTimer);
    std::thread mover([&] {
        clock.WaitForWaits(1);
        clock.AdvanceBy(std::chrono::milliseconds(14));
        clock.WaitForWaits(1);  // still waiting
        clock.AdvanceBy(std::chrono::milliseconds(1));
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    mover.join();
    EXPECT_EQ(static_cast<UINT>(WM_TIMER), msg.message);
    EXPECT_EQ(15u, clock.ElapsedMs() - set);
    DispatchMessage(&msg);
    EXPECT_EQ(1, calls.load());
    KillTimer(nullptr, procTimer);
}

TEST_F(MessageTest, QuitComesAfterPostedMessages)
{
    PostMessage(m_top, WM_APP + 5, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(static_cast<UINT>(WM_APP + 5), msg.message);
    HeadlessPumpMessages();  // leaves WM_QUIT queued
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(3u, msg.wParam);
    EXPECT_EQ(RegisterWindowMessage(u"OurScrollBar_ZoomModeOn"), RegisterWindowMessage(u"ourscrollbar_zoommodeon"));
    EXPECT_GE(RegisterWindowMessage(u"OurScrollBar_ZoomModeOn"), 0xC000u);
    EXPECT_NE(RegisterWindowMessage(u"OurScrollBar_ZoomModeOn"), RegisterWindowMessage(u"OurScrollBar_ZoomModeOff"));
}

std::vector<UINT> g_hooked;
HHOOK g_hook = nullptr;
LRESULT CALLBACK CallWndHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (cwp->message >= WM_APP)
        g_hooked.push_back(cwp->message);
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// One procedure installed twice that always passes the handle of its latest installation, as
// nested window creations do: every installation runs once per message and the chain ends.
std::vector<HHOOK> g_installed;
int g_nestedCalls = 0;
LRESULT CALLBACK LatestHandleHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (cwp->message == WM_APP + 9 && ++g_nestedCalls > 10)
        return 0;  // the chain did not end
    return CallNextHookEx(g_installed.back(), code, wParam, lParam);
}

TEST_F(MessageTest, ANestedHookPassingTheLatestHandleStillEndsTheChain)
{
    g_installed = {SetWindowsHookEx(WH_CALLWNDPROC, LatestHandleHook, nullptr, GetCurrentThreadId())};
    g_installed.push_back(SetWindowsHookEx(WH_CALLWNDPROC, LatestHandleHook, nullptr, GetCurrentThreadId()));
    g_nestedCalls = 0;
    SendMessage(m_child, WM_APP + 9, 0, 0);
    EXPECT_EQ(2, g_nestedCalls);
    for (HHOOK h : g_installed)
        EXPECT_TRUE(UnhookWindowsHookEx(h));
    g_installed.clear();
}

TEST_F(MessageTest, CallWndProcHookSeesSentMessages)
{
    g_hooked.clear();
    g_hook = SetWindowsHookEx(WH_CALLWNDPROC, CallWndHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, g_hook);
    SendMessage(m_child, WM_APP + 6, 0, 0);
    PostMessage(m_child, WM_APP + 7, 0, 0);  // posted messages do not pass the hook
    HeadlessPumpMessages();
    ASSERT_TRUE(UnhookWindowsHookEx(g_hook));
    SendMessage(m_child, WM_APP + 8, 0, 0);
    ASSERT_EQ(1u, g_hooked.size());
    EXPECT_EQ(static_cast<UINT>(WM_APP + 6), g_hooked[0]);
    EXPECT_EQ(nullptr, SetWindowsHookEx(WH_CBT, CallWndHook, nullptr, 0));
}

TEST_F(MessageTest, CaptureKeepsTheMouseAndReportsItsLoss)
{
    EXPECT_EQ(nullptr, SetCapture(m_child));
    EXPECT_EQ(m_child, GetCapture());
    // Outside the child: still delivered to it, in its client coordinates.
    HeadlessMouseInputAt(m_top, WM_MOUSEMOVE, 250, 150, 0);
    HeadlessPumpMessages();
    CMessageLog& log = CMessageLog::Get();
    int move = log.IndexOf(WM_MOUSEMOVE, m_child);
    ASSERT_GE(move, 0);
    EXPECT_EQ(250 - 10, GET_X_LPARAM(log.All()[move].lParam));
    EXPECT_EQ(0, log.Count(WM_MOUSEMOVE, m_top));

    EXPECT_EQ(m_child, SetCapture(m_top));
    int changed = log.IndexOf(WM_CAPTURECHANGED, m_child);
    ASSERT_GE(changed, 0);
    EXPECT_EQ(reinterpret_cast<LPARAM>(m_top), log.All()[changed].lParam);
    ReleaseCapture();
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(1, log.Count(WM_CAPTURECHANGED, m_top));

    // Leave tracking: one WM_MOUSELEAVE when the cursor leaves the window.
    HeadlessMouseInputAt(m_child, WM_MOUSEMOVE, 5, 5, 0);
    HeadlessPumpMessages();
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_child, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    HeadlessMouseInputAt(m_top, WM_MOUSEMOVE, 250, 150, 0);
    HeadlessMouseInputAt(m_top, WM_MOUSEMOVE, 251, 150, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(1, log.Count(WM_MOUSELEAVE, m_child));
}
}  // namespace

namespace
{
TEST(ScrollBarTest, StateIsClampedAndClicksSendScrollMessages)
{
    CMessageLog::Get().Clear();
    HWND h = CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200);
    RECT before, after;
    GetClientRect(h, &before);
    ShowScrollBar(h, SB_VERT, TRUE);
    GetClientRect(h, &after);
    EXPECT_EQ(before.right - GetSystemMetrics(SM_CXVSCROLL), after.right);

    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
    EXPECT_EQ(90, SetScrollInfo(h, SB_VERT, &si, TRUE));  // at most nMax - nPage + 1
    EXPECT_EQ(90, SetScrollPos(h, SB_VERT, -5, TRUE));
    EXPECT_EQ(0, GetScrollPos(h, SB_VERT));
    HeadlessPumpMessages();

    // A click on the down arrow: SB_LINEDOWN then SB_ENDSCROLL, once the button is released.
    RECT wr;
    GetWindowRect(h, &wr);
    POINT screen{wr.left + 3 + after.right + 8, wr.top + 3 + 19 + after.bottom - 8};
    CMessageLog& log = CMessageLog::Get();
    log.Clear();
    HeadlessMouseInput(WM_LBUTTONDOWN, screen.x, screen.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, screen.x, screen.y, 0);
    HeadlessPumpMessages();
    std::vector<WORD> codes;
    for (const auto& m : log.All())
        if (m.message == WM_VSCROLL)
            codes.push_back(LOWORD(m.wParam));
    ASSERT_EQ(2u, codes.size());
    EXPECT_EQ(SB_LINEDOWN, codes[0]);
    EXPECT_EQ(SB_ENDSCROLL, codes[1]);
    EXPECT_GE(log.IndexOf(WM_NCLBUTTONDOWN, h), 0);

    // Dragging the thumb to the bottom tracks to the last position.
    static POINT grab;
    grab = POINT{screen.x, wr.top + 3 + 19 + 17 + 3};  // just below the up arrow: the thumb at 0
    log.Clear();
    HeadlessMouseInput(WM_LBUTTONDOWN, grab.x, grab.y, 0);
    // The rest comes while the tracking loop runs (with the capture set).
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HeadlessMouseInput(WM_MOUSEMOVE, grab.x, grab.y + 400, 0);
        HeadlessMouseInput(WM_LBUTTONUP, grab.x, grab.y + 400, 0);
    });
    HeadlessPumpFor(100);
    int lastTrack = -1;
    bool position = false;
    for (const auto& m : log.All())
        if (m.message == WM_VSCROLL && LOWORD(m.wParam) == SB_THUMBTRACK)
            lastTrack = HIWORD(m.wParam);
        else if (m.message == WM_VSCROLL && LOWORD(m.wParam) == SB_THUMBPOSITION)
            position = HIWORD(m.wParam) == 90;
    EXPECT_EQ(90, lastTrack);
    EXPECT_TRUE(position);
    DestroyWindow(h);
    HeadlessPumpMessages();
}
}  // namespace

namespace
{
TEST(WindowClipboard, FormatsDataAndDroppedFiles)
{
    UINT fmt = RegisterClipboardFormat(u"PatternDataSource");
    EXPECT_GE(fmt, 0xC000u);
    EXPECT_EQ(fmt, RegisterClipboardFormat(u"patterndatasource"));
    WCHAR name[64];
    EXPECT_EQ(17, GetClipboardFormatName(fmt, name, 64));

    HWND h = CreateTestWindow(WS_POPUP, 0, 0, 100, 100);
    HGLOBAL spare = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(nullptr, SetClipboardData(fmt, spare));  // not open: the block stays the caller's
    GlobalFree(spare);
    ASSERT_TRUE(OpenClipboard(h));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
    *static_cast<DWORD*>(GlobalLock(mem)) = 0xC0FFEE;
    GlobalUnlock(mem);
    EXPECT_EQ(mem, SetClipboardData(fmt, mem));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(nullptr, GetClipboardData(fmt));  // closed
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(fmt);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(0xC0FFEEu, *static_cast<DWORD*>(GlobalLock(got)));
    GlobalUnlock(got);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(fmt));

    // Dropped files reach a window that accepts them.
    CMessageLog::Get().Clear();
    LPCWSTR files[] = {u"/tmp/a.wav", u"/tmp/loop b.mid"};
    EXPECT_FALSE(HeadlessDropFiles(h, files, 2, POINT{5, 6}));
    DragAcceptFiles(h, TRUE);
    ASSERT_TRUE(HeadlessDropFiles(h, files, 2, POINT{5, 6}));
    HeadlessPumpMessages();
    int at = CMessageLog::Get().IndexOf(WM_DROPFILES, h);
    ASSERT_GE(at, 0);
    auto drop = reinterpret_cast<HDROP>(CMessageLog::Get().All()[static_cast<size_t>(at)].wParam);
    EXPECT_EQ(2u, DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
    WCHAR path[MAX_PATH];
    EXPECT_EQ(15u, DragQueryFile(drop, 1, path, MAX_PATH));
    EXPECT_EQ(std::u16string(u"/tmp/loop b.mid"), std::u16string(path));
    POINT pt;
    ASSERT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(6, pt.y);
    DragFinish(drop);
    EXPECT_EQ(0u, DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
    DestroyWindow(h);
}
}  // namespace

// The scripted input's clock runs on while its own thread is blocked in a timed wait outside a
// message loop, as the program's thread waits for its engine's worker, which waits for the
// clock: the wait ends when the thread it waits for is done, long before its own limit. A wait
// with nothing to end it still times out at its limit on the scripted clock.
TEST(ScriptedInputClock, ATimedWaitOfTheInputsThreadLetsTheClockRunForTheThreadItWaitsFor)
{
    SyntheticInput input;
    HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, hDone);
    const ULONGLONG ullStart = GetTickCount64();
    // The worker sleeps on the scripted clock, not on the system's: only the clock's moves end it.
    std::thread worker([&] {
        Sleep(40);
        SetEvent(hDone);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hDone, 5000));
    const ULONGLONG ullWaited = GetTickCount64() - ullStart;
    worker.join();
    EXPECT_GE(ullWaited, 40u);
    EXPECT_LT(ullWaited, 5000u);

    const ULONGLONG ullBefore = GetTickCount64();
    ResetEvent(hDone);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hDone, 30));
    EXPECT_EQ(ullBefore + 30, GetTickCount64());
    CloseHandle(hDone);
}
