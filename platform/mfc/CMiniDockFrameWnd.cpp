/*
 * Runs the popup window around a floating control bar and turns mouse actions on its caption and
 * border into docking operations. Create makes the frame and then the dock bar inside it, and both
 * must exist before RecalcLayout does anything. GetBar finds the bar that the layout, close and
 * mouse handlers work on. Dragging, resizing and redocking are left to that bar's dock context,
 * and hiding it to the dock site. When the posted empty message finds no docked bar left, the
 * frame destroys its window.
 */
#include "CMiniDockFrameWnd.h"

#include "CDockContext.h"

IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
    ON_WM_CLOSE()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_NCLBUTTONDBLCLK()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_MORVANE_FLOATEMPTY, OnFloatEmpty)
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() = default;

CMiniDockFrameWnd::~CMiniDockFrameWnd() = default;

BOOL CMiniDockFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class the caller chose is kept. The background is a system colour index plus one, the form
    // a window class expects in place of a real brush.
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    return TRUE;
}

BOOL CMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle)
{
    // A parent that is not a CFrameWnd leaves the dock site null, and OnClose then hides this
    // frame itself.
    m_pDockSite = pParent != nullptr ? dynamic_cast<CFrameWnd*>(pParent) : nullptr;
    m_bAutoMenuEnable = FALSE;
    if (!CreateEx(WS_EX_TOOLWINDOW, nullptr, nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, 0, 0, 1, 1,
                  AfxSafeHwnd(pParent), nullptr))
        return FALSE;
    if (!m_wndDockBar.Create(this, WS_CHILD | WS_VISIBLE | (dwBarStyle & CBRS_ALIGN_ANY), AFX_IDW_DOCKBAR_FLOAT))
        return FALSE;
    // The floating dock bar belongs to the frame that owns this one.
    if (m_wndDockBar.m_pDockSite != nullptr && m_wndDockBar.m_pDockSite != m_pDockSite)
        m_wndDockBar.m_pDockSite->RemoveControlBar(&m_wndDockBar);
    m_wndDockBar.m_pDockSite = m_pDockSite;
    return TRUE;
}

CControlBar* CMiniDockFrameWnd::GetBar() const
{
    // The array may hold null entries, so the first element is not necessarily a bar.
    for (CControlBar* pBar : m_wndDockBar.m_arrBars)
        if (pBar != nullptr)
            return pBar;
    return nullptr;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL)
{
    if (m_hWnd == nullptr || m_wndDockBar.m_hWnd == nullptr || m_bInRecalcLayout)
        return;
    // Resizing the windows below sends messages at once that can ask for a layout again. The flag
    // makes such nested calls return early, so it must be cleared on the way out.
    m_bInRecalcLayout = TRUE;
    CControlBar* pBar = GetBar();
    // Horizontal is the default: the layout is vertical just when the bar has a vertical
    // orientation bit and no horizontal one.
    BOOL bHorz = pBar == nullptr || (pBar->m_dwStyle & CBRS_ORIENT_HORZ) != 0 || !(pBar->m_dwStyle & CBRS_ORIENT_VERT);
    CSize size = m_wndDockBar.CalcFixedLayout(FALSE, bHorz);
    // rc is first the client area, at least 1 x 1, and sizes the dock bar. AdjustWindowRectEx then
    // grows it by the caption and borders, so the same rectangle gives the frame's outer size. The
    // dock bar must therefore be sized before that call.
    CRect rc(0, 0, std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1));
    m_wndDockBar.SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    ::AdjustWindowRectEx(&rc, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (pBar != nullptr)
    {
        CString title;
        pBar->GetWindowText(title);
        SetWindowText(title);
    }
    m_bInRecalcLayout = FALSE;
}

void CMiniDockFrameWnd::OnClose()
{
    // Closing a floating bar hides it.
    CControlBar* pBar = GetBar();
    if (pBar != nullptr && m_pDockSite != nullptr)
        m_pDockSite->ShowControlBar(pBar, FALSE, FALSE);
    else
        ShowWindow(SW_HIDE);
}

void CMiniDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    CControlBar* pBar = GetBar();
    CDockContext* pContext = pBar != nullptr ? pBar->m_pDockContext : nullptr;
    if (pContext != nullptr)
    {
        if (nHitTest == HTCAPTION)
        {
            // OnMouseActivate refuses activation by click, so the frame is activated explicitly
            // before the drag.
            ActivateFrame();
            pContext->StartDrag(point);
            return;
        }
        // The hit codes from HTLEFT to HTBOTTOMRIGHT are consecutive and cover the four edges and
        // four corners. Bars without CBRS_SIZE_DYNAMIC go on to the base class.
        if (nHitTest >= HTLEFT && nHitTest <= HTBOTTOMRIGHT && (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC))
        {
            pContext->StartResize(static_cast<int>(nHitTest), point);
            return;
        }
    }
    CFrameWnd::OnNcLButtonDown(nHitTest, point);
}

void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point)
{
    CControlBar* pBar = GetBar();
    if (nHitTest == HTCAPTION && pBar != nullptr && pBar->m_pDockContext != nullptr)
    {
        pBar->m_pDockContext->ToggleDocking();
        return;
    }
    CFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

int CMiniDockFrameWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    // The click does not activate the frame but is still delivered, so the handlers above receive
    // it.
    return MA_NOACTIVATE;
}

LRESULT CMiniDockFrameWnd::OnFloatEmpty(WPARAM, LPARAM)
{
    // The message is posted, so a bar may have been docked here since. The count is checked again
    // before the window goes.
    if (m_wndDockBar.GetDockedCount() == 0)
        DestroyWindow();
    return 0;
}
