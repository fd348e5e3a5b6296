/*
 * Runs a thread's message loop and finds the calling thread's main window. Run alternates between
 * idle work and PumpMessage, which offers a message to PreTranslateMessage before translating and
 * dispatching it. WM_QUIT ends the loop, and ExitInstance takes the exit code from that message,
 * still held in m_msgCur. The thread object is found through a thread-local pointer set by
 * AfxSetThread, so lookups need no lock.
 */
#include "CWinThread.h"

#include "CMenu.h"
#include "CWinApp.h"
#include "Threads.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

namespace
{
// Borrowed, and nullptr on a thread until AfxSetThread runs there; the destructor clears it only
// if it runs on that same thread.
thread_local CWinThread* t_pThread = nullptr;
} // namespace

CWinThread* AfxGetThread()
{
    return t_pThread;
}

void AfxSetThread(CWinThread* pThread)
{
    t_pThread = pThread;
}

CWnd* AfxGetMainWnd()
{
    CWinThread* pThread = AfxGetThread();
    // The application stands in only when the thread has no CWinThread at all.
    if (pThread == nullptr)
        pThread = AfxGetApp();
    return pThread != nullptr ? pThread->GetMainWnd() : nullptr;
}

CWinThread::CWinThread()
{
    m_nThreadID = ::GetCurrentThreadId();
}

CWinThread::~CWinThread()
{
    if (t_pThread == this)
        t_pThread = nullptr;
}

CWnd* CWinThread::GetMainWnd()
{
    if (m_pActiveWnd != nullptr)
        return m_pActiveWnd;
    return m_pMainWnd;
}

int CWinThread::Run()
{
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    for (;;)
    {
        // Idle work while nothing waits.
        while (bIdle && !::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        // Then every waiting message.
        do
        {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur))
            {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PumpMessage()
{
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur))
    {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    for (const AFX_MSGMAP* pMessageMap = GetMessageMap(); pMessageMap != nullptr;
         pMessageMap = pMessageMap->pfnGetBaseMap != nullptr ? pMessageMap->pfnGetBaseMap() : nullptr)
    {
        // The codes are 0 because a thread message has no notification code or control id. An
        // entry with another signature does not end the search, which goes on in the base map.
        const AFX_MSGMAP_ENTRY* lpEntry = FindMessageEntry(pMessageMap->lpEntries, pMsg->message, 0, 0);
        if (lpEntry != nullptr && lpEntry->nSig == AfxSig_thread)
        {
            AFX_MSGCALL call = {pMsg->message, pMsg->wParam, pMsg->lParam, 0, 0, nullptr, 0};
            lpEntry->pfn(this, call);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->hwnd == nullptr && DispatchThreadMessageEx(pMsg))
        return TRUE;
    CWnd* pMainWnd = AfxGetMainWnd();
    if (CWnd::WalkPreTranslateTree(pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr, pMsg))
        return TRUE;
    // A message of a window outside the main window's tree (a modeless dialog) still gets the
    // main window's accelerators.
    if (pMainWnd != nullptr && pMsg->hwnd != nullptr)
    {
        CWnd* pWnd = CWnd::FromHandle(pMsg->hwnd);
        // A window whose parent chain reaches the main window is skipped: WalkPreTranslateTree has
        // already offered it the message.
        if (pWnd->GetTopLevelParent() != pMainWnd)
            return pMainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    // Other messages do not reset the memory: a move at (10, 20), a key press and a second move at
    // (10, 20) still count as one move.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE)
    {
        // The same mouse position again is not new input.
        if (m_nMsgLast == pMsg->message && m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y)
            return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;  // 0x0118: the system's caret timer
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0)
    {
        // Command-UI update of the main window and everything in it.
        CWnd* pMainWnd = m_pMainWnd;
        if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && pMainWnd->IsWindowVisible())
        {
            AfxCallWndProc(pMainWnd, pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    }
    else
    {
        // The temporary wrappers made since the last idle time.
        CWnd::DeleteTempMap();
        // A pointer to a temporary wrapper must not be kept across idle time; keep the handle
        // instead.
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
        CMenu::DeleteTempMap();
    }
    // FALSE for count 0 too, so Run comes back with count 1, and reaches the wrapper cleanup, only
    // when an override returns TRUE.
    return lCount < 0;
}

int CWinThread::ExitInstance()
{
    return static_cast<int>(m_msgCur.wParam);
}
