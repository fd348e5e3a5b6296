// CDlgPopupSiteBase: a popup window of windowless controls.

#include "CDlgPopupSiteBase.h"

#include "CNWControl.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDlgPopupSiteBase, CDialog)

BEGIN_MESSAGE_MAP(CDlgPopupSiteBase, CDialog)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgPopupSiteBase::CDlgPopupSiteBase(CWnd* pParent) : CNWWindowHost(kTemplateId, pParent) {}

CDlgPopupSiteBase::~CDlgPopupSiteBase() = default;

// The popup must come from new, because PostNcDestroy deletes it. It is sized and moved while
// still hidden, then shown.
BOOL CDlgPopupSiteBase::ShowPopup(CDlgPopupSiteBase* pPopup, CWnd* pParent, POINT ptScreen)
{
    if (pPopup == nullptr || !pPopup->Create(kTemplateId, pParent))
        return FALSE;
    // On a window without WS_CHILD, GWLP_HWNDPARENT sets the owner, which keeps the popup above
    // that window.
    if (pParent != nullptr)
        ::SetWindowLongPtr(pPopup->m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(pParent->m_hWnd));
    // The window to notify is stored now, since the popup's own handle is no longer there to ask
    // in PostNcDestroy.
    HWND hOwner = ::GetWindow(pPopup->m_hWnd, GW_OWNER);
    pPopup->m_hWndNotify = hOwner != nullptr ? hOwner : (pParent != nullptr ? pParent->m_hWnd : nullptr);
    CSize size(0, 0);
    pPopup->GetPopupSize(&size);
    CRect rc(ptScreen.x, ptScreen.y, ptScreen.x + size.cx, ptScreen.y + size.cy);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // The shift is never right or down, as max drops a negative overshoot: a right edge at 1950 in
    // a work area ending at 1920 moves the popup 30 left.
    if (::GetMonitorInfo(::MonitorFromPoint(ptScreen, MONITOR_DEFAULTTONEAREST), &mi))
        rc.OffsetRect(-std::max(0, static_cast<int>(rc.right - mi.rcWork.right)), -std::max(0, static_cast<int>(rc.bottom - mi.rcWork.bottom)));
    pPopup->MoveWindow(&rc, FALSE);
    pPopup->ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDlgPopupSiteBase::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetToolTipCtrl();
    RecalcControls();
    LayoutControls();
    return TRUE;
}

BOOL CDlgPopupSiteBase::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip gets the message first, before dialog processing can consume it.
    RelayToolTipEvent(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPopupSiteBase::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (OnToolTipNeedText(reinterpret_cast<NMHDR*>(lParam)))
    {
        if (pResult != nullptr)
            *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CDlgPopupSiteBase::PaintBackground(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
}

// This and the host operations below are neutral defaults, so a subclass overrides just those its
// controls need.
void CDlgPopupSiteBase::LayoutControls() {}

int CDlgPopupSiteBase::GetHostState()
{
    return 0;
}

int CDlgPopupSiteBase::GetIndex()
{
    return -1;
}

BOOL CDlgPopupSiteBase::EditControlValue(CNWControl*, UINT, int*)
{
    return FALSE;
}

void CDlgPopupSiteBase::OnControlContextMenu(CNWControl*, UINT, CMenu*) {}
void CDlgPopupSiteBase::OnControlClicked(CNWControl*, UINT) {}
void CDlgPopupSiteBase::OnControlLayout(CNWControl*) {}
void CDlgPopupSiteBase::OnMouseLeave() {}

void CDlgPopupSiteBase::OnLButtonDown(UINT nFlags, CPoint point)
{
    // With the capture held, the release reaches OnLButtonUp even when the mouse has left the
    // popup.
    SetCapture();
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
    Default();
}

void CDlgPopupSiteBase::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The release goes to the focused control wherever the pointer is, so a control that took the
    // press also hears of its end.
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
    ReleaseCapture();
    Default();
    // This stays last: destroying the window leads to PostNcDestroy, which deletes the object, so
    // no member may be touched afterwards.
    if (m_bCloseOnRelease)
        DestroyWindow();
}

void CDlgPopupSiteBase::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDblClk(nFlags, point);
    Default();
}

void CDlgPopupSiteBase::OnMouseMove(UINT nFlags, CPoint point)
{
    CNWControlSite::OnMouseMove(point);
    // The focused control gets moves too, even when the pointer is not over it, which lets it
    // follow a drag.
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
    Default();
}

void CDlgPopupSiteBase::OnPaint()
{
    CPaintDC dc(this);
    PaintBackground(&dc);
    Paint(&dc);
}

BOOL CDlgPopupSiteBase::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased; OnPaint fills it, which avoids a flash between erasing and
    // painting.
    return TRUE;
}

void CDlgPopupSiteBase::PostNcDestroy()
{
    HWND hNotify = m_hWndNotify;
    CDialog::PostNcDestroy();
    // Posted rather than sent, so this thread's owner handles it after the deletion below.
    // IsWindow covers an owner that was destroyed first.
    if (hNotify != nullptr && ::IsWindow(hNotify))
        ::PostMessage(hNotify, WM_NWPOPUP_CLOSED, 0, 0);
    delete this;
}
