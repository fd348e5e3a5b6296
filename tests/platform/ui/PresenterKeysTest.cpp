// The display's keys as the layer's virtual keys: the presenter's key table, and the key
// messages a display key gives (Scroll Lock switching its toggle state).

#include "PresenterKeys.h"
#include "UiTestSupport.h"

#include <SDL_keycode.h>

#include <gtest/gtest.h>

namespace
{
TEST(PresenterKeys, DisplayKeysMapToTheirVirtualKeys)
{
    struct
    {
        SDL_Keycode key;
        Uint16 mod;
        UINT vk;  // 0: the layer has no key for it
    } cases[] = {
        {SDLK_a, KMOD_NONE, 'A'},
        {SDLK_z, KMOD_SHIFT, 'Z'},
        {SDLK_0, KMOD_NONE, '0'},
        {SDLK_F1, KMOD_NONE, VK_F1},
        {SDLK_F12, KMOD_NONE, VK_F12},
        {SDLK_F13, KMOD_NONE, VK_F13},
        {SDLK_F16, KMOD_NONE, VK_F16},
        {SDLK_F17, KMOD_NONE, VK_F17},
        {SDLK_F24, KMOD_CTRL, VK_F24},
        {SDLK_SCROLLLOCK, KMOD_NONE, VK_SCROLL},
        {SDLK_SCROLLLOCK, KMOD_SCROLL, VK_SCROLL},
        {SDLK_PAUSE, KMOD_NONE, VK_PAUSE},
        {SDLK_KP_7, KMOD_NUM, VK_NUMPAD7},
        {SDLK_KP_7, KMOD_NONE, VK_HOME},
        {SDLK_KP_PERIOD, KMOD_NONE, VK_DELETE},
        {SDLK_KP_ENTER, KMOD_NUM, VK_RETURN},
        {SDLK_BACKSLASH, KMOD_NONE, VK_OEM_5},
        {SDLK_RALT, KMOD_NONE, VK_MENU},
        {SDLK_PRINTSCREEN, KMOD_NONE, 0},
        {SDLK_APPLICATION, KMOD_NONE, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.vk, UiPresenterVirtualKey(c.key, c.mod)) << c.key;
}

// Scroll Lock, Pause and F13 to F24 reach the focus window; Scroll Lock switches its toggle
// state each time it is pressed, as the message is taken from the queue.
TEST(PresenterKeys, ScrollLockFromTheDisplayTogglesItsStateAndTheKeysReachTheFocusWindow)
{
    HWND hWnd = CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100);
    ASSERT_NE(nullptr, hWnd);
    SetFocus(hWnd);
    Pump();
    CMessageLog& log = CMessageLog::Get();
    bool bOn = (GetKeyState(VK_SCROLL) & 1) != 0;
    for (int press = 1; press <= 2; ++press)
    {
        log.Clear();
        UiPresenterKey(SDLK_SCROLLLOCK, KMOD_NONE, true);
        UiPresenterKey(SDLK_SCROLLLOCK, KMOD_NONE, false);
        EXPECT_EQ(bOn, (GetKeyState(VK_SCROLL) & 1) != 0) << "queued, not yet taken";
        Pump();
        EXPECT_EQ(1, log.Count(WM_KEYDOWN, hWnd));
        EXPECT_EQ(1, log.Count(WM_KEYUP, hWnd));
        ASSERT_GE(log.IndexOf(WM_KEYDOWN, hWnd), 0);
        EXPECT_EQ(static_cast<WPARAM>(VK_SCROLL), log.All()[static_cast<size_t>(log.IndexOf(WM_KEYDOWN, hWnd))].wParam);
        bOn = !bOn;
        EXPECT_EQ(bOn, (GetKeyState(VK_SCROLL) & 1) != 0) << "press " << press;
    }

    log.Clear();
    for (SDL_Keycode key : {SDLK_PAUSE, SDLK_F13, SDLK_F24, SDLK_APPLICATION})
    {
        UiPresenterKey(key, KMOD_NONE, true);
        UiPresenterKey(key, KMOD_NONE, false);
    }
    Pump();
    std::vector<WPARAM> down;
    for (const auto& m : log.All())
        if (m.message == WM_KEYDOWN && m.hwnd == hWnd)
            down.push_back(m.wParam);
    EXPECT_EQ((std::vector<WPARAM>{VK_PAUSE, VK_F13, VK_F24}), down);
    EXPECT_EQ(3, log.Count(WM_KEYUP, hWnd));
    DestroyWindow(hWnd);
    Pump();
}
}  // namespace
