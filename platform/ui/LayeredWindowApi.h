#pragma once

// Layered windows: a top-level window with WS_EX_LAYERED is drawn with a constant alpha (with
// LWA_ALPHA; 0 transparent, 255 opaque) in the headless pictures and on the screen. The colour
// key (LWA_COLORKEY) is kept and answered, not drawn. Programs find the two calls through
// GetProcAddress on the module "user32", as they look them up in the system's library.

#include "WinTypes.h"

#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002

// [ui] FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown window, ERROR_INVALID_PARAMETER for
// a child window or a window without WS_EX_LAYERED.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);
// [ui] What was set; FALSE as above, and for a layered window nothing was set for yet.
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags);
