/*
 * Hosts windowless controls in an MFC view: window messages become calls on the control concerned,
 * tooltip requests are answered with that control's display text, and painting goes through a
 * memory bitmap. The first update recalculates the controls before placing them; later size
 * changes only place them again. The control under the pointer and the control that took the press
 * are state shared with the mouse host base, whose handlers serve the mouse messages mapped here
 * without a body.
 */
#include "CNWView.h"

#include "CNWControl.h"
#include "COurToolTipCtrl.h"

IMPLEMENT_DYNCREATE(CNWView, CView)

BEGIN_MESSAGE_MAP(CNWView, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
    ON_WM_CONTEXTMENU()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
END_MESSAGE_MAP()

CNWView::~CNWView()
{
    // A derived view's own DeleteAllControls is not reached from here, because its part of the
    // object is already destroyed. A view that keeps pointers to its controls must clear them in
    // its own destructor.
    DeleteAllControls();
}

int CNWView::OnCreate(LPCREATESTRUCT lpcs)
{
    return CView::OnCreate(lpcs) == -1 ? -1 : 0;
}

void CNWView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutControls();
}

void CNWView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The control the first click focused, wherever the cursor is now.
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonDblClk(nFlags, point);
    LetGoCapture();
}

void CNWView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // A control under the pointer takes the release; elsewhere the default processing asks
    // for the view's context menu.
    if (CNWControl* pControl = ControlFromPoint(point))
        pControl->OnRButtonUp(nFlags, point);
    else
        Default();
}

LRESULT CNWView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    // The pointer is dropped after the call, so a second leave message does not notify the same
    // control again.
    if (m_pHot != nullptr)
    {
        m_pHot->OnMouseLeave();
        m_pHot = nullptr;
    }
    return 0;
}

BOOL CNWView::PreTranslateMessage(MSG* pMsg)
{
    // Never makes the tooltip: relays only to one whose window exists.
    RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

BOOL CNWView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pTip != nullptr && pTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pTip->m_hWnd)
        return OnToolTipNeedText(static_cast<UINT>(pHeader->idFrom), pHeader, pResult);
    return CView::OnNotify(wParam, lParam, pResult);
}

BOOL CNWView::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    return SetControlTipText(ControlFromId(static_cast<int>(nId)), pNMHDR);
}

BOOL CNWView::SetControlTipText(CNWControl* pControl, NMHDR* pNMHDR)
{
    if (pControl == nullptr)
        return TRUE;
    COurToolTipCtrl* pTip = GetToolTipCtrl();
    if (pTip == nullptr)
        return FALSE;
    CString text;
    pControl->GetDisplayText(&text);
    pTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pNMHDR), text);
    return TRUE;
}

void CNWView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    RecalcControls();
    LayoutControls();
}

void CNWView::OnDraw(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pDC))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // Moves the origin so that Paint can go on using client coordinates: with a clip box starting
    // at (40, 10), the point (40, 10) lands on bitmap pixel (0, 0). The copy below therefore names
    // the same corner for source and target.
    memDC.SetWindowOrg(clip.left, clip.top);
    Paint(&memDC);
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    // The bitmap is destroyed before the memory DC, in reverse order of declaration, and GDI does
    // not delete a bitmap that is still selected.
    memDC.SelectObject(pOld);
}
