// Focus, activation, capture, mouse tracking, keyboard state and cursors.

#include "UiInternal.h"

#include <algorithm>
#include <atomic>

namespace
{
// One loaded cursor, known by its module and either an id or a name; the other of the two stays 0
// or empty.
struct CUiCursor
{
    HINSTANCE module = nullptr;
    WORD id = 0;
    std::u16string name;
    bool standard = false;
};

// Handle value to cursor, guarded by UiLock(). Entries are not removed, so a handle once given out
// stays known.
std::unordered_map<uintptr_t, CUiCursor>& Cursors()
{
    static auto* table = new std::unordered_map<uintptr_t, CUiCursor>();
    return *table;
}
// Handles are counted up, not addresses; LoadCursor steps by 4 for each new cursor, under
// UiLock().
uintptr_t g_nextCursor = 0x60000;
// The number of windows with TME_HOVER in their trackFlags. It must change exactly when that flag
// does, or UiHoverPending would go wrong for good. Atomic, because it is read without the lock.
std::atomic<int> g_hoverTracking{0};
// Has a meaning only while g_clipCursorSet is true; both are guarded by UiLock().
RECT g_clipCursor{0, 0, 0, 0};
bool g_clipCursorSet = false;

bool InTree(HWND root, HWND hwnd)
{
    return hwnd && (hwnd == root || IsChild(root, hwnd));
}
}  // namespace

// Takes a window that is going away out of the shared input state, so that no later call hands out
// its handle. Call with UiLock() held and while the window can still be found: otherwise its
// pending hover would stay counted in g_hoverTracking.
void UiForgetWindow(HWND hwnd)
{
    CUiInputState& in = UiInput();
    if (in.focus == hwnd)
        in.focus = nullptr;
    if (in.active == hwnd)
        in.active = nullptr;
    if (in.capture == hwnd)
        in.capture = nullptr;
    if (in.lockUpdate == hwnd)
        in.lockUpdate = nullptr;
    if (in.lastMouseWindow == hwnd)
        in.lastMouseWindow = nullptr;
    if (in.lastClickWnd == hwnd)
        in.lastClickWnd = nullptr;
    if (CUiWindow* w = UiFindLocked(hwnd))
        if (w->trackFlags & TME_HOVER)
            g_hoverTracking--;
}

// The focus, active or capture window when it is a window of the calling thread, else nullptr.
static HWND OfCallingThread(HWND CUiInputState::*which)
{
    // The input state is shared by the threads, but a caller is told only of its own windows. The
    // member pointer lets GetFocus, GetActiveWindow and GetCapture share this one check.
    CUiLockGuard lock(UiLock());
    HWND h = UiInput().*which;
    CUiWindow* w = UiFindLocked(h);
    return (w && w->threadId == GetCurrentThreadId()) ? h : nullptr;
}

HWND GetFocus()
{
    return OfCallingThread(&CUiInputState::focus);
}

// Activates the top-level window first, then tells the old focus window, stores the new one and
// tells that. Messages are sent with the lock released, because their handlers may call back into
// these functions; what was read before a message is therefore checked again after it.
HWND SetFocus(HWND hWnd)
{
    HWND old;
    {
        CUiLockGuard lock(UiLock());
        if (hWnd)
        {
            // A thread can give the focus only to its own windows.
            CUiWindow* w = UiFindLocked(hWnd);
            if (!w || w->threadId != GetCurrentThreadId())
            {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        old = UiInput().focus;
    }
    // No change, so no messages are sent.
    if (hWnd == old)
        return old;
    if (hWnd)
    {
        HWND root = GetAncestor(hWnd, GA_ROOT);
        if (root && GetActiveWindow() != root)
        {
            // Activation sends messages whose handlers may move the focus, and it takes the focus
            // from the window that was active. The old focus is therefore read again, and if a
            // handler has already focused hWnd nothing is left to do.
            SetActiveWindow(root);
            CUiLockGuard lock(UiLock());
            old = UiInput().focus;
            if (old == hWnd)
                return old;
        }
    }
    // The old window hears of the loss while it is still stored as the focus.
    if (old && IsWindow(old))
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    {
        CUiLockGuard lock(UiLock());
        // The WM_KILLFOCUS handler may have destroyed hWnd; a window that is gone must not become
        // the focus.
        if (hWnd && !UiFindLocked(hWnd))
            return nullptr;
        UiInput().focus = hWnd;
    }
    // The old window may be gone by now too; then the new one is told of none.
    if (hWnd)
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old && IsWindow(old) ? old : nullptr), 0);
    return old;
}

