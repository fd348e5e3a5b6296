// The display's keys as the layer's virtual keys: the presenter's key table, the key messages a
// display key gives, and the lock keys' toggle states (from the display at start-up, then
// switched by the keys).

#include "PresenterKeys.h"
#include "UiTestSupport.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        {SDLK_CAPSLOCK, KMOD_NONE, VK_CAPITAL},
        {SDLK_CAPSLOCK, KMOD_CAPS, VK_CAPITAL},
        {SDLK_NUMLOCKCLEAR, KMOD_NONE, VK_NUMLOCK},
        {SDLK_NUMLOCKCLEAR, KMOD_NUM, VK_NUMLOCK},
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
// Text typed outside ASCII comes from the display's text input as WM_CHAR: "été" typed as the
// display gives it (keys without a virtual key for the accented letters, each key's text after
// it) reaches the window whole and in order; a character beyond the first plane is a surrogate
// pair; malformed UTF-8 gives nothing.
TEST(PresenterKeys, TextOutsideAsciiReachesTheFocusWindowAsCharacters)
{
    HWND hWnd = CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100);
    ASSERT_NE(nullptr, hWnd);
    SetFocus(hWnd);
    Pump();
    CMessageLog& log = CMessageLog::Get();
    auto chars = [&] {
        std::u16string typed;
        for (const auto& m : log.All())
            if (m.message == WM_CHAR && m.hwnd == hWnd)
                typed.push_back(static_cast<char16_t>(m.wParam));
        return typed;
    };
    struct Typed
    {
        SDL_Keycode key;
        const char* text;
    };
    log.Clear();
    for (const Typed& t : {Typed{0xE9, "\xC3\xA9"}, Typed{SDLK_t, "t"}, Typed{0xE9, "\xC3\xA9"}})
    {
        UiPresenterKey(t.key, KMOD_NONE, true);
        UiPresenterText(t.text);
        UiPresenterKey(t.key, KMOD_NONE, false);
    }
    Pump();
    EXPECT_EQ(u"\u00E9t\u00E9", chars());

    struct Case
    {
        const char* name;
        const char* utf8;
        std::u16string chars;
    };
    const Case cases[] = {
        {"two, three and four bytes", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8E\xB5", u"\u00FC\u20AC\U0001F3B5"},
        {"ASCII comes from the keys", "abc", u""},
        {"a cut sequence, a stray continuation byte", "\xE2\x82" "a\x80\xC3\xA9", u"\u00E9"},
        {"overlong forms, a surrogate, beyond Unicode", "\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80", u""},
        {"nothing", "", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        UiPresenterText(c.utf8);
        Pump();
        EXPECT_EQ(c.chars, chars());
    }
    DestroyWindow(hWnd);
    Pump();
}

// The number pad: with Num Lock on its digits and decimal point, off the keys printed beside
// them; its operators and Enter whatever Num Lock is.
TEST(PresenterKeys, TheNumberPadFollowsNumLock)
{
    struct
    {
        SDL_Keycode key;
        UINT on, off;
    } cases[] = {
        {SDLK_KP_0, VK_NUMPAD0, VK_INSERT},   {SDLK_KP_1, VK_NUMPAD1, VK_END},    {SDLK_KP_2, VK_NUMPAD2, VK_DOWN},
        {SDLK_KP_3, VK_NUMPAD3, VK_NEXT},     {SDLK_KP_4, VK_NUMPAD4, VK_LEFT},   {SDLK_KP_5, VK_NUMPAD5, VK_CLEAR},
        {SDLK_KP_6, VK_NUMPAD6, VK_RIGHT},    {SDLK_KP_7, VK_NUMPAD7, VK_HOME},   {SDLK_KP_8, VK_NUMPAD8, VK_UP},
        {SDLK_KP_9, VK_NUMPAD9, VK_PRIOR},    {SDLK_KP_PERIOD, VK_DECIMAL, VK_DELETE},
        {SDLK_KP_PLUS, VK_ADD, VK_ADD},       {SDLK_KP_MINUS, VK_SUBTRACT, VK_SUBTRACT},
        {SDLK_KP_MULTIPLY, VK_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_DIVIDE, VK_DIVIDE, VK_DIVIDE},
        {SDLK_KP_ENTER, VK_RETURN, VK_RETURN},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.on, UiPresenterVirtualKey(c.key, KMOD_NUM)) << c.key;
        EXPECT_EQ(c.off, UiPresenterVirtualKey(c.key, KMOD_NONE)) << c.key;
        EXPECT_EQ(c.on, UiPresenterVirtualKey(c.key, KMOD_NUM | KMOD_CAPS)) << c.key;
    }
}

