// The SDL2 presenter's key codes as virtual keys.

#include "PresenterKeys.h"

#include "Headless.h"
#include "InputApi.h"
#include "UiInternal.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace
{
// The keypad: with Num Lock on its digits and operators, off its arrows and page keys.
UINT KeypadKeyOf(SDL_Keycode k, bool numLock)
{
    // Both tables are indexed by the digit printed on the key, so the keypad's 7 is VK_NUMPAD7
    // with Num Lock on and VK_HOME with it off. The order of the entries must stay as it is.
    static const UINT kDigits[10] = {VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,
                                     VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9};
    static const UINT kMoves[10] = {VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};
    // SDL numbers the keypad's 1 to 9 in a row but puts 0 after 9, so 0 needs its own case below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return (numLock ? kDigits : kMoves)[1 + (k - SDLK_KP_1)];
    switch (k)
    {
    case SDLK_KP_0: return numLock ? kDigits[0] : kMoves[0];
    case SDLK_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    // Zero hands the key back to the caller's own mapping. The keypad's Enter takes that way and
    // becomes VK_RETURN there.
    default: return 0;
    }
}
}  // namespace

UINT UiPresenterVirtualKey(int32_t key, uint16_t mod)
{
    const SDL_Keycode k = key;
    // The keypad goes first because it alone depends on Num Lock; whatever it does not know falls
    // through to the ranges and the switch.
    if (UINT pad = KeypadKeyOf(k, (mod & KMOD_NUM) != 0))
        return pad;
    // SDL's letter codes are the lower-case characters, while virtual keys use the capitals: 'a'
    // is 0x61, which as a virtual key would be VK_NUMPAD1.
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<UINT>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<UINT>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
    // F13 to F24 need a range of their own, since SDL's codes do not run on from F12 as the
    // virtual keys do.
    if (k >= SDLK_F13 && k <= SDLK_F24)
        return static_cast<UINT>(VK_F13 + (k - SDLK_F13));
    switch (k)
    {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PAUSE: return VK_PAUSE;
    // Both sides give the one key without a side. Which side was pressed survives in the scan
    // code, which UiPresenterScanCode takes from the physical place.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    default: return 0;
    }
}

