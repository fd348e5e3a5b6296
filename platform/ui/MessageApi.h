#pragma once

// Messages: one queue per thread that touches the window layer, posting from any thread,
// sending (a direct call on the window's own thread; queued and waited for from another),
// retrieval and dispatch, quit, registered messages, timers and the window-procedure hooks.
// Retrieval order: sent messages (handled inside the call), posted and input messages in
// arrival order (a character made by TranslateMessage comes first), then WM_PAINT for a window
// with an update region, then WM_TIMER.
// Threads: PostMessage and PostThreadMessage are [any] and never block beyond the target
// queue's short lock; the others are [ui] for the calling thread's queue.

#include "WinTypes.h"
#include "WinError.h"
#include "WinMessages.h"

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;
typedef MSG* PMSG;

// PeekMessage
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// GetQueueStatus and MsgWaitForMultipleObjects
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

// SendMessageTimeout
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

// [ui] may block until a message arrives. FALSE for WM_QUIT, -1 for an invalid window filter.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// [ui] never blocks (sent messages are handled inside the call).
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// [ui] Posts WM_CHAR (WM_SYSCHAR) for a key message that makes a character, to be retrieved
// next.
BOOL TranslateMessage(const MSG* lpMsg);
// [ui] Calls the window procedure (or the TIMERPROC of a WM_TIMER that carries one).
LRESULT DispatchMessage(const MSG* lpMsg);
// [ui] may block until something arrives in the thread's queue.
BOOL WaitMessage();
// [ui] may block. Waits for the handles or for messages of the kinds in dwWakeMask; returns
// WAIT_OBJECT_0 + nCount when messages are there.
DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask);
DWORD GetQueueStatus(UINT flags);

// [any] never blocks beyond the queue lock. FALSE with ERROR_INVALID_WINDOW_HANDLE.
// hWnd nullptr posts to the calling thread's queue, as PostThreadMessage does.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// [any] never blocks. FALSE with ERROR_INVALID_THREAD_ID for a thread without a queue.
BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// [any] may block: from another thread, until the window's thread has handled the message
// (messages sent to the waiting thread meanwhile are handled while it waits). 0 for an
// invalid window.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// [any] The same, giving up after uTimeout milliseconds (returns 0, ERROR_TIMEOUT).
LRESULT SendMessageTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                           DWORD_PTR* lpdwResult);
// [any] never blocks: a direct call on the window's thread, else queued without waiting.
BOOL SendNotifyMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// [ui] TRUE while the calling thread handles a message sent from another thread.
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT lResult);
// [ui] Posts WM_QUIT to the calling thread's queue, delivered once the queue is otherwise empty.
void PostQuitMessage(int nExitCode);
// [any] never blocks. The same number (0xC000 to 0xFFFF) for the same name, compared without
// regard to case; 0 for an empty name.
UINT RegisterWindowMessage(LPCWSTR lpString);
DWORD GetMessageTime();
DWORD GetMessagePos();
LPARAM GetMessageExtraInfo();

// Timers. [ui] WM_TIMER is generated when the queue has nothing else, at most one pending per
// timer. With hWnd nullptr the id is chosen by the layer. Returns the id, 0 on failure.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Hooks: WH_CALLWNDPROC (before the window procedure sees a sent message) and
// WH_CALLWNDPROCRET (after it), for the calling thread (dwThreadId 0 or the current thread).
#define WH_MSGFILTER (-1)
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_MOUSE 7
#define WH_CALLWNDPROCRET 12
#define HC_ACTION 0

typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

struct CWPSTRUCT
{
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
typedef CWPSTRUCT* PCWPSTRUCT;
typedef CWPSTRUCT* LPCWPSTRUCT;

struct CWPRETSTRUCT
{
    LRESULT lResult;
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
typedef CWPRETSTRUCT* PCWPRETSTRUCT;
typedef CWPRETSTRUCT* LPCWPRETSTRUCT;

// [ui] nullptr with ERROR_INVALID_PARAMETER for a hook kind the layer does not run
// (only WH_CALLWNDPROC, WH_CALLWNDPROCRET and WH_GETMESSAGE are run) or another thread.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL UnhookWindowsHookEx(HHOOK hhk);
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
