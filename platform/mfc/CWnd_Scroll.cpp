// CWnd: the scrolling calls. A window whose GetScrollBarCtrl hands out a scroll-bar control
// (a splitter's pane) is scrolled through that control; others through their own bars.

#include "CScrollBar.h"

// Null is what sends the calls below to the Windows functions on m_hWnd; each asks again on every
// call, so the answer may differ per bar.
CScrollBar* CWnd::GetScrollBarCtrl(int) const
{
    return nullptr;
}

int CWnd::GetScrollPos(int nBar) const
{
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        return pScrollBar->GetScrollPos();
    return ::GetScrollPos(m_hWnd, nBar);
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        return pScrollBar->SetScrollPos(nPos, bRedraw);
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        pScrollBar->GetScrollRange(lpMinPos, lpMaxPos);
    else
        ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        pScrollBar->SetScrollRange(nMinPos, nMaxPos, bRedraw);
    else
        ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow);
}

void CWnd::EnableScrollBarCtrl(int nBar, BOOL bEnable)
{
    // A shared control is enabled; the window's own bar is shown or hidden.
    if (nBar == SB_BOTH)
    {
        // The two bars are resolved separately, since one direction may have a control while the
        // other uses the window's own bar.
        EnableScrollBarCtrl(SB_HORZ, bEnable);
        EnableScrollBarCtrl(SB_VERT, bEnable);
        return;
    }
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        pScrollBar->EnableWindow(bEnable);
    else
        ShowScrollBar(static_cast<UINT>(nBar), bEnable);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    if (lpScrollInfo == nullptr)
        return FALSE;
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        return pScrollBar->SetScrollInfo(lpScrollInfo, bRedraw);
    // Windows reads cbSize to tell the structure's layout, so it is filled in here, in the
    // caller's structure.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    // ::SetScrollInfo returns the thumb position, where 0 is an ordinary result, so it cannot
    // serve as a success flag.
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    if (lpScrollInfo == nullptr)
        return FALSE;
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        return pScrollBar->GetScrollInfo(lpScrollInfo, nMask);
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    // The mask argument replaces whatever fMask the caller had set.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// The largest position the thumb can reach, which is less than the range maximum once a page size
// is set.
int CWnd::GetScrollLimit(int nBar)
{
    if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar))
        return pScrollBar->GetScrollLimit();
    int nMin = 0;
    int nMax = 0;
    GetScrollRange(nBar, &nMin, &nMax);
    SCROLLINFO info = {};
    // With a range of 0 to 99 and a page of 10 the limit is 99 - 9 = 90. A page of 0 is excluded
    // because subtracting 0 - 1 would raise the limit; without page data the full maximum stands.
    if (GetScrollInfo(nBar, &info, SIF_PAGE) && info.nPage > 1)
        nMax -= static_cast<int>(info.nPage) - 1;
    return nMax;
}
