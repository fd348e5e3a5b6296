/*
 * Shows a start-up dialog and keeps it responsive while the program is busy and not yet in its
 * message loop. Open stores the control ids, and Create makes, raises and paints the window. After
 * that the text and progress calls run PumpMessages first; it may destroy the splash, so they go
 * on only when it reports a living window. Changes are painted at once, with OnCtlColor supplying
 * the text colour, the font of the second line and a hollow brush.
 */
#include "CSplashCtrl.h"

namespace
{
    // The progress control's messages.
    const UINT kPbmSetPos = WM_USER + 2;
    // Carries each limit in a parameter of its own, so the limits are not cut to 16 bits.
    const UINT kPbmSetRange32 = WM_USER + 6;
    const int kSecondTextPoints = 18;
    // OnCtlColor receives the control type counted from the message-box message, which makes a
    // static control 6.
    const UINT kCtlColorStatic = WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX;
}

BEGIN_MESSAGE_MAP(CSplashCtrl, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSplashCtrl::CSplashCtrl()
    : m_crStatusText(GetSysColor(COLOR_WINDOWTEXT)), m_crSecondText(GetSysColor(COLOR_WINDOWTEXT))
{
}

CSplashCtrl::CSplashCtrl(UINT nTemplateId, UINT nStatusId, UINT nProgressId, UINT nSecondId)
    : m_nTemplateId(nTemplateId), m_nStatusId(nStatusId), m_nSecondId(nSecondId), m_nProgressId(nProgressId),
      m_crStatusText(GetSysColor(COLOR_WINDOWTEXT)), m_crSecondText(GetSysColor(COLOR_WINDOWTEXT))
{
}

CSplashCtrl::~CSplashCtrl()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSplashCtrl::Open(UINT nTemplateId, UINT nStatusId, UINT nProgressId, UINT nSecondId)
{
    m_nTemplateId = nTemplateId;
    m_nStatusId = nStatusId;
    m_nProgressId = nProgressId;
    m_nSecondId = nSecondId;
    return Create();
}

BOOL CSplashCtrl::CreateDialogWindow(UINT nTemplateId, CWnd* pParent)
{
    return CDialog::Create(nTemplateId, pParent);
}

BOOL CSplashCtrl::Create()
{
    if (m_nTemplateId == 0)
        return FALSE;
    // An open splash is kept: calling Open again with other ids changes the stored ids but not the
    // window.
    if (m_hWnd)
        return TRUE;
    if (!CreateDialogWindow(m_nTemplateId, CWnd::GetDesktopWindow()) || !m_hWnd)
        return FALSE;
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetTimer(kTimerToBottom, kTimerToBottomElapse, nullptr);
    ShowWindow(SW_SHOW);
    // Painted here because the caller may not handle messages again for a while.
    UpdateWindow();
    return TRUE;
}

void CSplashCtrl::SetTopMost(BOOL bTopMost)
{
    if (!PumpMessages())
        return;
    CRect rc;
    GetWindowRect(&rc);
    ::SetWindowPos(m_hWnd, bTopMost ? HWND_TOPMOST : HWND_NOTOPMOST, rc.left, rc.top, rc.Width(), rc.Height(),
                   SWP_SHOWWINDOW);
}

BOOL CSplashCtrl::PumpMessages()
{
    if (!m_hWnd)
        return FALSE;
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // The program is ending: leave the request for its own message loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // Without the break, PeekMessage would find the quit request just posted again and
            // again, and the loop would not end.
            break;
        }
        // Escape on the splash becomes IDCANCEL.
        if (m_hWnd && ::IsDialogMessage(m_hWnd, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    // Tested after the pending messages, because GetKeyState reflects the key messages already
    // taken from the queue.
    if (m_hWnd && (::GetKeyState(VK_CONTROL) & 0x8000) != 0)
        DestroyWindow();
    return m_hWnd != nullptr && ::IsWindow(m_hWnd);
}

void CSplashCtrl::SetItemText(UINT nId, LPCWSTR pszText)
{
    // Pumping comes before the control is looked up, since it may destroy the window and its
    // controls.
    if (!PumpMessages() || nId == 0)
        return;
    HWND hCtrl = ::GetDlgItem(m_hWnd, static_cast<int>(nId));
    if (!hCtrl)
        return;
    // The text is drawn transparent over the picture: repaint the picture behind the control
    // before the new text goes on, so that nothing of the old one stays.
    ::SetWindowText(hCtrl, u"");
    RECT rc;
    ::GetWindowRect(hCtrl, &rc);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rc), 2);
    ::InvalidateRect(m_hWnd, &rc, TRUE);
    ::UpdateWindow(m_hWnd);
    ::SetWindowText(hCtrl, pszText ? pszText : u"");
    ::UpdateWindow(hCtrl);
}

