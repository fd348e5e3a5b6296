// What the presenter sends a real display: the program shows a window, and once it is on the
// display repaints it with the same pixels (nothing may be uploaded or presented for that),
// then draws a 10 x 10 square into it (exactly those 100 pixels are uploaded, in one rectangle).
// Prints the presenter's counts at each step. Exit code 0 when all holds, 1 when not, 2 without
// a display, 3 when a step did not come within 30 seconds.

#include "Presenter.h"
#include "SysTime.h"
#include "WinUser.h"

#include <cstdio>

namespace
{
const UINT_PTR kStepTimer = 1;
const UINT kTimeoutMs = 30000;

MORVANE_PRESENTER_COUNTS Counts()
{
    MORVANE_PRESENTER_COUNTS c{};
    MorvanePresenterCounts(&c);
    return c;
}

void Print(const char* what, const MORVANE_PRESENTER_COUNTS& c)
{
    std::printf("%s: %llu passes, %llu uploads of %llu pixels, %llu frames\n", what, static_cast<unsigned long long>(c.ullSyncs),
                static_cast<unsigned long long>(c.ullUploads), static_cast<unsigned long long>(c.ullPixels),
                static_cast<unsigned long long>(c.ullPresents));
    std::fflush(stdout);
}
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
    wc.lpszClassName = u"UploadTest";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, u"UploadTest", u"Morvane Upload Test", WS_POPUP | WS_VISIBLE, 20, 20, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
    if (hwnd == nullptr)
        return 1;
    SetTimer(hwnd, kStepTimer, 20, nullptr);
    const DWORD start = GetTickCount();
    int step = 0;
    int result = 3;
    MORVANE_PRESENTER_COUNTS base{};
    MSG msg;
    while (result == 3 && GetMessage(&msg, nullptr, 0, 0))
    {
        DispatchMessage(&msg);
        if (msg.message != WM_TIMER || msg.wParam != kStepTimer)
            continue;
        if (GetTickCount() - start > kTimeoutMs)
            break;
        const MORVANE_PRESENTER_COUNTS now = Counts();
        if (step == 0 && now.ullPresents > 0)
        {
            // On the display: the same pixels painted again.
            Print("shown", now);
            base = now;
            InvalidateRect(hwnd, nullptr, TRUE);
            UpdateWindow(hwnd);
            step = 1;
        }
        else if (step == 1 && now.ullSyncs >= base.ullSyncs + 4)
        {
            Print("repainted", now);
            if (now.ullUploads != base.ullUploads || now.ullPresents != base.ullPresents)
            {
                std::printf("a repaint of the same pixels was sent to the display\n");
                result = 1;
                break;
            }
            HDC dc = GetDC(hwnd);
            RECT square{50, 40, 60, 50};
            FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            ReleaseDC(hwnd, dc);
            step = 2;
        }
        else if (step == 2 && now.ullUploads > base.ullUploads)
        {
            Print("square drawn", now);
            const bool exact = now.ullUploads == base.ullUploads + 1 && now.ullPixels == base.ullPixels + 100 &&
                               now.ullPresents == base.ullPresents + 1;
            if (!exact)
                std::printf("the square was not sent as its 100 pixels in one frame\n");
            result = exact ? 0 : 1;
        }
    }
    if (result == 3)
        std::printf("a step did not come (step %d)\n", step);
    DestroyWindow(hwnd);
    MorvaneStopPresenter();
    return result;
}
