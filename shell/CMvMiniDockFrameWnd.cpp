// CMvMiniDockFrameWnd: the caption drag with a threshold and the menu key of a floating frame.

#include "CMvMiniDockFrameWnd.h"

#include "CDockContext.h"

#include <cstdlib>

IMPLEMENT_DYNCREATE(CMvMiniDockFrameWnd, CNonClosingFrame)

BEGIN_MESSAGE_MAP(CMvMiniDockFrameWnd, CNonClosingFrame)
    ON_WM_SYSCOMMAND()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CMvMiniDockFrameWnd::CMvMiniDockFrameWnd() = default;

CMvMiniDockFrameWnd::~CMvMiniDockFrameWnd() = default;

void CMvMiniDockFrameWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) != SC_KEYMENU)
    {
        CNonClosingFrame::OnSysCommand(nID, lParam);
        return;
    }
    // The menu key opens the main window's menu; this frame and its focus come back after.
    HWND hActive = ::GetActiveWindow();
    HWND hFocus = ::GetFocus();
    CWnd* pParent = GetFrameOwnerWindow();
    if (pParent != nullptr && ::IsWindow(pParent->m_hWnd))
    {
        ActivateWindow(pParent);
        pParent->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, lParam);
    }
    if (hActive != nullptr && ::IsWindow(hActive))
        ::SetActiveWindow(hActive);
    if (hFocus != nullptr && ::IsWindow(hFocus))
        ::SetFocus(hFocus);
}

void CMvMiniDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    if (nHitTest != HTCAPTION)
    {
        CNonClosingFrame::OnNcLButtonDown(nHitTest, point);
        return;
    }
    ActivateWindow(GetFrameOwnerWindow());
    if (IsFloatMulti())
    {
        CNonClosingFrame::OnNcLButtonDown(nHitTest, point);
        return;
    }
    // The drag starts only once the pointer has moved away from the press.
    m_ptPressed = point;
    SetCapture();
    m_bDragPending = TRUE;
}

void CMvMiniDockFrameWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bDragPending || IsFloatMulti())
    {
        CNonClosingFrame::OnMouseMove(nFlags, point);
        return;
    }
    CPoint screen(point);
    ClientToScreen(&screen);
    if (std::abs(screen.x - m_ptPressed.x) <= 2 && std::abs(screen.y - m_ptPressed.y) <= 2)
    {
        CNonClosingFrame::OnMouseMove(nFlags, point);
        return;
    }
    ::ReleaseCapture();
    m_bDragPending = FALSE;
    HWND hWnd = m_hWnd;
    CControlBar* pBar = GetFrameBar();
    if (pBar != nullptr && pBar->m_pDockContext != nullptr)
        pBar->m_pDockContext->StartDrag(screen);
    // The drag may have docked the bar and closed this frame.
    if (::IsWindow(hWnd))
        ::BringWindowToTop(hWnd);
}

void CMvMiniDockFrameWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    HWND hWnd = m_hWnd;
    CNonClosingFrame::OnLButtonUp(nFlags, point);
    if (::GetCapture() == hWnd)
        ::ReleaseCapture();
    if (m_bDragPending && ::IsWindow(hWnd))
        ::BringWindowToTop(hWnd);
    m_bDragPending = FALSE;
}