// The scan codes of a US keyboard (set 1): the letters, digits and punctuation that play notes
// from the computer keyboard, the arrows (extended: 0xE0 before their code) and the keypad keys
// on the same places, back and forth.
TEST(PresenterKeys, VirtualKeysHaveTheScanCodesOfAUsKeyboard)
{
    struct
    {
        UINT vk;
        UINT scan;  // 0xE000 added for an extended key
    } cases[] = {
        {'Z', 44}, {'S', 31}, {'Q', 16}, {'2', 3}, {'0', 11}, {'U', 22}, {'P', 25},
        {VK_OEM_COMMA, 51}, {VK_OEM_PERIOD, 52}, {VK_OEM_1, 39}, {VK_OEM_2, 53}, {VK_OEM_MINUS, 12},
        {VK_OEM_4, 26}, {VK_OEM_6, 27}, {VK_OEM_5, 43}, {VK_OEM_7, 40}, {VK_OEM_3, 41}, {VK_OEM_PLUS, 13},
        {VK_UP, 0xE000 | 72}, {VK_DOWN, 0xE000 | 80}, {VK_LEFT, 0xE000 | 75}, {VK_RIGHT, 0xE000 | 77},
        {VK_HOME, 0xE047}, {VK_DELETE, 0xE053}, {VK_NUMPAD8, 72}, {VK_NUMPAD2, 80}, {VK_F11, 0x57},
        {VK_RCONTROL, 0xE01D}, {VK_RSHIFT, 0x36},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.scan & 0xFF, MapVirtualKey(c.vk, MAPVK_VK_TO_VSC)) << c.vk;
        EXPECT_EQ(c.scan, MapVirtualKey(c.vk, MAPVK_VK_TO_VSC_EX)) << c.vk;
    }
    // Back: a code without the prefix is the main block's key (the arrow, not the keypad's 8);
    // sides only when asked for.
    EXPECT_EQ(static_cast<UINT>(VK_UP), MapVirtualKey(72, MAPVK_VSC_TO_VK));
    EXPECT_EQ(static_cast<UINT>(VK_OEM_COMMA), MapVirtualKey(51, MAPVK_VSC_TO_VK));
    EXPECT_EQ(static_cast<UINT>(VK_SHIFT), MapVirtualKey(0x36, MAPVK_VSC_TO_VK));
    EXPECT_EQ(static_cast<UINT>(VK_RSHIFT), MapVirtualKey(0x36, MAPVK_VSC_TO_VK_EX));
    EXPECT_EQ(static_cast<UINT>(VK_RCONTROL), MapVirtualKey(0xE01D, MAPVK_VSC_TO_VK_EX));
    EXPECT_EQ(0u, MapVirtualKey(0x7F, MAPVK_VSC_TO_VK));
    EXPECT_EQ(static_cast<UINT>(u','), MapVirtualKey(VK_OEM_COMMA, MAPVK_VK_TO_CHAR));
    EXPECT_EQ(static_cast<UINT>(u'\''), MapVirtualKey(VK_OEM_7, MAPVK_VK_TO_CHAR));
    EXPECT_EQ(0u, MapVirtualKey(VK_UP, MAPVK_VK_TO_CHAR));
}

