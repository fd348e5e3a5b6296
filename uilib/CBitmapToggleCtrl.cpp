/*
 * The button keeps its own on/off state and paints it itself, using the framework's bitmap button
 * for its size and default key handling. A press records the state, captures the mouse and flips
 * the button; moves show the flipped state inside the button and the recorded one outside; the
 * release keeps what is shown. The parent is told by a posted WM_COMMAND, so it should read m_bOn
 * when the message arrives.
 */
#include "CBitmapToggleCtrl.h"

IMPLEMENT_DYNAMIC(CBitmapToggleCtrl, CBitmapButton)

BEGIN_MESSAGE_MAP(CBitmapToggleCtrl, CBitmapButton)
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CBitmapToggleCtrl::~CBitmapToggleCtrl()
{
    UnloadBitmaps();
}

BOOL CBitmapToggleCtrl::LoadBitmaps(UINT nOffId, UINT nOnId, UINT nFocusId, UINT nDisabledId, BOOL bDrawFocus,
                                    BOOL bNotifyOnPress)
{
    m_bDrawFocus = bDrawFocus;
    m_bNotifyOnPress = bNotifyOnPress;
    // The old bitmaps must go first, since a CBitmap that still holds a handle cannot take
    // another.
    UnloadBitmaps();
    m_bmOff.LoadBitmap(nOffId);
    m_bmOn.LoadBitmap(nOnId);
    if (nFocusId != 0)
        m_bHasFocusBitmap = m_bmFocus.LoadBitmap(nFocusId);
    if (nDisabledId != 0)
        m_bHasDisabledBitmap = m_bmDisabled.LoadBitmap(nDisabledId);
    // Before the window exists there is no style to change and nothing to size, so both steps are
    // skipped and only the bitmaps are loaded.
    if (GetSafeHwnd() != nullptr)
        ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    // The framework loads its own copies, which SizeToContent measures; the drawing uses the
    // members loaded above.
    BOOL bResult = CBitmapButton::LoadBitmaps(nOffId, nOnId, nFocusId, nDisabledId);
    if (GetSafeHwnd() != nullptr)
        SizeToContent();
    return bResult;
}

BOOL CBitmapToggleCtrl::UnloadBitmaps()
{
    // A bitmap that cannot be deleted ends the loop with the two flags unchanged.
    for (CBitmap* pBitmap : {&m_bmOff, &m_bmOn, &m_bmFocus, &m_bmDisabled})
        if (pBitmap->GetSafeHandle() != nullptr && !pBitmap->DeleteObject())
            return FALSE;
    m_bHasFocusBitmap = FALSE;
    m_bHasDisabledBitmap = FALSE;
    return TRUE;
}

void CBitmapToggleCtrl::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    const CRect rc(lpDIS->rcItem);
    const BOOL bFocus = ::GetFocus() == m_hWnd;
    CBitmap* pBitmap = &m_bmOff;
    // Disabled comes first, then on, then focus, so a focused button that is on shows the on
    // bitmap.
    if (!IsWindowEnabled() && m_bHasDisabledBitmap)
        pBitmap = &m_bmDisabled;
    else if (m_bOn)
        pBitmap = &m_bmOn;
    else if (bFocus && m_bHasFocusBitmap)
        pBitmap = &m_bmFocus;
    if (pBitmap->GetSafeHandle() != nullptr)
    {
        CDC memDC;
        memDC.CreateCompatibleDC(pDC);
        CBitmap* pOld = memDC.SelectObject(pBitmap);
        pDC->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &memDC, 0, 0, SRCCOPY);
        memDC.SelectObject(pOld);
    }
    if (bFocus && m_bDrawFocus)
    {
        CRect rcFocus(rc);
        rcFocus.DeflateRect(1, 1);
        pDC->DrawFocusRect(&rcFocus);
    }
}

BOOL CBitmapToggleCtrl::OnEraseBkgnd(CDC*)
{
    // Claiming the erase as done avoids flicker, because DrawItem copies the bitmap over the
    // button.
    return TRUE;
}

void CBitmapToggleCtrl::Notify()
{
    CWnd* pParent = GetParent();
    if (pParent != nullptr)
        pParent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CBitmapToggleCtrl::OnLButtonDown(UINT, CPoint)
{
    m_bOnAtPress = m_bOn;
    m_bTracking = TRUE;
    // The capture brings moves and the release here even when the pointer has left the button.
    SetCapture();
    m_bOn = !m_bOn;
    Invalidate(FALSE);
    if (m_bNotifyOnPress)
    {
        Notify();
        SetFocus();
    }
}

void CBitmapToggleCtrl::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTracking)
        return;
    CRect rc;
    GetClientRect(&rc);
    // With the button off at the press, inside gives on and outside gives off. Comparing with the
    // recorded state, not the current one, keeps repeated moves from toggling it back and forth.
    const BOOL bOn = rc.PtInRect(point) ? !m_bOnAtPress : m_bOnAtPress;
    if (bOn != m_bOn)
    {
        m_bOn = bOn;
        Invalidate(FALSE);
    }
}

void CBitmapToggleCtrl::OnLButtonUp(UINT, CPoint)
{
    if (!m_bTracking)
        return;
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_bOnAtPress = m_bOn;
    // The message is sent here even when the pointer was released outside and the state is back to
    // what it was.
    if (!m_bNotifyOnPress)
        Notify();
}

void CBitmapToggleCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // Windows sends the second press of a quick pair as a double click; passing it on as a press
    // makes each click toggle the button.
    SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
    Default();
}

void CBitmapToggleCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_SPACE)
    {
        m_bOn = !m_bOn;
        Invalidate(FALSE);
    }
    CBitmapButton::OnKeyDown(nChar, nRepCnt, nFlags);
}
