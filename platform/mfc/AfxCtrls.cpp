// The control classes (see AfxCtrls.h).

#include "AfxCtrls.h"

// The second argument must be the direct base class, because run-time type checks walk this chain:
// a CBitmapButton is found to be a CButton, then a CWnd.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

namespace
{
// The owner-draw messages a control handles itself; FALSE for the others.
template <class TControl>
BOOL ReflectOwnerDraw(TControl* pControl, UINT message, LPARAM lParam, LRESULT* pResult)
{
    // A template rather than a base class, because CListBox and CComboBox share no parent that has
    // these two methods. Both are virtual, so the most derived override runs.
    if (message == WM_DRAWITEM)
        pControl->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    else if (message == WM_MEASUREITEM)
        pControl->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    else
        return FALSE;
    // The result is optional; TRUE in it tells the sender of the message that it was handled.
    if (pResult != nullptr)
        *pResult = TRUE;
    return TRUE;
}
} // namespace

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(_T("Static"), lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(_T("Button"), lpszCaption, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only drawing is taken here. WM_MEASUREITEM goes on to CWnd, since CButton has no
    // MeasureItem.
    if (message == WM_DRAWITEM)
    {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult != nullptr)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(_T("Edit"), nullptr, dwStyle, rect, pParentWnd, nID);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD dwStart = 0;
    DWORD dwEnd = 0;
    // The two positions come back through pointers, so they keep their full 32 bits, unlike the
    // packed return value of the other GetSel.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    nStartChar = static_cast<int>(dwStart);
    nEndChar = static_cast<int>(dwEnd);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    // EM_SETSEL alone does not move the view, so the caret is scrolled into sight as a second step
    // unless the caller declines.
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(_T("ListBox"), nullptr, dwStyle, rect, pParentWnd, nID);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    // Emptied first, so a bad index or an empty item leaves an empty string and not the caller's
    // old text.
    rString.Empty();
    int nLen = GetTextLen(nIndex);
    // Covers both an empty item (0) and the negative error value for a bad index, which must not
    // reach GetBufferSetLength.
    if (nLen <= 0)
        return;
    // The buffer has room for nLen characters and the terminator that the raw GetText overload
    // writes.
    LPTSTR pBuffer = rString.GetBufferSetLength(nLen);
    GetText(nIndex, pBuffer);
    // Sets the string's length from the terminator, so it comes out right even if fewer than nLen
    // characters were copied.
    rString.ReleaseBuffer();
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Owner-draw messages stop here; whatever the helper declines still gets the base class's
    // handling.
    if (ReflectOwnerDraw(this, message, lParam, pResult))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(_T("ComboBox"), nullptr, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    rString.Empty();
    int nLen = GetLBTextLen(nIndex);
    // Same guard as in CListBox::GetText: a negative length is an error and zero needs no copy.
    if (nLen <= 0)
        return;
    LPTSTR pBuffer = rString.GetBufferSetLength(nLen);
    GetLBText(nIndex, pBuffer);
    rString.ReleaseBuffer();
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (ReflectOwnerDraw(this, message, lParam, pResult))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    // Empty: the tooltip sizes itself each time it shows; a default-sized popup would hold an
    // 800 x 600 surface for every control site that has a tooltip.
    return CWnd::CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                          AfxSafeHwnd(pParentWnd), nullptr, nullptr);
}

// Builds the key by which the tooltip finds a tool. Add, delete, update and resize all go through
// here, so the same pWnd and nIDTool give the same key each time.
void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    ti = {};
    ti.cbSize = sizeof(TOOLINFO);
    HWND hWnd = AfxSafeHwnd(pWnd);
    if (nIDTool == 0)
    {
        // The whole window: the tool is the window itself, within its parent.
        ti.hwnd = ::GetParent(hWnd);
        // With this flag uId is read as a window handle and not as a number, which is why the id 0
        // can stand for the whole window.
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    }
    else
    {
        ti.hwnd = hWnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    if (pWnd == nullptr)
        return FALSE;
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // The rectangle is the caller's if given. Otherwise a tool with an id gets the full client
    // area as it is now, so it must be updated with SetToolRect after a resize. A whole-window
    // tool keeps the zeroed rectangle, which TTF_IDISHWND makes irrelevant.
    if (lpRectTool != nullptr)
        ti.rect = *lpRectTool;
    else if (nIDTool != 0)
        ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    // Lets the tooltip watch the tool window's mouse messages itself, so the caller need not pass
    // them on with RelayEvent.
    ti.uFlags |= TTF_SUBCLASS;
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti;
    // Only the key matters for deletion; text and rectangle stay zero.
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect)
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // Without a rectangle the tool is given the empty one left by FillInToolInfo.
    if (lpRect != nullptr)
        ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}

