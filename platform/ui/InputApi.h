#pragma once

// Input: keyboard focus, mouse capture, mouse tracking (WM_MOUSELEAVE, WM_MOUSEHOVER),
// keyboard state, synthesised keys, cursors and the cursor position.
// The cursor position is in screen coordinates of the layer's screen; input comes from the
// presenter (a real display) or from a test through the Headless* calls.
// Threads: [ui] for focus, capture and tracking (they belong to the calling thread's windows);
// GetAsyncKeyState, GetCursorPos and the cursor calls are [any] and never block.

#include "WinTypes.h"
#include "WinError.h"
#include "WinMessages.h"

// Virtual-key codes.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2
#define VK_PROCESSKEY 0xE5

// keybd_event
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002

// TrackMouseEvent
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

struct TRACKMOUSEEVENT
{
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;

// Standard cursors.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// Focus. [ui] Sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new window (activating its
// top-level window first). Returns the previous focus window. nullptr takes the focus away.
HWND SetFocus(HWND hWnd);
HWND GetFocus();

// Capture. [ui] Mouse input goes to the capture window wherever the cursor is; the window that
// loses the capture gets WM_CAPTURECHANGED (lParam: the new capture window or nullptr).
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// [ui] Posts WM_MOUSELEAVE when the cursor leaves the window (at once if it is not over it),
// WM_MOUSEHOVER after the hover time without movement; each request fires once.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);

// Keyboard state. GetKeyState: [ui] the state as of the last key or mouse message the thread
// retrieved (bit 15 down, bit 0 toggled). GetAsyncKeyState: [any] the state now (bit 15 down).
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
BOOL GetKeyboardState(PBYTE lpKeyState);
BOOL SetKeyboardState(LPBYTE lpKeyState);
// [any] Synthesises a key press or release, delivered to the focus window.
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);
// [any] The keys of a US keyboard: a virtual key's scan code of set 1 (MAPVK_VK_TO_VSC; with
// 0xE000 for an extended key: MAPVK_VK_TO_VSC_EX), a scan code's virtual key (MAPVK_VSC_TO_VK,
// or with Shift, Ctrl and Alt by side: MAPVK_VSC_TO_VK_EX; 0xE0xx for an extended key), the
// character a key types without Shift (MAPVK_VK_TO_CHAR). 0 for a key it does not know.
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3
#define MAPVK_VK_TO_VSC_EX 4
UINT MapVirtualKey(UINT uCode, UINT uMapType);
UINT GetDoubleClickTime();
BOOL SwapMouseButton(BOOL fSwap);

// Cursors. LoadCursor(nullptr, IDC_*) gives a standard cursor; a module's cursors come from its
// RT_GROUP_CURSOR resources (nullptr with ERROR_RESOURCE_NAME_NOT_FOUND when it has none).
HCURSOR LoadCursor(HINSTANCE hInstance, LPCWSTR lpCursorName);
BOOL DestroyCursor(HCURSOR hCursor);  // standard cursors are never destroyed
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
int ShowCursor(BOOL bShow);
BOOL GetCursorPos(LPPOINT lpPoint);
// Moves the cursor within the layer's screen and sends the mouse-move that follows.
BOOL SetCursorPos(int X, int Y);
BOOL ClipCursor(const RECT* lpRect);
BOOL GetClipCursor(LPRECT lpRect);
// The resource id (IDC_* value) or name a cursor was loaded by: for the presenter and tests.
BOOL MorvaneGetCursorInfo(HCURSOR hCursor, HINSTANCE* phInstance, WORD* pwId);