// A key message from the display names the physical key by its place on a US keyboard: the
// scan code comes from the key's place, the virtual key from the layout (a key the layout makes
// into a character without a virtual key is the input method's key, which types nothing: its
// text comes from the display's text input). Extended keys set bit 24.
TEST(PresenterKeys, AKeyMessageCarriesThePhysicalKeysUsScanCode)
{
    HWND hWnd = CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100);
    ASSERT_NE(nullptr, hWnd);
    SetFocus(hWnd);
    Pump();
    CMessageLog& log = CMessageLog::Get();
    struct
    {
        const char* what;
        SDL_Keycode key;
        Uint16 mod;
        SDL_Scancode place;
        WPARAM vk;
        UINT scan;
        bool extended;
    } cases[] = {
        {"z where a US keyboard has y", SDLK_z, KMOD_NONE, SDL_SCANCODE_Y, 'Z', 21, false},
        {"y where a US keyboard has z", SDLK_y, KMOD_NONE, SDL_SCANCODE_Z, 'Y', 44, false},
        {"the up arrow", SDLK_UP, KMOD_NONE, SDL_SCANCODE_UP, VK_UP, 72, true},
        {"the down arrow", SDLK_DOWN, KMOD_NONE, SDL_SCANCODE_DOWN, VK_DOWN, 80, true},
        {"the keypad's 8 without Num Lock", SDLK_KP_8, KMOD_NONE, SDL_SCANCODE_KP_8, VK_UP, 72, false},
        {"a comma", SDLK_COMMA, KMOD_NONE, SDL_SCANCODE_COMMA, VK_OEM_COMMA, 51, false},
        {"a letter with an accent where a US keyboard has [", 0xFC, KMOD_NONE, SDL_SCANCODE_LEFTBRACKET, VK_PROCESSKEY, 26, false},
        {"a dead key where a US keyboard has =", 0x301, KMOD_NONE, SDL_SCANCODE_EQUALS, VK_PROCESSKEY, 13, false},
        {"the right Ctrl", SDLK_RCTRL, KMOD_NONE, SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
        {"the keypad's Enter", SDLK_KP_ENTER, KMOD_NUM, SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
        {"no place given", SDLK_PERIOD, KMOD_NONE, SDL_SCANCODE_UNKNOWN, VK_OEM_PERIOD, 52, false},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        UiPresenterKey(c.key, c.mod, true, c.place);
        UiPresenterKey(c.key, c.mod, false, c.place);
        Pump();
        int nDown = 0, nUp = 0;
        for (const auto& m : log.All())
        {
            if (m.hwnd != hWnd || (m.message != WM_KEYDOWN && m.message != WM_KEYUP))
                continue;
            (m.message == WM_KEYDOWN ? nDown : nUp)++;
            EXPECT_EQ(c.vk, m.wParam) << c.what;
            EXPECT_EQ(c.scan, static_cast<UINT>((m.lParam >> 16) & 0xFF)) << c.what;
            EXPECT_EQ(c.extended, (m.lParam & (static_cast<LPARAM>(1) << 24)) != 0) << c.what;
        }
        EXPECT_EQ(1, nDown) << c.what;
        EXPECT_EQ(1, nUp) << c.what;
        if (c.vk == VK_PROCESSKEY)
            EXPECT_EQ(0, log.Count(WM_CHAR, hWnd)) << c.what;
    }
    DestroyWindow(hWnd);
    Pump();
}

// The lock keys' toggle states live in the test thread's queue: each test leaves them off.
class PresenterLockKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hWnd = CreateTestWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100);
        ASSERT_NE(nullptr, m_hWnd);
        SetFocus(m_hWnd);
        Pump();
        CMessageLog::Get().Clear();
    }
    void TearDown() override
    {
        Pump();
        UiPresenterLockState(KMOD_NONE, false);
        if (m_hWnd)
            DestroyWindow(m_hWnd);
        Pump();
    }

    // A display key pressed and released, the display's modifier state `mod` after it.
    static void Type(SDL_Keycode key, Uint16 mod)
    {
        UiPresenterKey(key, mod, true);
        UiPresenterKey(key, mod, false);
    }
    // What reached the window since the log was cleared: each key pressed (its virtual key) and
    // each character, in order, as "k:<vk>" and "c:<char>".
    std::vector<std::string> Received()
    {
        std::vector<std::string> got;
        for (const auto& m : CMessageLog::Get().All())
            if (m.hwnd == m_hWnd && m.message == WM_KEYDOWN)
                got.push_back("k:" + std::to_string(m.wParam));
            else if (m.hwnd == m_hWnd && m.message == WM_CHAR)
                got.push_back(std::string("c:") + static_cast<char>(m.wParam));
        CMessageLog::Get().Clear();
        return got;
    }
    static bool On(int vk) { return (GetKeyState(vk) & 1) != 0; }
    static bool OnInKeyboardState(int vk)
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        return (state[vk] & 1) != 0;
    }

    HWND m_hWnd = nullptr;
};

std::string K(UINT vk)
{
    return "k:" + std::to_string(vk);
}

