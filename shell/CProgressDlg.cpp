#include "CProgressDlg.h"

#include "CommCtrl.h"
#include "WinUser.h"

#include <climits>
#include <new>
#include <vector>

namespace
{
    // Messages that are input (or stand for it) for the windows under the progress window:
    // they take none while it is up, as under a modal dialog.
    bool IsInputForOthers(UINT uMessage)
    {
        return uMessage == WM_NULL || (uMessage >= WM_KEYFIRST && uMessage <= WM_KEYLAST) ||
               (uMessage >= WM_MOUSEFIRST && uMessage <= WM_MOUSELAST) ||
               (uMessage >= WM_NCMOUSEMOVE && uMessage <= WM_NCMBUTTONDBLCLK) || uMessage == WM_MOUSEHOVER ||
               uMessage == WM_MOUSELEAVE || uMessage == WM_NCMOUSELEAVE || uMessage == WM_CONTEXTMENU ||
               // A timer's message comes again when it is due; the main window's refresh
               // waits for the operation.
               uMessage == WM_TIMER;
    }

    bool IsPainting(UINT uMessage)
    {
        return uMessage == WM_PAINT || uMessage == WM_NCPAINT || uMessage == WM_ERASEBKGND;
    }
}

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* pParent) : m_nLastPos(INT_MIN)
{
    if (!Create(IDD, pParent) || !m_hWnd)
        return;
    m_modal.Begin(::GetWindow(m_hWnd, GW_OWNER), m_hWnd);
    ShowWindow(SW_SHOW);
    UpdateWindow();
}

CProgressDlg::~CProgressDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

IAudioFileProgress* CProgressDlg::CreateForHooks()
{
    // Over the main window when it is this thread's; a progress window of another thread has
    // no owner to hold.
    CWnd* pMain = AfxGetMainWnd();
    const HWND hMain = pMain ? pMain->GetSafeHwnd() : nullptr;
    CWnd* pParent = hMain && ::GetWindowThreadProcessId(hMain, nullptr) == ::GetCurrentThreadId()
                        ? pMain
                        : CWnd::GetDesktopWindow();
    auto* pDialog = new (std::nothrow) CProgressDlg(pParent);
    if (!pDialog)
        return nullptr;
    if (!pDialog->GetSafeHwnd())
    {
        delete pDialog;
        return nullptr;
    }
    return pDialog;
}

void CProgressDlg::SetText(LPCWSTR pszText)
{
    if (!m_hWnd)
        return;
    SetDlgItemText(IDC_STATUS, pszText ? pszText : u"");
    UpdateWindow();
}

void CProgressDlg::SetRange(int nLower, int nUpper)
{
    if (!m_hWnd)
        return;
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
    UpdateWindow();
}

void CProgressDlg::SetPos(int nPos)
{
    if (nPos == m_nLastPos)
        return;
    // Stored first: a handler run by the pump that reports the same position again does not
    // pump a second time.
    m_nLastPos = nPos;
    if (!m_hWnd)
        return;
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(nPos), 0);
    UpdateWindow();
    PumpMessages();
}

BOOL CProgressDlg::IsCancelled()
{
    return m_bCancelled;
}

void CProgressDlg::SetCaption(LPCWSTR pszCaption)
{
    if (m_hWnd)
        SetWindowText(pszCaption ? pszCaption : u"");
}

void CProgressDlg::Destroy()
{
    if (m_hWnd)
        DestroyWindow();
    delete this;
}

void CProgressDlg::PumpMessages()
{
    const HWND hDialog = m_hWnd;
    if (!hDialog)
        return;
    std::vector<MSG> later;
    BOOL bQuit = FALSE;
    int nQuitCode = 0;
    MSG msg;
    while (::IsWindow(hDialog) && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // The program is ending: the request stays for its own loop.
            bQuit = TRUE;
            nQuitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (msg.hwnd && (msg.hwnd == hDialog || ::IsChild(hDialog, msg.hwnd)))
        {
            // The window itself: its keys (Escape is Cancel), its button and its painting.
            if (!::IsDialogMessage(hDialog, &msg))
            {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
            continue;
        }
        if (msg.hwnd && IsPainting(msg.message))
        {
            ::DispatchMessage(&msg);
            continue;
        }
        if (IsInputForOthers(msg.message))
            continue;
        // A command, a close request or a notice posted for the windows under the operation:
        // it runs after the operation.
        later.push_back(msg);
    }
    for (const MSG& m : later)
    {
        if (m.hwnd)
            ::PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        else
            ::PostThreadMessage(::GetCurrentThreadId(), m.message, m.wParam, m.lParam);
    }
    if (bQuit)
        ::PostQuitMessage(nQuitCode);
}

void CProgressDlg::OnOK()
{
}

void CProgressDlg::OnCancel()
{
    m_bCancelled = TRUE;
}

void CProgressDlg::OnDestroy()
{
    const HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    const BOOL bActive = ::GetActiveWindow() == m_hWnd;
    m_modal.End();
    if (bActive && hOwner && ::IsWindowEnabled(hOwner))
        ::SetActiveWindow(hOwner);
    CDialog::OnDestroy();
}