void CSplashCtrl::SetStatusText(LPCWSTR pszText)
{
    SetItemText(m_nStatusId, pszText);
}

void CSplashCtrl::SetSecondText(LPCWSTR pszText)
{
    SetItemText(m_nSecondId, pszText);
}

// SetRange and SetPos use this as their check, so each progress step also handles the pending
// messages.
IProgress* CSplashCtrl::HasProgress()
{
    if (!PumpMessages() || m_nProgressId == 0)
        return nullptr;
    return ::GetDlgItem(m_hWnd, static_cast<int>(m_nProgressId)) ? static_cast<IProgress*>(this) : nullptr;
}

void CSplashCtrl::SetText(LPCWSTR pszText)
{
    SetStatusText(pszText);
}

void CSplashCtrl::SetRange(int nLower, int nUpper)
{
    if (!HasProgress())
        return;
    ::SendMessage(::GetDlgItem(m_hWnd, static_cast<int>(m_nProgressId)), kPbmSetRange32, static_cast<WPARAM>(nLower),
                  static_cast<LPARAM>(nUpper));
    UpdateWindow();
}

void CSplashCtrl::SetPos(int nPos)
{
    if (!HasProgress())
        return;
    ::SendMessage(::GetDlgItem(m_hWnd, static_cast<int>(m_nProgressId)), kPbmSetPos, static_cast<WPARAM>(nPos), 0);
    UpdateWindow();
}

BOOL CSplashCtrl::IsCancelled()
{
    return m_bCancelled;
}

HBRUSH CSplashCtrl::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    const UINT nId = pWnd ? static_cast<UINT>(::GetDlgCtrlID(pWnd->m_hWnd)) : 0;
    // An id of 0 stands for a line that is not there, so a control whose id is 0 must not match an
    // unset member.
    if (nCtlColor != kCtlColorStatic || nId == 0 || (nId != m_nStatusId && nId != m_nSecondId))
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    if (nId == m_nSecondId)
    {
        // The font is a member because the control draws with it after this handler has returned.
        // The size is given in tenths of a point: 18 * 10 = 180.
        if (!m_fontSecond.GetSafeHandle())
            m_fontSecond.CreatePointFont(kSecondTextPoints * 10, u"", pDC);
        if (m_fontSecond.GetSafeHandle())
            pDC->SelectObject(&m_fontSecond);
        pDC->SetTextColor(m_crSecondText);
    }
    else
    {
        pDC->SetTextColor(m_crStatusText);
    }
    pDC->SetBkMode(TRANSPARENT);
    // A hollow brush fills nothing, so what lies behind the text stays visible.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

BOOL CSplashCtrl::OnEraseBkgnd(CDC* /*pDC*/)
{
    // TRUE reports the erasing as done, so the dialog's own background colour is not painted.
    return TRUE;
}

void CSplashCtrl::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimerToBottom)
    {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // A slow start must not hide the other programs for long.
    ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Going to HWND_BOTTOM has also ended the topmost state. The timer is stopped so that a splash
    // raised again later is not pushed back every 30 seconds.
    KillTimer(kTimerToBottom);
}

void CSplashCtrl::OnCancel()
{
    DestroyWindow();
}
