/*
 * Runs an in-place edit as a nested message loop. Edit creates and fills the box, then calls
 * RunLoop, which looks at each queued message before taking it; the key, character, focus and
 * cancel handlers, like the loop itself, finish by calling End. End only records the outcome in
 * m_bDone and m_bCommit, and it does so only while m_bOpen says the loop is running. Back in Edit,
 * an accepted text goes to the property's Parse, and an unreadable one may start RunLoop again on
 * the same box.
 */
#include "CCellPropEditCtrl.h"

#include "CProperty.h"
#include "UiFonts.h"

BEGIN_MESSAGE_MAP(CCellPropEditCtrl, CPropEditCtrl)
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_CANCELMODE()
    ON_WM_KILLFOCUS()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace
{
// A message for another window that ends the edit (and stays queued for that window).
bool EndsTheEdit(const MSG& msg)
{
    UINT m = msg.message;
    // Key messages from WM_KEYDOWN up to 0x108 end the edit, except those with a wParam of 0x2B or
    // 0x2D. WM_KEYUP and WM_CHAR are left out here and fall through to the default, which gives
    // false.
    if (m >= WM_KEYDOWN && m <= 0x108 && m != WM_KEYUP && m != WM_CHAR)
        return msg.wParam != 0x2B && msg.wParam != 0x2D;
    // Covers presses, releases and double clicks on a window's frame, such as a caption or scroll
    // bar. WM_NCMOUSEMOVE lies just below the range, so merely moving over a frame ends nothing.
    if (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK)
        return true;
    switch (m)
    {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_SYSKEYDOWN:
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_QUERYENDSESSION:
    case WM_INITMENU:
        return true;
    default:
        return false;
    }
}
}  // namespace

CCellPropEditCtrl::CCellPropEditCtrl(CProperty* pProperty, int nMaxLength)
    : CPropEditCtrl(pProperty, FALSE), m_pCellProperty(pProperty), m_nMaxLength(nMaxLength)
{
}

void CCellPropEditCtrl::End(bool bCommit)
{
    // The first end wins, so a later focus loss cannot overturn an accept. Outside the loop
    // nothing counts, for instance the focus loss when Edit destroys the box.
    if (!m_bOpen || m_bDone)
        return;
    m_bDone = TRUE;
    m_bCommit = bCommit;
}

BOOL CCellPropEditCtrl::Edit(CWnd* pParent, const RECT& rect, DWORD dwStyle, WCHAR initialChar, int nSpinMode, CFont* pFont,
                             UINT nID, LPCWSTR pszInitialText)
{
    if (pParent == nullptr || pParent->GetSafeHwnd() == nullptr || m_pCellProperty == nullptr)
        return FALSE;
    HWND hParent = pParent->GetSafeHwnd();
    ::SendMessage(hParent, WM_CANCELMODE, 0, 0);
    DWORD exStyle = (dwStyle & WS_BORDER) ? WS_EX_CLIENTEDGE : 0;
    if (!CreateEx(exStyle, u"EDIT", u"", dwStyle | WS_CHILD | WS_CLIPSIBLINGS, rect, pParent, nID))
        return FALSE;
    m_bMultiline = (dwStyle & ES_MULTILINE) != 0;
    ::SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(::LoadCursor(nullptr, IDC_IBEAM)));
    if (nSpinMode != 0 && m_pCellProperty->CanStep())
        AttachSpin(nSpinMode == 1);

    if (pszInitialText != nullptr)
        m_strText = pszInitialText;
    else
        m_pCellProperty->Format(&m_strText);
    // The baseline for the result is the text before initialChar replaces it: with "12" shown and
    // the edit started by typing 5, accepting "5" counts as a change.
    const CString strStart = m_strText;
    // The second limit replaces the first, so an nMaxLength of 300 allows 300 characters, not 128.
    LimitText(128);
    if (m_nMaxLength != -1)
        LimitText(m_nMaxLength);
    SetFont(pFont != nullptr ? pFont : &g_fontNormal);
    SetWindowText(m_strText);
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
    if (initialChar != 0 && m_pCellProperty->IsValidChar(initialChar))
    {
        WCHAR text[2] = {initialChar, 0};
        SetWindowText(text);
        // The caret goes behind the typed character, so that further typing continues it.
        SetSel(1, 1);
    }
    ShowWindow(SW_SHOW);

    // The handle is copied because m_hWnd no longer names the window if it is destroyed during the
    // loop.
    HWND hBox = m_hWnd;
    bool bCommitted = false;
    for (;;)
    {
        bool bFromOutside = false;
        if (!RunLoop(&bFromOutside) || !::IsWindow(hBox) || !::IsWindow(hParent))
            break;
        CString text;
        GetWindowText(text);
        if (m_pCellProperty->Parse(text))
        {
            m_strText = text;
            bCommitted = true;
            break;
        }
        // The message that ended the edit is still queued, so running the loop again would meet it
        // at once and repeat without end.
        if (bFromOutside)
            break;
        // Not readable: the box stays open with the text selected.
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
    }

    if (::IsWindow(hBox))
        DestroyWindow();
    if (::IsWindow(hParent))
    {
        RECT cell = rect;
        cell.bottom += 2;
        ::InvalidateRect(hParent, &cell, TRUE);
    }
    return bCommitted && m_strText != strStart;
}

