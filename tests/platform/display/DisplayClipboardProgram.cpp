// The text clipboard on a real display: the program puts a text on the clipboard through the
// window layer, which gives it to the display's clipboard; another program (the test script,
// through xclip) reads it there and puts a text of its own, which the program then finds on
// its clipboard. Exit code 0 when that text arrived, 3 after 30 seconds without it, 2 without
// a display.

#include "WinUser.h"
#include "Memory.h"
#include "SysTime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char16_t kOurs[] = u"Morvane clipboard test";
const char16_t kTheirs[] = u"from another program";
const UINT_PTR kPollTimer = 1;
const UINT kTimeoutMs = 30000;

bool PutText(HWND hwnd, const std::u16string& text)
{
    if (!OpenClipboard(hwnd))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(block);
    bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return ok;
}

std::u16string GetText(HWND hwnd)
{
    std::u16string text;
    if (!OpenClipboard(hwnd))
        return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    {
        text = static_cast<const WCHAR*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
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
    wc.lpszClassName = u"ClipboardTest";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, u"ClipboardTest", u"Morvane Clipboard Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
    if (!hwnd || !PutText(hwnd, kOurs))
    {
        std::printf("the text could not be put on the clipboard\n");
        return 1;
    }
    std::printf("put\n");
    std::fflush(stdout);
    SetTimer(hwnd, kPollTimer, 100, nullptr);
    DWORD start = GetTickCount();
    int exitCode = 3;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
    {
        if (msg.message == WM_TIMER && msg.wParam == kPollTimer)
        {
            if (GetText(hwnd) == kTheirs)
            {
                std::printf("got the other program's text\n");
                exitCode = 0;
                break;
            }
            if (GetTickCount() - start > kTimeoutMs)
            {
                std::printf("no text arrived\n");
                break;
            }
        }
        DispatchMessage(&msg);
    }
    DestroyWindow(hwnd);
    MorvaneStopPresenter();
    return exitCode;
}
