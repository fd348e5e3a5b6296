// CCtrlMouseTip: the name and value of a dragged control beside the pointer.

#include "CCtrlMouseTip.h"

IMPLEMENT_DYNAMIC(CCtrlMouseTip, CWnd)

BEGIN_MESSAGE_MAP(CCtrlMouseTip, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace
{
LPCTSTR g_pszClassName = nullptr;
CFont* g_pFont = nullptr;
}  // namespace

CFont* CCtrlMouseTip::GetTipFont()
{
    if (g_pFont == nullptr)
    {
        g_pFont = new CFont();
        NONCLIENTMETRICS ncm{};
        // The size must be filled in before the call, which uses it to recognise the structure's
        // layout.
        ncm.cbSize = sizeof(ncm);
        if (::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
            g_pFont->CreateFontIndirect(&ncm.lfStatusFont);
    }
    return g_pFont;
}

CCtrlMouseTip::CCtrlMouseTip()
{
    if (g_pszClassName == nullptr)
        g_pszClassName = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
    CWnd* pOwner = AfxGetMainWnd();
    CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, g_pszClassName, u"", WS_POPUP | WS_DISABLED, 0, 0, 0, 0,
             pOwner != nullptr ? pOwner->m_hWnd : nullptr, nullptr);
    GetTipFont();
}

CCtrlMouseTip::~CCtrlMouseTip()
{
    // The window is destroyed here, while the object is still a complete CCtrlMouseTip.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

void CCtrlMouseTip::Show(BOOL bShow)
{
    if (m_hWnd != nullptr)
        ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
}

void CCtrlMouseTip::SetTip(int x, int y, LPCTSTR lpszText)
{
    if (m_hWnd == nullptr)
        return;
    CString text(lpszText != nullptr ? lpszText : u"");
    CSize size(0, 0);
    {
        // The inner block releases the device context before the window is resized.
        CClientDC dc(this);
        CFont* pOld = dc.SelectObject(GetTipFont());
        // An empty text is measured as a space, so the tip keeps the height of a line.
        size = dc.GetTextExtent(text.GetLength() > 0 ? text : CString(u" "));
        dc.SelectObject(pOld);
    }
    int h = size.cy;
    // A text of 50 x 13 at (100, 200) gives a tip from (100, 200) to (156, 217): 3 pixels of
    // margin at each side, 2 above and below.
    CRect tip(x, y, x + size.cx + 6, y + h + 4);
    // The virtual screen, less one text height at its top and bottom.
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The origin can be negative when a monitor stands left of or above the primary one, so it is
    // added to the sizes.
    CRect limit(left, top + h, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN) - h);
    if (tip.bottom > limit.bottom)
        tip.OffsetRect(0, limit.bottom + h - tip.bottom);
    else if (tip.top < limit.top)
        tip.OffsetRect(0, limit.top - tip.top);
    if (tip.left < limit.left)
        tip.OffsetRect(limit.left - tip.left, 0);
    else if (tip.right > limit.right)
        tip.OffsetRect(limit.right - tip.right, 0);
    SetWindowPos(nullptr, tip.left, tip.top, tip.Width(), tip.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    // The window text is the tip's only store of the text; OnPaint reads it back from there.
    SetWindowText(text);
    // A captionless popup does not redraw its client area for a new text, so the repaint is asked
    // for here.
    Invalidate(FALSE);
}

void CCtrlMouseTip::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CBrush brush(::GetSysColor(COLOR_INFOBK));
    CBrush* pOldBrush = dc.SelectObject(&brush);
    dc.Rectangle(&rc);
    // The brush must leave the device context before it is destroyed at the end of the function.
    dc.SelectObject(pOldBrush);
    CString text;
    GetWindowText(text);
    CFont* pOldFont = dc.SelectObject(GetTipFont());
    dc.SetTextColor(::GetSysColor(COLOR_INFOTEXT));
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(pOldFont);
}

BOOL CCtrlMouseTip::OnEraseBkgnd(CDC*)
{
    // Claims the background as erased: OnPaint fills the whole client area, and erasing first
    // would only flicker.
    return TRUE;
}
