/*
 * Mirrors a tree's scroll state in two flat bars and keeps the three children placed. The tree
 * holds the true position: a bar's scroll message is sent on to it, and SyncScrollBars then copies
 * the result back. The same sync runs at idle time, which catches changes the tree makes by
 * itself, and calls Layout only when a bar is shown or hidden wrongly. OnCreate must make the tree
 * and both bars before the first sync, since sync and layout do nothing until all three exist.
 */
#include "CTreeCtrlBorderDecorator.h"

#include "CHiddenScrollBarTreeCtrl.h"
#include "CNWControl.h"
#include "COurFlatScrollBar.h"
#include "SkinColors.h"

IMPLEMENT_DYNAMIC(CTreeCtrlBorderDecorator, CWnd)

BEGIN_MESSAGE_MAP(CTreeCtrlBorderDecorator, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CTreeCtrlBorderDecorator::CTreeCtrlBorderDecorator(CHiddenScrollBarTreeCtrl* pTree, DWORD dwTreeStyle)
    : m_pTree(pTree), m_dwTreeStyle(dwTreeStyle)
{
}

CTreeCtrlBorderDecorator::~CTreeCtrlBorderDecorator()
{
    // Destroyed here, while this class is still whole, so that OnDestroy runs with its members
    // alive; in the base destructor it would be too late.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

int CTreeCtrlBorderDecorator::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1 || !m_pTree)
        return -1;
    // Created with no size; Layout gives the tree its real rectangle.
    if (!m_pTree->Create(m_dwTreeStyle | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), this, IDC_TREE))
        return -1;
    m_pTree->SetBkColor(GetSkinColor(168));
    m_pTree->SetTextColor(GetSkinColor(169));
    m_pTree->SetLineColor(GetSkinColor(169));
    if (CFont* pFont = CNWControl::GetNormalFont())
        m_pTree->SetFont(pFont, FALSE);
    m_pVBar = std::make_unique<COurFlatScrollBar>(this, COurScrollBar::styleVert, IDC_VBAR);
    m_pHBar = std::make_unique<COurFlatScrollBar>(this, COurScrollBar::styleHorz, IDC_HBAR);
    for (COurFlatScrollBar* pBar : {m_pVBar.get(), m_pHBar.get()})
    {
        pBar->m_crThumb = GetSkinColor(169);
        pBar->m_crBackground = GetSkinColor(168);
        pBar->m_crFrame = GetSkinColor(169);
    }
    SyncScrollBars();
    return 0;
}

void CTreeCtrlBorderDecorator::OnDestroy()
{
    // With the bars gone, a late sync or layout returns at once. The tree object itself lives
    // until the decorator is deleted.
    m_pVBar.reset();
    m_pHBar.reset();
    CWnd::OnDestroy();
}

void CTreeCtrlBorderDecorator::Layout()
{
    if (!m_pTree || m_pTree->GetSafeHwnd() == nullptr || !m_pVBar || !m_pHBar)
        return;
    CRect rc;
    GetClientRect(&rc);
    // Recorded only once the children exist, so a size message that comes earlier does not make
    // OnSize skip the real layout.
    m_rcLast = rc;
    const DWORD dwStyle = m_pTree->GetStyle();
    const BOOL bVert = (dwStyle & WS_VSCROLL) != 0, bHorz = (dwStyle & WS_HSCROLL) != 0;
    const int cxV = m_pVBar->m_nThickness, cyH = m_pHBar->m_nThickness;
    CRect rcTree(rc);
    if (bHorz)
    {
        // With both bars 15 thick in a client area of 200 by 100, this bar is 185 wide at y = 85,
        // the vertical one 85 high at x = 185, and the tree 185 by 85. The corner left over is
        // filled by OnPaint.
        m_pHBar->MoveWindow(rc.left, rc.bottom - cyH, rc.Width() - (bVert ? cxV : 0), cyH);
        rcTree.bottom -= cyH;
    }
    if (bVert)
    {
        m_pVBar->MoveWindow(rc.right - cxV, rc.top, cxV, rc.Height() - (bHorz ? cyH : 0));
        rcTree.right -= cxV;
    }
    m_pHBar->ShowWindow(bHorz ? SW_SHOWNA : SW_HIDE);
    m_pVBar->ShowWindow(bVert ? SW_SHOWNA : SW_HIDE);
    m_pTree->MoveWindow(&rcTree);
}