HWND GetActiveWindow()
{
    return OfCallingThread(&CUiInputState::active);
}

namespace
{
// Makes hWnd the active window; the newly active window learns how (WA_ACTIVE, or WA_CLICKACTIVE
// for a mouse click).
HWND ActivateWindow(HWND hWnd, WORD wHow)
{
    // The state and the window order change under the lock, then the messages go out: first to the
    // window that loses activation, then to the one that gains it.
    HWND old;
    {
        CUiLockGuard lock(UiLock());
        if (hWnd)
        {
            CUiWindow* w = UiFindLockedOrFail(hWnd);
            if (!w)
                return nullptr;
            // A child stands for its top-level window. The owner remembers it as its last active
            // popup, even when it turns out to be active already.
            w = UiTopLevelOf(w);
            hWnd = w->hwnd;
            if (w->owner)
                if (CUiWindow* o = UiFindLocked(w->owner))
                    o->lastActivePopup = hWnd;
        }
        old = UiInput().active;
        if (old == hWnd)
            return old;
        // Stored before any message, so a handler that asks for the active window gets the new
        // one.
        UiInput().active = hWnd;
        if (hWnd)
        {
            auto& tops = UiTopLevels();
            CUiWindow* w = UiFindLocked(hWnd);
            // The window moves ahead of the other ordinary windows but stays behind the topmost
            // ones at the front: with T1, T2, A, B, activating B gives T1, T2, B, A. A topmost
            // window keeps its place.
            if (!(w->exStyle & WS_EX_TOPMOST))
            {
                tops.erase(std::remove(tops.begin(), tops.end(), hWnd), tops.end());
                auto pos = tops.begin();
                while (pos != tops.end())
                {
                    CUiWindow* t = UiFindLocked(*pos);
                    if (!t || !(t->exStyle & WS_EX_TOPMOST))
                        break;
                    ++pos;
                }
                tops.insert(pos, hWnd);
            }
        }
    }
    if (old && IsWindow(old))
    {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(hWnd));
        // A focus left inside the deactivated window is taken away, so keys do not go on reaching
        // it.
        HWND focus = GetFocus();
        if (focus && InTree(old, focus))
        {
            SendMessage(focus, WM_KILLFOCUS, 0, 0);
            CUiLockGuard lock(UiLock());
            // Cleared only if the WM_KILLFOCUS handler has not given the focus to another window.
            if (UiInput().focus == focus)
                UiInput().focus = nullptr;
        }
    }
    // The handlers above may have destroyed the new window. No focus is set here; that is left to
    // the window's own handling of its activation.
    if (hWnd && IsWindow(hWnd))
    {
        SendMessage(hWnd, WM_NCACTIVATE, TRUE, 0);
        SendMessage(hWnd, WM_ACTIVATE, MAKEWPARAM(wHow, IsIconic(hWnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    }
    return old;
}
} // namespace

HWND SetActiveWindow(HWND hWnd)
{
    return ActivateWindow(hWnd, WA_ACTIVE);
}

// Unlike SetActiveWindow, this refuses a null handle, which there leaves no window active.
BOOL SetForegroundWindow(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    SetActiveWindow(hWnd);
    return TRUE;
}

// Gives the active window whichever thread owns it; GetActiveWindow gives it only to the owning
// thread.
HWND GetForegroundWindow()
{
    CUiLockGuard lock(UiLock());
    return UiInput().active;
}

// The loser is told after the new capture is stored and the lock released. Setting the same window
// again sends nothing.
HWND SetCapture(HWND hWnd)
{
    HWND old;
    {
        CUiLockGuard lock(UiLock());
        if (hWnd && !UiFindLocked(hWnd))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = UiInput().capture;
        UiInput().capture = hWnd;
    }
    if (old && old != hWnd && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

// Succeeds even when nothing was captured, and does not ask which thread holds the capture.
BOOL ReleaseCapture()
{
    HWND old;
    {
        CUiLockGuard lock(UiLock());
        old = UiInput().capture;
        UiInput().capture = nullptr;
    }
    if (old && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return OfCallingThread(&CUiInputState::capture);
}

// Arms or cancels the one-shot hover and leave messages of a window, or reports what is armed. Of
// the flags only TME_HOVER and TME_LEAVE are stored in the window.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack)
{
    if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool leaveNow = false;
    HWND hwnd = lpEventTrack->hwndTrack;
    {
        CUiLockGuard lock(UiLock());
        CUiInputState& in = UiInput();
        // A query overwrites the caller's structure with the tracking of the window last under the
        // mouse, or zeros without one; the window passed in is ignored.
        if (lpEventTrack->dwFlags & TME_QUERY)
        {
            CUiWindow* w = UiFindLocked(in.lastMouseWindow);
            lpEventTrack->dwFlags = w ? w->trackFlags : 0;
            lpEventTrack->hwndTrack = w ? w->hwnd : nullptr;
            lpEventTrack->dwHoverTime = w ? w->hoverTime : 0;
            return TRUE;
        }
        CUiWindow* w = UiFindLockedOrFail(hwnd);
        if (!w)
            return FALSE;
        DWORD flags = lpEventTrack->dwFlags & (TME_HOVER | TME_LEAVE);
        bool hadHover = (w->trackFlags & TME_HOVER) != 0;
        // Cancelling clears only the kinds named in the call; a hover stays armed when only leave
        // is cancelled.
        if (lpEventTrack->dwFlags & TME_CANCEL)
            w->trackFlags &= ~flags;
        else
        {
            w->trackFlags |= flags;
            if (flags & TME_HOVER)
            {
                // The default hover time is 400 ms, and the wait starts anew with this call.
                w->hoverTime = lpEventTrack->dwHoverTime == HOVER_DEFAULT ? 400 : lpEventTrack->dwHoverTime;
                w->lastMoveTick = GetTickCount64();
            }
            // If the cursor is already elsewhere, no later move would take it out of the window,
            // so the leave message is due at once. A window with the capture counts as still
            // having the mouse.
            if ((flags & TME_LEAVE) && UiWindowFromPoint(in.cursor, false) != hwnd && in.capture != hwnd)
            {
                w->trackFlags &= ~TME_LEAVE;
                leaveNow = true;
            }
        }
        bool hasHover = (w->trackFlags & TME_HOVER) != 0;
        // Counts only a real change of the flag: asking for a hover twice adds one, and cancelling
        // one that was not armed subtracts nothing.
        if (hadHover != hasHover)
            g_hoverTracking += hasHover ? 1 : -1;
    }
    if (leaveNow)
        PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

// A quick test without the lock, so a thread can skip the hover check when no window waits for
// one.
bool UiHoverPending()
{
    return g_hoverTracking.load() > 0;
}

// Posts WM_MOUSEHOVER when the mouse has rested long enough in a window of this queue's thread. It
// has to be called again until then, since nothing here waits.
void UiCheckHover(CUiQueue& queue)
{
    if (!UiHoverPending())
        return;
    HWND target = nullptr;
    POINT client{0, 0};
    {
        CUiLockGuard lock(UiLock());
        CUiInputState& in = UiInput();
        CUiWindow* w = UiFindLocked(in.lastMouseWindow);
        // A window of another thread is left for that thread's own check.
        if (!w || w->threadId != queue.threadId || !(w->trackFlags & TME_HOVER))
            return;
        if (GetTickCount64() - w->lastMoveTick < w->hoverTime)
            return;
        // One shot: the flag and its count go together, and the window must call TrackMouseEvent
        // again for another hover.
        w->trackFlags &= ~TME_HOVER;
        g_hoverTracking--;
        // From screen to client coordinates: cursor (130, 80) with the client origin at (100, 50)
        // gives (30, 30).
        POINT o = UiClientOrigin(w);
        client = POINT{in.cursor.x - o.x, in.cursor.y - o.y};
        target = w->hwnd;
    }
    PostMessage(target, WM_MOUSEHOVER, 0, MAKELPARAM(client.x, client.y));
}

// Gives the state as of the messages this thread has retrieved, not the keyboard's present one.
// 0x80 in the table becomes the sign bit and bit 0 stays the toggle: 0x81 gives 0x8001.
SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255)
        return 0;
    auto queue = UiCurrentQueue();
    BYTE s = queue->keyState[nVirtKey];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

// Sets the toggle so that it has the wanted value once the queued messages have been retrieved,
// not at once.
void UiSetKeyToggle(UINT vk, bool on)
{
    if (vk > 255)
        return;
    auto queue = UiCurrentQueue();
    // The key's messages still queued, taken as UiOnMessageRetrieved takes them: a press
    // switches the state unless the key is already down.
    bool toggled = (queue->keyState[vk] & 1) != 0;
    bool down = (queue->keyState[vk] & 0x80) != 0;
    {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        for (const MSG& m : queue->posted)
        {
            if (m.wParam != vk)
                continue;
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
            {
                // A press flips the toggle only when the key was up; a repeated press leaves it.
                // From off, a queued press, repeat and release end at on.
                toggled = toggled != !down;
                down = true;
            }
            else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP)
            {
                down = false;
            }
        }
    }
    // One flip now carries through to the end. With the toggle off, one press queued and off
    // wanted, it becomes on here and the press switches it off again.
    if (toggled != on)
        queue->keyState[vk] ^= 1;
}

// Reads the state shared by the threads, so it can be ahead of GetKeyState while messages wait.
// Only the down bit is reported, not whether the key was pressed since the last call.
SHORT GetAsyncKeyState(int vKey)
{
    if (vKey < 0 || vKey > 255)
        return 0;
    CUiLockGuard lock(UiLock());
    return static_cast<SHORT>((UiInput().asyncKeys[vKey] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(PBYTE lpKeyState)
{
    if (!lpKeyState)
        return FALSE;
    auto queue = UiCurrentQueue();
    std::copy(queue->keyState, queue->keyState + 256, lpKeyState);
    return TRUE;
}

// Replaces the calling thread's whole table of 256 bytes, toggles included. The shared state
// behind GetAsyncKeyState stays as it was.
BOOL SetKeyboardState(LPBYTE lpKeyState)
{
    if (!lpKeyState)
        return FALSE;
    auto queue = UiCurrentQueue();
    std::copy(lpKeyState, lpKeyState + 256, queue->keyState);
    return TRUE;
}

// The scan code passed in is ignored; HeadlessKeyInput uses that of a US keyboard. Only the key-up
// flag is looked at.
void keybd_event(BYTE bVk, BYTE, DWORD dwFlags, ULONG_PTR)
{
    HeadlessKeyInput(bVk, (dwFlags & KEYEVENTF_KEYUP) ? FALSE : TRUE);
}

namespace
{
// The keys of a US keyboard: each virtual key's scan code of set 1, with 0xE000 for the keys that
// send the E0 prefix (the extended keys). A scan code shared by a navigation key and a keypad key
// maps back to the navigation key: its entry comes first.
struct CKeyScan
{
    BYTE vk;
    // The low byte is the code itself; the high byte is 0xE0 for an extended key, else 0.
    WORD scan;
};
// The order of entries is part of the data, since MapVirtualKey takes the first match: VK_CONTROL
// must come before VK_LCONTROL, and VK_HOME before VK_NUMPAD7.
constexpr CKeyScan kKeyScans[] = {
    {VK_ESCAPE, 0x01}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07},
    {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {VK_OEM_MINUS, 0x0C}, {VK_OEM_PLUS, 0x0D},
    {VK_BACK, 0x0E}, {VK_TAB, 0x0F}, {'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14},
    {'Y', 0x15}, {'U', 0x16}, {'I', 0x17}, {'O', 0x18}, {'P', 0x19}, {VK_OEM_4, 0x1A}, {VK_OEM_6, 0x1B},
    {VK_RETURN, 0x1C}, {VK_CONTROL, 0x1D}, {VK_LCONTROL, 0x1D}, {'A', 0x1E}, {'S', 0x1F}, {'D', 0x20},
    {'F', 0x21}, {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {VK_OEM_1, 0x27},
    {VK_OEM_7, 0x28}, {VK_OEM_3, 0x29}, {VK_SHIFT, 0x2A}, {VK_LSHIFT, 0x2A}, {VK_OEM_5, 0x2B}, {'Z', 0x2C},
    {'X', 0x2D}, {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30}, {'N', 0x31}, {'M', 0x32}, {VK_OEM_COMMA, 0x33},
    {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35}, {VK_RSHIFT, 0x36}, {VK_MULTIPLY, 0x37}, {VK_MENU, 0x38},
    {VK_LMENU, 0x38}, {VK_SPACE, 0x39}, {VK_CAPITAL, 0x3A}, {VK_F1, 0x3B}, {VK_F2, 0x3C}, {VK_F3, 0x3D},
    {VK_F4, 0x3E}, {VK_F5, 0x3F}, {VK_F6, 0x40}, {VK_F7, 0x41}, {VK_F8, 0x42}, {VK_F9, 0x43},
    {VK_F10, 0x44}, {VK_NUMLOCK, 0xE045}, {VK_SCROLL, 0x46},
    // The navigation keys, then the keypad's keys on the same places.
    {VK_HOME, 0xE047}, {VK_UP, 0xE048}, {VK_PRIOR, 0xE049}, {VK_LEFT, 0xE04B}, {VK_RIGHT, 0xE04D},
    {VK_END, 0xE04F}, {VK_DOWN, 0xE050}, {VK_NEXT, 0xE051}, {VK_INSERT, 0xE052}, {VK_DELETE, 0xE053},
    {VK_NUMPAD7, 0x47}, {VK_NUMPAD8, 0x48}, {VK_NUMPAD9, 0x49}, {VK_SUBTRACT, 0x4A}, {VK_NUMPAD4, 0x4B},
    {VK_CLEAR, 0x4C}, {VK_NUMPAD5, 0x4C}, {VK_NUMPAD6, 0x4D}, {VK_ADD, 0x4E}, {VK_NUMPAD1, 0x4F},
    {VK_NUMPAD2, 0x50}, {VK_NUMPAD3, 0x51}, {VK_NUMPAD0, 0x52}, {VK_DECIMAL, 0x53}, {VK_OEM_102, 0x56},
    {VK_F11, 0x57}, {VK_F12, 0x58}, {VK_RCONTROL, 0xE01D}, {VK_RMENU, 0xE038}, {VK_DIVIDE, 0xE035},
    {VK_LWIN, 0xE05B}, {VK_RWIN, 0xE05C}, {VK_APPS, 0xE05D}, {VK_PAUSE, 0x45},
};

// The characters of the keys that type one without Shift on a US keyboard.
constexpr struct
{
    BYTE vk;
    char16_t ch;
} kKeyChars[] = {{VK_OEM_1, u';'}, {VK_OEM_PLUS, u'='}, {VK_OEM_COMMA, u','}, {VK_OEM_MINUS, u'-'},
                 {VK_OEM_PERIOD, u'.'}, {VK_OEM_2, u'/'}, {VK_OEM_3, u'`'}, {VK_OEM_4, u'['},
                 {VK_OEM_5, u'\\'}, {VK_OEM_6, u']'}, {VK_OEM_7, u'\''}, {VK_OEM_102, u'\\'}};
}  // namespace

// Searches the tables above, so the answers are those of a US keyboard whatever layout is in use.
// 0 means there is no such key or the map type is not handled.
UINT MapVirtualKey(UINT uCode, UINT uMapType)
{
    switch (uMapType)
    {
    case MAPVK_VK_TO_VSC:
    case MAPVK_VK_TO_VSC_EX:
        // VK_HOME gives 0x47 with MAPVK_VK_TO_VSC and 0xE047 with the EX form, which keeps the
        // prefix.
        for (const CKeyScan& key : kKeyScans)
            if (key.vk == uCode)
                return uMapType == MAPVK_VK_TO_VSC ? (key.scan & 0xFF) : key.scan;
        return 0;
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX:
    {
        // Without the E0 prefix the code names the key of the main block (the left one of a
        // pair as its side-less key, unless asked for the side).
        const UINT code = uCode & 0xFF;
        // Only a prefix of exactly 0xE0 counts as extended.
        const bool extended = (uCode & 0xFF00) == 0xE000;
        for (const CKeyScan& key : kKeyScans)
        {
            // A code without prefix matches extended entries too, so 0x47 gives VK_HOME. With the
            // prefix only extended entries match: 0xE01D skips VK_CONTROL and finds VK_RCONTROL.
            if ((key.scan & 0xFF) != code || (extended && (key.scan & 0xFF00) != 0xE000))
                continue;
            if (uMapType == MAPVK_VSC_TO_VK)
            {
                // The plain form does not tell the sides apart: 0x36 finds VK_RSHIFT and returns
                // VK_SHIFT. The EX form returns VK_RSHIFT.
                if (key.vk == VK_LSHIFT || key.vk == VK_RSHIFT)
                    return VK_SHIFT;
                if (key.vk == VK_LCONTROL || key.vk == VK_RCONTROL)
                    return VK_CONTROL;
                if (key.vk == VK_LMENU || key.vk == VK_RMENU)
                    return VK_MENU;
            }
            else if (key.vk == VK_SHIFT || key.vk == VK_CONTROL || key.vk == VK_MENU)
            {
                continue;  // the sided key follows
            }
            return key.vk;
        }
        return 0;
    }
    case MAPVK_VK_TO_CHAR:
        // Letters, digits and the space have virtual keys equal to their character codes, so no
        // table is needed; letters come back as capitals.
        if ((uCode >= 'A' && uCode <= 'Z') || (uCode >= '0' && uCode <= '9') || uCode == VK_SPACE)
            return uCode;
        for (const auto& key : kKeyChars)
            if (key.vk == uCode)
                return key.ch;
        return 0;
    default:
        return 0;
    }
}

UINT GetDoubleClickTime()
{
    return 500;
}

// The buttons are not swapped; FALSE says they were not swapped before either.
BOOL SwapMouseButton(BOOL)
{
    return FALSE;
}

// Checks that the cursor exists and gives it a handle; the picture is not loaded here. Asking
// again for the same cursor gives the same handle.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    if (!lpCursorName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiCursor c;
    c.module = hInstance;
    // Names are kept in upper case, so spellings that differ only in case find the same entry.
    if (IS_INTRESOURCE(lpCursorName))
        c.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpCursorName));
    else
        c.name = UiUpper(lpCursorName);
    if (!hInstance)
    {
        static const WORD standard[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643,
                                        32644, 32645, 32646, 32648, 32649, 32650, 32651};
        // Without a module only these system ids exist. A string name leaves the id at 0 and fails
        // here.
        if (!c.id || std::find(std::begin(standard), std::end(standard), c.id) == std::end(standard))
        {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        c.standard = true;
    }
    else if (!FindResource(hInstance, lpCursorName, RT_GROUP_CURSOR))
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    // Looks for an entry with the same module, id and name under the same lock that guards the
    // insertion, so two threads cannot add one cursor twice.
    for (auto& [h, existing] : Cursors())
        if (existing.module == c.module && existing.id == c.id && existing.name == c.name)
            return reinterpret_cast<HCURSOR>(h);
    uintptr_t h = g_nextCursor;
    g_nextCursor += 4;
    Cursors()[h] = c;
    return reinterpret_cast<HCURSOR>(h);
}

BOOL DestroyCursor(HCURSOR hCursor)
{
    CUiLockGuard lock(UiLock());
    auto it = Cursors().find(reinterpret_cast<uintptr_t>(hCursor));
    if (it == Cursors().end())
        return FALSE;
    // Loaded cursors are shared, as on Windows: destroying one leaves it usable.
    return TRUE;
}

// Only records the handle and returns the earlier one; it is not checked against the table.
HCURSOR SetCursor(HCURSOR hCursor)
{
    CUiLockGuard lock(UiLock());
    HCURSOR old = UiInput().cursorHandle;
    UiInput().cursorHandle = hCursor;
    return old;
}

HCURSOR GetCursor()
{
    CUiLockGuard lock(UiLock());
    return UiInput().cursorHandle;
}

// A counter, not a switch: each hide needs its own show. Returns the new count, which may be
// negative.
int ShowCursor(BOOL bShow)
{
    CUiLockGuard lock(UiLock());
    UiInput().cursorShow += bShow ? 1 : -1;
    return UiInput().cursorShow;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    CUiLockGuard lock(UiLock());
    *lpPoint = UiInput().cursor;
    return TRUE;
}

// Limits the point to the screen and the clip rectangle, then has the move made as mouse input, so
// that windows hear of it as of a real move.
BOOL SetCursorPos(int X, int Y)
{
    {
        CUiLockGuard lock(UiLock());
        int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        // The right and bottom edges are exclusive: a screen from 0 with width 1920 allows 0 to
        // 1919.
        X = std::clamp(X, left, left + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1);
        Y = std::clamp(Y, top, top + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1);
        if (g_clipCursorSet)
        {
            // std::clamp needs its upper bound not below the lower one; the max keeps that true
            // for an empty rectangle, which then pins the cursor to its left or top edge.
            X = std::clamp<int>(X, g_clipCursor.left, std::max<int>(g_clipCursor.left, g_clipCursor.right - 1));
            Y = std::clamp<int>(Y, g_clipCursor.top, std::max<int>(g_clipCursor.top, g_clipCursor.bottom - 1));
        }
        // Already there: no message is queued, so a handler that sets the position again on each
        // move does not keep itself going.
        if (UiInput().cursor.x == X && UiInput().cursor.y == Y)
            return TRUE;
    }
    // Both calls are made after the lock is released. The new position is not stored here; it goes
    // on with the injected move.
    UiPresenterWarpCursor(X, Y);
    HeadlessMouseInput(WM_MOUSEMOVE, X, Y, 0);
    return TRUE;
}

// Keeps a copy of the rectangle, and nullptr lifts the limit. The cursor is not moved into the
// rectangle by this call.
BOOL ClipCursor(const RECT* lpRect)
{
    CUiLockGuard lock(UiLock());
    g_clipCursorSet = lpRect != nullptr;
    if (lpRect)
        g_clipCursor = *lpRect;
    return TRUE;
}

// Without a clip rectangle the answer is the whole virtual screen, so the caller gets a usable
// rectangle either way.
BOOL GetClipCursor(LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    CUiLockGuard lock(UiLock());
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    *lpRect = g_clipCursorSet ? g_clipCursor
                              : RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return TRUE;
}

// Either output may be null. A standard cursor gives a null module and a cursor loaded by name
// gives id 0, which the icon code takes as having no image to load.
BOOL MorvaneGetCursorInfo(HCURSOR hCursor, HINSTANCE* phInstance, WORD* pwId)
{
    CUiLockGuard lock(UiLock());
    auto it = Cursors().find(reinterpret_cast<uintptr_t>(hCursor));
    if (it == Cursors().end())
        return FALSE;
    if (phInstance)
        *phInstance = it->second.module;
    if (pwId)
        *pwId = it->second.id;
    return TRUE;
}

// Key state and the synchronous side effects of a retrieved input message.
void UiOnMessageRetrieved(CUiQueue& queue, MSG& msg)
{
    // Runs on the thread that takes the message from its queue, so its key state follows the
    // messages it has seen. A message that must not reach the window is turned into WM_NULL.
    queue.lastTime = msg.time;
    queue.lastPos = static_cast<DWORD>(MAKELONG(msg.pt.x, msg.pt.y));
    switch (msg.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    {
        // The toggle bit flips only when the key goes from up to down, so a held key that repeats
        // does not keep switching it.
        BYTE& s = queue.keyState[msg.wParam & 0xFF];
        if (!(s & 0x80))
            s ^= 1;
        s |= 0x80;
        // Alt pressed and released with no other key between opens the menu bar.
        if (msg.wParam != VK_MENU)
            queue.altAlone = false;
        else if (!(msg.lParam & (static_cast<LPARAM>(1) << 30)))
            queue.altAlone = true;  // pressed, not held
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Clears the down bit and keeps the toggle.
        queue.keyState[msg.wParam & 0xFF] &= ~0x80;
        if (msg.wParam == VK_MENU)
        {
            // True only if no other key or button press came since Alt went down; altAlone is
            // reset for the next press.
            queue.altTapped = queue.altAlone;
            queue.altAlone = false;
        }
        return;
    default:
        break;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
        msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN || msg.message == WM_NCMBUTTONDOWN)
        queue.altAlone = false;  // Alt with a click is no menu key
    // Covers both ranges of mouse messages, over the frame and over the client area.
    const bool mouse = (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK) ||
                       (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
    if (mouse && msg.hwnd)
    {
        // A window whose top-level window is disabled (the owner of a modal dialog or message
        // box) takes no mouse input unless it holds the capture; a press there brings the
        // enabled window it owns forward instead.
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        bool captured;
        {
            CUiLockGuard lock(UiLock());
            // Here only a capture by this very window counts; further down a capture by any window
            // does.
            captured = UiInput().capture == msg.hwnd;
        }
        if (root && !captured && !IsWindowEnabled(root))
        {
            const bool press = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
                               msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN || msg.message == WM_NCMBUTTONDOWN;
            if (press)
                if (HWND popup = GetWindow(root, GW_ENABLEDPOPUP))
                    if (GetActiveWindow() != popup)
                        SetActiveWindow(popup);
            // The button state is taken over even though the message is dropped, or GetKeyState
            // would go on reporting a button released here as down. Messages over the frame are
            // left out: their wParam is not read as key flags.
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL &&
                msg.message != WM_MOUSEHWHEEL)
            {
                const WORD keys = LOWORD(msg.wParam);
                for (auto [vk, flag] : {std::pair<int, WORD>{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON}, {VK_MBUTTON, MK_MBUTTON}})
                    queue.keyState[vk] = static_cast<BYTE>((keys & flag) ? (queue.keyState[vk] | 0x80) : (queue.keyState[vk] & ~0x80));
            }
            // The disabled window gets nothing; the caller finds an empty message in its place.
            msg.message = WM_NULL;
            return;
        }
    }
    if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK && msg.hwnd)
    {
        // Over a window's frame: the window says what lies under the point (its own
        // non-client parts included), and sets the cursor for it.
        LRESULT hit = SendMessage(msg.hwnd, WM_NCHITTEST, 0, msg.lParam);
        // The hit code becomes the message's wParam, as messages over the frame carry it.
        msg.wParam = static_cast<WPARAM>(hit);
        bool capturedNc;
        {
            CUiLockGuard lock(UiLock());
            capturedNc = UiInput().capture != nullptr;
        }
        // WM_SETCURSOR takes the client form of the message: 0xA1 (WM_NCLBUTTONDOWN) - (0xA0 -
        // 0x200) = 0x201 (WM_LBUTTONDOWN). While any window has the capture, the cursor is left
        // alone.
        if (!capturedNc)
            SendMessage(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                        MAKELPARAM(static_cast<WORD>(hit), msg.message - (WM_NCMOUSEMOVE - WM_MOUSEMOVE)));
        return;
    }
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST || !msg.hwnd)
        return;
    // Client mouse messages carry the buttons held in the low word of wParam, and the key table is
    // brought into line with it. Wheel messages do not touch it.
    if (msg.message != WM_MOUSEWHEEL && msg.message != WM_MOUSEHWHEEL)
    {
        WORD keys = LOWORD(msg.wParam);
        // Changes only the down bit, so the toggle bit of a button keeps its value.
        auto set = [&](int vk, bool down) {
            if (down)
                queue.keyState[vk] |= 0x80;
            else
                queue.keyState[vk] &= ~0x80;
        };
        set(VK_LBUTTON, keys & MK_LBUTTON);
        set(VK_RBUTTON, keys & MK_RBUTTON);
        set(VK_MBUTTON, keys & MK_MBUTTON);
    }
    bool captured;
    {
        CUiLockGuard lock(UiLock());
        captured = UiInput().capture != nullptr;
    }
    // The window chooses the cursor before it handles the message itself. Skipped during a
    // capture, so that the capturing window's cursor stays.
    if (!captured && msg.message != WM_MOUSEWHEEL && msg.message != WM_MOUSEHWHEEL)
        SendMessage(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), MAKELPARAM(HTCLIENT, msg.message));
    bool buttonDown = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN;
    // A press can activate the window under it, but not during a capture, when the press belongs
    // to the capturing window.
    if (buttonDown && !captured)
    {
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (root && GetActiveWindow() != root)
        {
            // The window pressed decides by its answer whether its top-level window is activated
            // and whether the press still reaches it.
            LRESULT r = SendMessage(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(HTCLIENT, msg.message));
            if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT)
            {
                // A top-level window with WS_EX_NOACTIVATE stays inactive even when the answer
                // asks for activation.
                DWORD exStyle = static_cast<DWORD>(GetWindowLongPtr(root, GWL_EXSTYLE));
                if (!(exStyle & WS_EX_NOACTIVATE))
                    ActivateWindow(root, WA_CLICKACTIVE);
            }
            // The two "eat" answers drop the press itself, whether or not the window was
            // activated.
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT)
                msg.message = WM_NULL;
        }
    }
}