bool CCellPropEditCtrl::RunLoop(bool* pbFromOutside)
{
    HWND hBox = m_hWnd;
    HWND hParent = ::GetParent(hBox);
    HWND hSpin = GetSpin().GetSafeHwnd();
    auto alive = [&] { return ::IsWindow(hBox) && ::IsWindow(hParent) && (hSpin == nullptr || ::IsWindow(hSpin)); };
    ::SetFocus(hBox);
    // The flags are cleared on each entry because Edit may run the loop again. m_bOpen is set
    // after SetFocus, so focus changes caused by that call cannot end the edit.
    m_bDone = FALSE;
    m_bCommit = FALSE;
    m_bOpen = true;
    *pbFromOutside = false;
    while (!m_bDone)
    {
        if (!alive())
        {
            // The box or its parent went: nothing is taken.
            m_bDone = TRUE;
            m_bCommit = FALSE;
            break;
        }
        MSG msg;
        // The message is only looked at here, so that one ending the edit can stay queued for its
        // own window.
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            ::WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT)
        {
            // Left queued for the outer loop; the edit ends without a commit.
            m_bDone = TRUE;
            m_bCommit = FALSE;
            break;
        }
        bool ours = msg.hwnd != nullptr && (msg.hwnd == hBox || (hSpin != nullptr && msg.hwnd == hSpin));
        if (!ours && EndsTheEdit(msg))
        {
            End(true);
            *pbFromOutside = true;
            break;
        }
        ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        if (ours && msg.hwnd == hBox && msg.message == WM_KEYDOWN)
        {
            // Tab and Enter accept, seen before they are translated into characters (Ctrl+Enter
            // types a line feed instead).
            bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
            if (msg.wParam == VK_TAB || (msg.wParam == VK_RETURN && !ctrl))
            {
                End(true);
                break;
            }
        }
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    m_bOpen = false;
    return m_bCommit != FALSE;
}

void CCellPropEditCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    int start = 0, end = 0;
    GetSel(start, end);
    // With "abc" fully selected, Right first moves the caret to the end and only a second Right
    // accepts; Left accepts only with the caret at 0 and nothing selected. In an empty box either
    // key accepts at once.
    switch (nChar)
    {
    case VK_ESCAPE:
        End(false);
        return;
    case VK_UP:
    case VK_DOWN:
        End(true);
        return;
    case VK_LEFT:
        if (start == end && start == 0)
        {
            End(true);
            return;
        }
        break;
    case VK_RIGHT:
        if (start == GetWindowTextLength())
        {
            End(true);
            return;
        }
        break;
    default:
        break;
    }
    CPropEditCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CCellPropEditCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar)
    {
    case u'\n':
        if (m_bMultiline)
            CEdit::OnChar(nChar, nRepCnt, nFlags);
        else
            End(true);
        return;
    // Their key presses are dealt with in RunLoop or OnKeyDown, so the characters are dropped.
    case u'\r':
    case u'\t':
    case 0x1B:
        return;
    default:
        CPropEditCtrl::OnChar(nChar, nRepCnt, nFlags);
    }
}

void CCellPropEditCtrl::OnCancelMode()
{
    CPropEditCtrl::OnCancelMode();
    End(false);
}

void CCellPropEditCtrl::OnKillFocus(CWnd* pNewWnd)
{
    // A click on another window accepts instead, because RunLoop sees it before it is dispatched
    // and can move the focus.
    CPropEditCtrl::OnKillFocus(pNewWnd);
    End(false);
}

void CCellPropEditCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    ::SetCursor(reinterpret_cast<HCURSOR>(::GetClassLongPtr(m_hWnd, GCLP_HCURSOR)));
    CPropEditCtrl::OnMouseMove(nFlags, point);
}
