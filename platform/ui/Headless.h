#pragma once

// The window layer's own surfaces, for tests and for the presenter. Every top-level window
// draws into its own 32-bit BGRA image of its window size; a child draws into its top-level
// window's image, clipped to its rectangle. A test drives windows without a display: it
// injects mouse and keyboard input, pumps the queue, and reads pixels or saves a PNG.
// Threads: [ui] on the thread of the windows concerned.

#include "WinTypes.h"
#include "WinError.h"

// [ui] Handles every message waiting in the calling thread's queue, WM_PAINT and due timers
// included, until none is left; returns the number handled. Stops at WM_QUIT (left queued).
int HeadlessPumpMessages();
// [ui] Pumps for about dwMilliseconds (timers fire as they come due).
int HeadlessPumpFor(DWORD dwMilliseconds);

// Pixel at (x, y) in hWnd's client coordinates, as COLORREF; CLR_INVALID outside the window.
COLORREF HeadlessGetPixel(HWND hWnd, int x, int y);
// Saves hWnd's whole window rectangle (its frame included) as a PNG file. E_INVALIDARG for an
// invalid window, E_FAIL when the file cannot be written.
HRESULT HeadlessSaveWindowPng(HWND hWnd, const char* pszPath);
// Saves a bitmap (not selected into a DC or selected: either works) as a PNG file.
HRESULT HeadlessSaveBitmapPng(HBITMAP hBitmap, const char* pszPath);
// Compares two PNG files pixel by pixel: *pfDifferent gets the fraction of pixels of which a
// colour channel differs by more than nChannelTolerance (a check that tolerates how fonts are
// rasterised). S_OK; S_FALSE when the pictures' sizes differ (*pfDifferent 1); E_FAIL when a file
// cannot be read as PNG; E_POINTER without the output.
HRESULT HeadlessComparePng(const char* pszPath, const char* pszReferencePath, int nChannelTolerance, double* pfDifferent);

// Input as a person gives it, at a point in screen coordinates: the message goes to the
// capture window or the window under the point, with its client coordinates, key flags of
// the current keyboard and mouse state, double clicks (CS_DBLCLKS), WM_SETCURSOR, and
// WM_MOUSELEAVE for a tracked window the cursor left. uMsg is a WM_*BUTTON* message,
// WM_MOUSEMOVE or WM_MOUSEWHEEL (nWheelDelta). The message is queued for the window's thread.
BOOL HeadlessMouseInput(UINT uMsg, int xScreen, int yScreen, int nWheelDelta);
// The same at a point in hWnd's client coordinates.
BOOL HeadlessMouseInputAt(HWND hWnd, UINT uMsg, int x, int y, int nWheelDelta);
// A key press (bDown TRUE) or release of a virtual key, queued for the focus window (or the
// active window as WM_SYSKEY* when Alt is down or nothing has the focus).
// The message's scan code is the key's on a US keyboard (MapVirtualKey).
BOOL HeadlessKeyInput(UINT vk, BOOL bDown);
// The same with the scan code of the key pressed (set 1; 0xE000 added for an extended key, which
// sets the message's bit 24): the display's physical key, whatever its layout made of it.
BOOL HeadlessKeyInputScan(UINT vk, UINT nScanCode, BOOL bDown);
// The display gave its keyboard focus to the real window of the top-level window hWnd (a window
// manager activated it, or the display system focuses every window it maps): hWnd becomes the
// active window, unless it takes no activation (WS_EX_NOACTIVATE: a menu, a tooltip), which
// leaves the active and focus windows as they are, so the keys typed meanwhile still go there.
// FALSE when hWnd is not a window or was not activated.
BOOL HeadlessDisplayFocus(HWND hWnd);

// The drag overlay: what was drawn on the screen itself (the desktop window's DC, GetDC(nullptr)),
// black where nothing is. Pixel at a screen point (CLR_INVALID off the virtual screen); the
// whole overlay as a PNG; cleared to black.
COLORREF HeadlessGetOverlayPixel(int xScreen, int yScreen);
HRESULT HeadlessSaveOverlayPng(const char* pszPath);
void HeadlessClearOverlay();

// The surface of a top-level window, for a presenter: the BGRA pixels (top row first),
// width, height and row stride in bytes; valid until the window is resized or destroyed.
// FALSE for a child or an invalid window.
BOOL HeadlessGetSurface(HWND hWndTop, const BYTE** ppPixels, int* pcx, int* pcy, int* pcbStride);
// The box around every change of a top-level window's pixels since the last call (empty when
// nothing was drawn), which is all a presenter has to send the display again. The presenter
// takes it too: one taker at a time. FALSE for a child or an invalid window.
BOOL HeadlessTakeSurfaceChanges(HWND hWndTop, RECT* prcChanged);

// The number of laid-out texts the calling thread keeps to measure and draw them again without
// shaping them anew (at most a fixed few hundred).
int HeadlessTextLayoutCount();
// Lets the calling thread's kept layouts go, so that the next texts are laid out anew.
void HeadlessForgetTextLayouts();
