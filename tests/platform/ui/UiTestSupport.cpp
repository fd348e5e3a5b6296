/*
 * Records the messages that reach test windows and lets a test answer them. Windows from
 * CreateTestWindow share one class, whose procedure adds each message to the single CMessageLog,
 * offers it to the log's handler, and falls back to DefWindowProc when the handler is unset or
 * declines. Pump and Press then deliver queued input on the calling thread.
 */
#include "UiTestSupport.h"

#include "Headless.h"

CMessageLog& CMessageLog::Get()
{
    static CMessageLog log;
    return log;
}

void CMessageLog::Add(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.push_back(CRecordedMessage{hwnd, message, wParam, lParam});
}

void CMessageLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.clear();
}

std::vector<CRecordedMessage> CMessageLog::All()
{
    // The copy is made under the lock, so callers can walk it while new messages arrive.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
}

int CMessageLog::Count(UINT message, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (const auto& m : m_messages)
        if (m.message == message && (!hwnd || m.hwnd == hwnd))
            ++n;
    return n;
}

// Gives the first match, counted from the last Clear, or -1; a null hwnd matches every window.
int CMessageLog::IndexOf(UINT message, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < m_messages.size(); ++i)
        if (m_messages[i].message == message && (!hwnd || m_messages[i].hwnd == hwnd))
            return static_cast<int>(i);
    return -1;
}

static LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CMessageLog& log = CMessageLog::Get();
    log.Add(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    // Add has already released the lock, so the handler can send messages that re-enter here
    // without deadlocking.
    if (log.handler && log.handler(hwnd, message, wParam, lParam, &result))
        return result;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LPCWSTR TestWindowClass()
{
    static bool registered = false;
    // A failed registration leaves the flag false, so the next call tries again.
    if (!registered)
    {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecordingProc;
        wc.cbWndExtra = 16;
        wc.cbClsExtra = 8;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = u"UiTestWindow";
        registered = RegisterClass(&wc) != 0;
    }
    return u"UiTestWindow";
}

HWND CreateTestWindow(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, DWORD exStyle)
{
    return CreateWindowEx(exStyle, TestWindowClass(), u"Test", style, x, y, cx, cy, parent,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

void Pump()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // Any WM_CHAR posted here is picked up by the same loop.
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void Press(UINT vk)
{
    HeadlessKeyInput(vk, TRUE);
    HeadlessKeyInput(vk, FALSE);
    Pump();
}