// Looks only at the place of the key, so neither layout nor Num Lock changes the answer: the
// keypad's 7 is VK_NUMPAD7 here even when UiPresenterVirtualKey calls it VK_HOME.
UINT UiPresenterUsKey(int32_t scancode)
{
    const SDL_Scancode c = static_cast<SDL_Scancode>(scancode);
    if (c >= SDL_SCANCODE_A && c <= SDL_SCANCODE_Z)
        return static_cast<UINT>('A' + (c - SDL_SCANCODE_A));
    // SDL places the scancode of 0 after that of 9, so the range stops at 9 and the switch takes
    // 0.
    if (c >= SDL_SCANCODE_1 && c <= SDL_SCANCODE_9)
        return static_cast<UINT>('1' + (c - SDL_SCANCODE_1));
    if (c >= SDL_SCANCODE_F1 && c <= SDL_SCANCODE_F12)
        return static_cast<UINT>(VK_F1 + (c - SDL_SCANCODE_F1));
    if (c >= SDL_SCANCODE_KP_1 && c <= SDL_SCANCODE_KP_9)
        return static_cast<UINT>(VK_NUMPAD1 + (c - SDL_SCANCODE_KP_1));
    switch (c)
    {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    // The modifiers keep their sides here, as MapVirtualKey needs them to tell the right key's
    // scan code from the left's.
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

UINT UiPresenterScanCode(int32_t scancode)
{
    // The keypad's Enter is the main Enter's code with the E0 prefix.
    if (scancode == SDL_SCANCODE_KP_ENTER)
        return 0xE01C;
    // A place without a virtual key gives 0, which UiPresenterKey takes as the sign to derive the
    // scan code from the virtual key.
    const UINT vk = UiPresenterUsKey(scancode);
    return vk != 0 ? MapVirtualKey(vk, MAPVK_VK_TO_VSC_EX) : 0;
}

// Sends one key message with the virtual key the layout gives and the scan code of the physical
// place, then takes over the lock states from mod.
void UiPresenterKey(int32_t key, uint16_t mod, bool down, int32_t scancode)
{
    UINT vk = UiPresenterVirtualKey(key, mod);
    // A key the layout made into a character the layer has no key for (a letter with an accent,
    // a dead key) still goes as a key message, so that its place counts (the computer keyboard
    // playing notes): as the input method's key, which types nothing itself, since its text
    // comes from the display's text input.
    if (vk == 0 && scancode != SDL_SCANCODE_UNKNOWN && UiPresenterUsKey(scancode) != 0)
        vk = VK_PROCESSKEY;
    if (vk != 0)
    {
        // The scan code names the physical key: the place it has on a US keyboard.
        const UINT scan = scancode != SDL_SCANCODE_UNKNOWN ? UiPresenterScanCode(scancode) : 0;
        HeadlessKeyInputScan(vk, scan != 0 ? scan : MapVirtualKey(vk, MAPVK_VK_TO_VSC_EX), down ? TRUE : FALSE);
    }
    // This runs even when the key gave no message, so such a key still brings Caps Lock and Num
    // Lock in line with the display.
    UiSetKeyToggle(VK_CAPITAL, (mod & KMOD_CAPS) != 0);
    UiSetKeyToggle(VK_NUMLOCK, (mod & KMOD_NUM) != 0);
}

namespace
{
// Posts one UTF-16 unit as WM_CHAR. Target, time and cursor are gathered under the layer's lock,
// and the message is posted after the lock is released.
void PostChar(char16_t unit)
{
    MSG msg{};
    HWND target;
    {
        CUiLockGuard lock(UiLock());
        CUiInputState& in = UiInput();
        // A handle that UiFindLocked no longer finds counts as no focus, so the active window is
        // tried next; with neither, the unit is dropped.
        target = in.focus && UiFindLocked(in.focus) ? in.focus : nullptr;
        if (!target)
            target = in.active && UiFindLocked(in.active) ? in.active : nullptr;
        if (!target)
            return;
        msg = MSG{target, WM_CHAR, unit, 1, GetTickCount(), in.cursor};
    }
    // The shared pointer keeps the queue alive until the post is done; a target without a queue
    // gets nothing.
    if (std::shared_ptr<CUiQueue> queue = UiPostTableGet(target))
        UiQueuePost(*queue, msg);
}
}  // namespace

void UiPresenterText(const char* utf8)
{
    // Null text reads as empty. The bytes must be unsigned, or those from 0x80 up could compare as
    // negative below.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*p)
    {
        unsigned char lead = *p++;
        if (lead < 0x80)
            continue;  // from the keys
        // The lead byte tells how many continuation bytes follow. 0xC0 and 0xC1 could only begin
        // overlong forms, and 0xF5 and up only values beyond Unicode.
        int more = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        if (more < 0)
            continue;  // a stray continuation byte or an invalid lead
        // The mask keeps the lead's payload bits. For C3 A9, more is 1 and the mask 0x1F, leaving
        // 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        uint32_t c = lead & (0x3F >> more);
        bool ok = true;
        for (int i = 0; i < more; ++i)
        {
            // The closing zero fails this test too, so a cut-off sequence never reads past the
            // end. The byte that failed is not consumed and is read next as a lead.
            if ((*p & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no characters.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // For example E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and is
        // dropped.
        if (!ok || c < least[more] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
            continue;
        if (c >= 0x10000)
        {
            // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00. The high half must be posted first.
            c -= 0x10000;
            PostChar(static_cast<char16_t>(0xD800 + (c >> 10)));
            PostChar(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
        {
            PostChar(static_cast<char16_t>(c));
        }
    }
}

void UiPresenterLockState(uint16_t mod, bool scrollLock)
{
    UiSetKeyToggle(VK_CAPITAL, (mod & KMOD_CAPS) != 0);
    UiSetKeyToggle(VK_NUMLOCK, (mod & KMOD_NUM) != 0);
    // Scroll Lock is set here only; UiPresenterKey does not refresh it from mod.
    UiSetKeyToggle(VK_SCROLL, scrollLock);
}