void CTreeCtrlBorderDecorator::SyncScrollBars()
{
    if (!m_pTree || m_pTree->GetSafeHwnd() == nullptr || !m_pVBar || !m_pHBar)
        return;
    BOOL bRelayout = FALSE;
    const DWORD dwStyle = m_pTree->GetStyle();
    struct Pair
    {
        COurFlatScrollBar* pBar;
        int nBar;
        DWORD dwStyleBit;
    };
    for (const Pair& p : {Pair{m_pVBar.get(), SB_VERT, WS_VSCROLL}, Pair{m_pHBar.get(), SB_HORZ, WS_HSCROLL}})
    {
        SCROLLINFO treeInfo{};
        treeInfo.cbSize = sizeof(treeInfo);
        treeInfo.fMask = SIF_ALL;
        // The call fails when the tree has no such bar; an all-zero range then empties the flat
        // one.
        if (!::GetScrollInfo(m_pTree->m_hWnd, p.nBar, &treeInfo))
            treeInfo = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        const SCROLLINFO& barInfo = p.pBar->GetInfo();
        // Setting the information redraws the bar, so it is done only on a difference; this runs
        // at every idle update.
        if (barInfo.nMin != treeInfo.nMin || barInfo.nMax != treeInfo.nMax || barInfo.nPage != treeInfo.nPage ||
            barInfo.nPos != treeInfo.nPos)
        {
            treeInfo.fMask = SIF_ALL;
            p.pBar->SetScrollInfo(&treeInfo, TRUE);
        }
        const BOOL bWanted = (dwStyle & p.dwStyleBit) != 0;
        const BOOL bShown = (p.pBar->GetStyle() & WS_VISIBLE) != 0;
        // The bar's own style bit is compared because IsWindowVisible is also false under a hidden
        // parent. Showing a bar waits until the tree is visible; hiding one does not.
        if ((m_pTree->IsWindowVisible() && bWanted && !bShown) || (!bWanted && bShown))
            bRelayout = TRUE;
    }
    if (bRelayout)
        Layout();
}

void CTreeCtrlBorderDecorator::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    CRect rc;
    GetClientRect(&rc);
    if (rc == m_rcLast)
        return;
    Layout();
}

void CTreeCtrlBorderDecorator::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Cuts the visible children out of the clip region, so the fill reaches only the area they
    // leave free.
    for (CWnd* pChild : {static_cast<CWnd*>(m_pTree.get()), static_cast<CWnd*>(m_pVBar.get()), static_cast<CWnd*>(m_pHBar.get())})
    {
        if (!pChild || pChild->GetSafeHwnd() == nullptr || !(pChild->GetStyle() & WS_VISIBLE))
            continue;
        CRect rcChild;
        pChild->GetWindowRect(&rcChild);
        ScreenToClient(&rcChild);
        dc.ExcludeClipRect(rcChild.left, rcChild.top, rcChild.right, rcChild.bottom);
    }
    dc.FillSolidRect(&rc, GetSkinColor(168));
}

BOOL CTreeCtrlBorderDecorator::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased; OnPaint fills it, which avoids a flicker between the two.
    return TRUE;
}

LRESULT CTreeCtrlBorderDecorator::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    SyncScrollBars();
    return 0;
}

void CTreeCtrlBorderDecorator::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    // Sent, not posted, so the tree has already scrolled when the sync below reads its position.
    // The zero lParam makes it look like a message from the tree's own bar.
    if (m_pTree)
        m_pTree->SendMessage(WM_VSCROLL, MAKEWPARAM(nSBCode, nPos), 0);
    SyncScrollBars();
}

void CTreeCtrlBorderDecorator::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    if (m_pTree)
        m_pTree->SendMessage(WM_HSCROLL, MAKEWPARAM(nSBCode, nPos), 0);
    SyncScrollBars();
}
