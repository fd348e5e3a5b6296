// A layered window on a real display: the program finds the layered-window call in "user32" as
// programs do, gives its window half the alpha, says so, and shows it until the test script,
// having read the display window's opacity, ends it, or 30 seconds have passed (exit code 3).
// Exit code 2 without a display, 1 when the call is missing or refused.

#include "WinUser.h"
#include "ModuleApi.h"
#include "SysTime.h"

#include <cstdio>

namespace
{
const UINT_PTR kPollTimer = 1;
const UINT kTimeoutMs = 30000;
typedef BOOL (*PFN_SET_LAYERED)(HWND, COLORREF, BYTE, DWORD);
}  // namespace

int main()
{
    if (!MorvaneStartPresenter())
    {
        std::printf("no display\n");
        return 2;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = u"LayeredTest";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(WS_EX_LAYERED, u"LayeredTest", u"Morvane Layered Test", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
    HMODULE hUser = LoadLibrary(u"user32");
    auto pfnSetLayered = hUser != nullptr
                             ? reinterpret_cast<PFN_SET_LAYERED>(reinterpret_cast<void*>(GetProcAddress(hUser, "SetLayeredWindowAttributes")))
                             : nullptr;
    if (hwnd == nullptr || pfnSetLayered == nullptr || !pfnSetLayered(hwnd, 0, 128, 0x2))
    {
        std::printf("the window could not be layered\n");
        return 1;
    }
    std::printf("layered\n");
    std::fflush(stdout);
    SetTimer(hwnd, kPollTimer, 100, nullptr);
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
    {
        if (msg.message == WM_TIMER && msg.wParam == kPollTimer && GetTickCount() - start > kTimeoutMs)
            break;
        DispatchMessage(&msg);
    }
    std::printf("the program was not ended\n");
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    MorvaneStopPresenter();
    return 3;
}
