#pragma once

#include "WinUser.h"

// Window routines of the common library: a synthesised mouse move for views that scroll while
// the mouse is held down over them, and the replacement of a window's procedure.
// Threads: [ui], on the thread of the windows concerned.

// [ui] may block (up to dwDelay ms). Updates hWndUpdate, then waits until the current
// message's time + dwDelay while the left button stays down. When the button is released
// meanwhile, or a mouse move for hWnd is already queued, nothing more happens; else a
// WM_MOUSEMOVE with MK_LBUTTON at the cursor's client position is posted to hWnd.
void SynthesizeMouseMove(HWND hWnd, HWND hWndUpdate, DWORD dwDelay);

// [ui] never blocks. Replaces the window's procedure; answers the old one (null for an invalid
// window).
WNDPROC SetWindowProc(HWND hWnd, WNDPROC pfnProc);
