/*
 * Turns a dialog's static into a clickable link. SetURL stores the address and requests a repaint
 * once a window exists; painting falls back on that address when the control has no text, and
 * releasing the left button opens it through GotoURL.
 */
#include "CCJHyperLink.h"

#include "CDC.h"
#include "ShellApi.h"

IMPLEMENT_DYNAMIC(CCJHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CCJHyperLink, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CCJHyperLink::SetURL(LPCTSTR lpszURL)
{
    m_strURL = lpszURL ? lpszURL : u"";
    if (m_hWnd)
        Invalidate();
}

BOOL CCJHyperLink::GotoURL()
{
    if (m_strURL.IsEmpty())
        return FALSE;
    const HINSTANCE hResult = ShellExecute(m_hWnd, u"open", m_strURL, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute returns a number, not a real handle: values above 32 mean success.
    return reinterpret_cast<INT_PTR>(hResult) > 32;
}

void CCJHyperLink::PreSubclassWindow()
{
    // Without this style a static lets mouse hits fall through to its parent, and the cursor and
    // click handlers would not run.
    ModifyStyle(0, SS_NOTIFY);
}

BOOL CCJHyperLink::OnEraseBkgnd(CDC*)
{
    // The parent's background shows through.
    return TRUE;
}

void CCJHyperLink::OnPaint()
{
    CPaintDC dc(this);
    if (!m_underlined.GetSafeHandle())
    {
        HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
        if (!hFont)
            hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        LOGFONT lf = {};
        ::GetObject(hFont, sizeof(lf), &lf);
        lf.lfUnderline = TRUE;
        m_underlined.CreateFontIndirect(&lf);
    }
    CString strText;
    GetWindowText(strText);
    if (strText.IsEmpty())
        strText = m_strURL;
    CRect rc;
    GetClientRect(&rc);
    CFont* pOld = dc.SelectObject(&m_underlined);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kLinkColor);
    dc.DrawText(strText, &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The font must not stay selected when the paint context is released.
    dc.SelectObject(pOld);
}

BOOL CCJHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}

void CCJHyperLink::OnLButtonUp(UINT, CPoint)
{
    GotoURL();
}
