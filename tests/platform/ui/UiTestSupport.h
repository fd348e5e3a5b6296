#pragma once

// A window class for tests whose procedure records every message it gets and lets a test
// answer chosen messages itself.

#include "WinUser.h"

#include <functional>
#include <mutex>
#include <vector>

struct CRecordedMessage
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class CMessageLog
{
public:
    static CMessageLog& Get();
    void Add(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Clear();
    std::vector<CRecordedMessage> All();
    int Count(UINT message, HWND hwnd = nullptr);
    // Index of the first message of that kind (and window), -1 for none.
    int IndexOf(UINT message, HWND hwnd = nullptr);

    // Handlers a test sets: return true when handled, with *result the answer.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;

private:
    std::mutex m_lock;
    std::vector<CRecordedMessage> m_messages;
};

// The recording class ("UiTestWindow", CS_DBLCLKS, white background, 16 bytes of window extra).
LPCWSTR TestWindowClass();
HWND CreateTestWindow(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0, DWORD exStyle = 0);

// The queue's messages, translated and dispatched as a message loop does.
void Pump();
// A key pressed and released through the queue.
void Press(UINT vk);