// The states the display has at start-up are the program's, each lock on alone or all off; the
// first press of a lock already on turns it off (a Scroll Lock lit at start-up no longer leaves
// the light and the program's state inverted).
TEST_F(PresenterLockKeys, TheStartUpStateIsTheDisplaysAndTheFirstPressSwitchesItOff)
{
    struct
    {
        Uint16 mod;
        bool scroll;
        SDL_Keycode key;
        int vk;
    } cases[] = {
        {KMOD_CAPS, false, SDLK_CAPSLOCK, VK_CAPITAL},
        {KMOD_NUM, false, SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {KMOD_NONE, true, SDLK_SCROLLLOCK, VK_SCROLL},
    };
    for (const auto& c : cases)
    {
        UiPresenterLockState(c.mod, c.scroll);
        for (int vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
        {
            EXPECT_EQ(vk == c.vk, On(vk)) << c.vk << " " << vk;
            EXPECT_EQ(vk == c.vk, OnInKeyboardState(vk)) << c.vk << " " << vk;
        }
        // The display's modifier state after the press: the lock off, Scroll Lock never in it.
        Type(c.key, KMOD_NONE);
        Pump();
        EXPECT_EQ((std::vector<std::string>{K(static_cast<UINT>(c.vk))}), Received());
        for (int vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
            EXPECT_FALSE(On(vk)) << c.vk << " " << vk;
        UiPresenterLockState(KMOD_NONE, false);
    }
}

// Caps Lock gives capitals, Shift with it small letters; it changes nothing but letters. The
// characters are made once, from the key (the display's modifier state given with a key is not
// applied a second time).
TEST_F(PresenterLockKeys, CapsLockChangesTheLettersTyped)
{
    UiPresenterLockState(KMOD_CAPS, false);
    Type(SDLK_a, KMOD_CAPS);
    Type(SDLK_1, KMOD_CAPS);
    Type(SDLK_SLASH, KMOD_CAPS);
    UiPresenterKey(SDLK_LSHIFT, KMOD_CAPS | KMOD_LSHIFT, true);
    Type(SDLK_b, KMOD_CAPS | KMOD_LSHIFT);
    Type(SDLK_1, KMOD_CAPS | KMOD_LSHIFT);
    UiPresenterKey(SDLK_LSHIFT, KMOD_CAPS, false);
    Type(SDLK_CAPSLOCK, KMOD_NONE);
    Type(SDLK_c, KMOD_NONE);
    Pump();
    EXPECT_EQ((std::vector<std::string>{K('A'), "c:A", K('1'), "c:1", K(VK_OEM_2), "c:/", K(VK_SHIFT), K('B'), "c:b", K('1'), "c:!",
                                        K(VK_CAPITAL), K('C'), "c:c"}),
              Received());
    EXPECT_FALSE(On(VK_CAPITAL));
}

// Num Lock chooses the number pad's digits or its moves; the digits type their characters, the
// moves none. Pressed, it switches the pad at once.
TEST_F(PresenterLockKeys, NumLockSwitchesTheNumberPadBetweenDigitsAndMoves)
{
    UiPresenterLockState(KMOD_NUM, false);
    Type(SDLK_KP_7, KMOD_NUM);
    Type(SDLK_KP_PERIOD, KMOD_NUM);
    Type(SDLK_NUMLOCKCLEAR, KMOD_NONE);
    Type(SDLK_KP_7, KMOD_NONE);
    Type(SDLK_KP_4, KMOD_NONE);
    Type(SDLK_KP_PLUS, KMOD_NONE);
    Type(SDLK_NUMLOCKCLEAR, KMOD_NUM);
    Type(SDLK_KP_4, KMOD_NUM);
    Pump();
    EXPECT_EQ((std::vector<std::string>{K(VK_NUMPAD7), "c:7", K(VK_DECIMAL), "c:.", K(VK_NUMLOCK), K(VK_HOME), K(VK_LEFT), K(VK_ADD), "c:+",
                                        K(VK_NUMLOCK), K(VK_NUMPAD4), "c:4"}),
              Received());
    EXPECT_TRUE(On(VK_NUMLOCK));
}

// A lock switched while the program's windows did not have the keyboard: the display gives its
// new state with the next key, which is typed under it. Lock presses still queued when the
// display's state is taken over are counted, so that once they are taken the state is the
// display's, never inverted.
TEST_F(PresenterLockKeys, TheDisplaysStateIsTakenOverWithTheNextKeyCountingPressesStillQueued)
{
    UiPresenterLockState(KMOD_NONE, false);
    Type(SDLK_a, KMOD_CAPS | KMOD_NUM);
    Type(SDLK_KP_1, KMOD_CAPS | KMOD_NUM);
    Pump();
    EXPECT_EQ((std::vector<std::string>{K('A'), "c:A", K(VK_NUMPAD1), "c:1"}), Received());
    EXPECT_TRUE(On(VK_CAPITAL));
    EXPECT_TRUE(On(VK_NUMLOCK));

    // Caps Lock pressed twice, then once more: none of the presses taken yet.
    Type(SDLK_CAPSLOCK, KMOD_NUM);
    Type(SDLK_CAPSLOCK, KMOD_CAPS | KMOD_NUM);
    EXPECT_TRUE(On(VK_CAPITAL)) << "queued, not yet taken";
    UiPresenterKey(SDLK_CAPSLOCK, KMOD_NUM, true);
    UiPresenterLockState(KMOD_NUM, false);  // the display as it stands: Caps Lock off
    UiPresenterKey(SDLK_CAPSLOCK, KMOD_NUM, false);
    Type(SDLK_a, KMOD_NUM);
    Pump();
    EXPECT_EQ((std::vector<std::string>{K(VK_CAPITAL), K(VK_CAPITAL), K(VK_CAPITAL), K('A'), "c:a"}), Received());
    EXPECT_FALSE(On(VK_CAPITAL));
    EXPECT_TRUE(On(VK_NUMLOCK));
}
}  // namespace
