/*
 * Gives a view a paced WM_MOUSEMOVE while the left button is held, and swaps window procedures.
 */
#include "WindowHelpers.h"

#include "SysTime.h"

namespace
{
bool IsLeftButtonDown()
{
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}
}  // namespace

void SynthesizeMouseMove(HWND hWnd, HWND hWndUpdate, DWORD dwDelay)
{
    if (hWndUpdate)
        UpdateWindow(hWndUpdate);
    const DWORD dwDue = GetMessageTime() + dwDelay;
    // The signed difference survives the wrap of the tick counter: with dwDue 0x10 and a tick
    // count of 0xFFFFFFF0 it is -32, so the wait goes on.
    while (static_cast<LONG>(GetTickCount() - dwDue) < 0)
    {
        if (!IsLeftButtonDown())
            return;
        Sleep(1);
    }
    if (!IsLeftButtonDown())
        return;
    MSG msg;
    // PM_NOREMOVE leaves the queued move for the message loop.
    if (PeekMessage(&msg, hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE))
        return;
    POINT pt = {0, 0};
    if (!GetCursorPos(&pt))
        return;
    ScreenToClient(hWnd, &pt);
    PostMessage(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
}

WNDPROC SetWindowProc(HWND hWnd, WNDPROC pfnProc)
{
    return reinterpret_cast<WNDPROC>(SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnProc)));
}