// Bitmap buttons.

BOOL CBitmapButton::LoadBitmaps(LPCTSTR lpszBitmapResource, LPCTSTR lpszBitmapResourceSel,
                                LPCTSTR lpszBitmapResourceFocus, LPCTSTR lpszBitmapResourceDisabled)
{
    // All four are released before any load, so a second call cannot mix old and new images, and a
    // failed one leaves the button with no bitmaps at all.
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    if (!m_bitmap.LoadBitmap(lpszBitmapResource))
        return FALSE;
    // The others are optional.
    if (lpszBitmapResourceSel != nullptr)
        m_bitmapSel.LoadBitmap(lpszBitmapResourceSel);
    if (lpszBitmapResourceFocus != nullptr)
        m_bitmapFocus.LoadBitmap(lpszBitmapResourceFocus);
    if (lpszBitmapResourceDisabled != nullptr)
        m_bitmapDisabled.LoadBitmap(lpszBitmapResourceDisabled);
    // A failed optional load is not reported: its handle stays null and DrawItem uses another
    // bitmap.
    return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel, UINT nIDBitmapResourceFocus,
                                UINT nIDBitmapResourceDisabled)
{
    // Id 0 has to become nullptr, since the string overload takes nullptr, not a zero resource id,
    // as "none given".
    return LoadBitmaps(MAKEINTRESOURCE(nIDBitmapResource),
                       nIDBitmapResourceSel != 0 ? MAKEINTRESOURCE(nIDBitmapResourceSel) : nullptr,
                       nIDBitmapResourceFocus != 0 ? MAKEINTRESOURCE(nIDBitmapResourceFocus) : nullptr,
                       nIDBitmapResourceDisabled != 0 ? MAKEINTRESOURCE(nIDBitmapResourceDisabled) : nullptr);
}

void CBitmapButton::SizeToContent()
{
    BITMAP bm = {};
    if (m_bitmap.m_hObject == nullptr || m_bitmap.GetBitmap(&bm) == 0)
        return;
    // The -1, -1 position is ignored because of SWP_NOMOVE. A bitmap of 80 x 24 makes the whole
    // window 80 x 24. SWP_NOREDRAW leaves repainting to the caller.
    SetWindowPos(nullptr, -1, -1, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (lpDIS == nullptr)
        return;
    CBitmap* pBitmap = &m_bitmap;
    UINT state = lpDIS->itemState;
    // The order sets the priority: pressed, then focused, then disabled. A state counts only if
    // its bitmap is loaded, so a button that is pressed and focused but has no pressed bitmap
    // shows the focused one, and the up bitmap if that is missing too.
    if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject != nullptr)
        pBitmap = &m_bitmapSel;
    else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject != nullptr)
        pBitmap = &m_bitmapFocus;
    else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject != nullptr)
        pBitmap = &m_bitmapDisabled;
    if (pBitmap->m_hObject == nullptr)
        return;

    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pDC))
        return;
    HGDIOBJ hOld = memDC.SelectObject(pBitmap->m_hObject);
    CRect rect(lpDIS->rcItem);
    // Copied one to one from the bitmap's top left corner, without stretching; SizeToContent makes
    // the button fit.
    pDC->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
    // The bitmap must be out of memDC before that DC goes away, so that the bitmap can be selected
    // again or deleted later.
    memDC.SelectObject(hOld);
}
