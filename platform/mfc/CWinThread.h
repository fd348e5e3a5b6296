#pragma once

// CWinThread: a thread with a message loop. Run pumps messages, offering each to
// PreTranslateMessage (thread-message map, then the windows from the target up to the main
// window) before dispatching it, and calls OnIdle while the queue is empty: the first idle
// call updates the user-interface objects (WM_IDLEUPDATECMDUI to the main window and its
// descendants), the next deletes the temporary wrapper objects.
// Ownership: borrows m_pMainWnd. Threads: [ui] on its own thread. No locks.

#include "CWnd.h"

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWnd* m_pMainWnd = nullptr;    // the main window: its destruction ends Run
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = FALSE;
    DWORD m_nThreadID = 0;
    MSG m_msgCur = {};             // the message being handled

    CWinThread();
    ~CWinThread() override;

    virtual BOOL InitInstance() { return FALSE; }
    // [ui] may block (waits for messages). The exit code (ExitInstance's) once WM_QUIT arrives.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // [ui] may block. Gets, translates and dispatches one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    // [ui] never blocks by itself. TRUE while more idle work is wanted.
    virtual BOOL OnIdle(LONG lCount);
    // FALSE for messages that do not end an idle period (repeated mouse moves, paints).
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual int ExitInstance();
    virtual CWnd* GetMainWnd();
    // Thread messages (hWnd nullptr) through ON_THREAD_MESSAGE entries.
    BOOL DispatchThreadMessageEx(MSG* pMsg);

protected:
    POINT m_ptCursorLast = {-1, -1};
    UINT m_nMsgLast = 0;

    DECLARE_MESSAGE_MAP()
};

// [ui] never blocks. The calling thread's CWinThread (the application on its own thread).
CWinThread* AfxGetThread();
void AfxSetThread(CWinThread* pThread);
// [ui] never blocks. The calling thread's main window (the application's when the thread
// has none).
CWnd* AfxGetMainWnd();
