/*
 * Decides where a dragged control bar will dock and puts it there. CanDock tests the drag
 * rectangles against the dock bars and has ComputeSlot write the landing place, in screen
 * coordinates, to m_rectDockHorz or m_rectDockVert. GetDockedDragRect returns that rectangle and
 * EndDrag docks into it, so CanDock must have run for the current position first. ToggleDocking
 * works apart from the drag and floats a docked bar at its remembered place.
 */
#include "CDockContextEx.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
constexpr int kOverlap = 20;    // how far a drag rectangle must reach into a dock bar
constexpr int kViewMargin = 30;  // what a first docked bar leaves of the frame's view

bool HorzF(DWORD dw)
{
    return CDockContext::IsHorzStyle(dw) != FALSE;
}

CRect VirtualScreen()
{
    // The origin can be negative, as when a monitor stands left of the primary one.
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN), y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    return CRect(x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// Across and along a dock bar: across is y for top and bottom dock bars, x for left and right.
struct Axis
{
    bool bHorz;
    LONG Lo(const CRect& r) const { return bHorz ? r.top : r.left; }
    LONG Hi(const CRect& r) const { return bHorz ? r.bottom : r.right; }
    LONG Centre(const CRect& r) const { return (Lo(r) + Hi(r)) / 2; }
    void SetAcross(CRect& r, LONG lo, LONG hi) const
    {
        (bHorz ? r.top : r.left) = lo;
        (bHorz ? r.bottom : r.right) = hi;
    }
    void SetAlong(CRect& r, const CRect& from) const
    {
        (bHorz ? r.left : r.top) = bHorz ? from.left : from.top;
        (bHorz ? r.right : r.bottom) = bHorz ? from.right : from.bottom;
    }
};
}  // namespace

DWORD CDockContextEx::DockStyleOf(const CRect& rect, DWORD dwStyle, CDockBar** ppDockBar)
{
    return m_pDockSite->CanDock(rect, dwStyle, ppDockBar);
}

// Tries the bar's present orientation first, or the other one when m_bFlip is set. If that finds
// nothing and no flip is asked for, each permitted orientation is tried with both drag shapes.
// Returns the dock style found, or 0 to float.
DWORD CDockContextEx::CanDock()
{
    if (m_pDockSite == nullptr)
        return 0;
    BOOL bPreferHorz = HorzF(m_dwStyle);
    if (m_bFlip)
        bPreferHorz = !bPreferHorz;
    CRect shrunkHorz = m_rectDragHorz, shrunkVert = m_rectDragVert;
    // Deflating takes 20 from every side, so a 200 by 60 drag rectangle is tested as 160 by 20 and
    // a slight touch does not dock.
    shrunkHorz.DeflateRect(kOverlap, kOverlap);
    shrunkVert.DeflateRect(kOverlap, kOverlap);
    AdjustRectangle(shrunkHorz, m_ptLast);
    AdjustRectangle(shrunkVert, m_ptLast);
    const DWORD dwHorzStyles = m_dwDockStyle & CBRS_ORIENT_HORZ, dwVertStyles = m_dwDockStyle & CBRS_ORIENT_VERT;

    CDockBar* pDockBar = nullptr;
    DWORD dwResult = 0;
    if (bPreferHorz && dwHorzStyles != 0)
        dwResult = DockStyleOf(shrunkHorz, dwHorzStyles, &pDockBar);
    else if (dwVertStyles != 0)
        dwResult = DockStyleOf(shrunkVert, dwVertStyles, &pDockBar);
    if (dwResult == 0 && !m_bFlip)
    {
        // Both orientations must agree on the dock bar.
        if (dwHorzStyles != 0)
        {
            CDockBar* pOther = nullptr;
            DWORD dwH = DockStyleOf(shrunkHorz, dwHorzStyles, &pDockBar);
            DWORD dwV = DockStyleOf(shrunkVert, dwHorzStyles, &pOther);
            // Two zeros agree as well; the result then stays 0 and the vertical styles are tried
            // next.
            dwResult = dwH == dwV ? dwH : 0;
        }
        if (dwResult == 0 && dwVertStyles != 0)
        {
            CDockBar* pOther = nullptr;
            DWORD dwV = DockStyleOf(shrunkVert, dwVertStyles, &pDockBar);
            DWORD dwH = DockStyleOf(shrunkHorz, dwVertStyles, &pOther);
            dwResult = dwH == dwV ? dwV : 0;
        }
    }
    if (dwResult != 0 && pDockBar != nullptr)
        ComputeSlot(pDockBar, dwResult);
    return dwResult;
}

// Picks one of three places: the existing row under the drag's centre, a new row on the inner
// side, or the dock bar's own strip when no other bar is visible in it.
void CDockContextEx::ComputeSlot(CDockBar* pDockBar, DWORD dwDockBarStyle)
{
    const Axis ax{HorzF(dwDockBarStyle)};
    CRect& slot = ax.bHorz ? m_rectDockHorz : m_rectDockVert;
    const CRect drag = ax.bHorz ? m_rectDragHorz : m_rectDragVert;
    slot = drag;
    CRect rcDockBar;
    pDockBar->GetWindowRect(&rcDockBar);

    // The rows: each visible docked bar's extent across that lies in none met before opens one.
    std::vector<CRect> rows;
    bool bOthers = false;
    for (CControlBar* pBar : pDockBar->m_arrBars)
    {
        if (pBar == nullptr || !pBar->IsVisible())
            continue;
        // The dragged bar still contributes a row, but does not count as company when it is alone.
        if (pBar != m_pBar)
            bOthers = true;
        CRect rc;
        pBar->GetWindowRect(&rc);
        bool bInside = false;
        // After a row from 0 to 26, a bar from 2 to 24 lies inside it and adds nothing, while one
        // from 26 to 52 opens a second row.
        for (const CRect& row : rows)
            if (ax.Lo(rc) >= ax.Lo(row) && ax.Hi(rc) <= ax.Hi(row))
                bInside = true;
        if (!bInside)
            rows.push_back(rc);
    }
    const LONG nDrop = ax.Centre(drag);
    const CRect* pRow = nullptr;
    for (const CRect& row : rows)
        if (nDrop >= ax.Lo(row) && nDrop < ax.Hi(row))
            pRow = &row;
    const LONG nThick = ax.Hi(drag) - ax.Lo(drag);
    if (pRow != nullptr)
    {
        // The slot takes the row's thickness but keeps the drag's position along it.
        ax.SetAcross(slot, ax.Lo(*pRow), ax.Hi(*pRow));
    }
    else if (bOthers)
    {
        // A new row on the inner side, across the dock bar's whole length.
        ax.SetAlong(slot, rcDockBar);
        LONG nFirst = std::numeric_limits<LONG>::max(), nLast = std::numeric_limits<LONG>::min();
        for (const CRect& row : rows)
        {
            nFirst = std::min(nFirst, ax.Lo(row));
            nLast = std::max(nLast, ax.Hi(row));
        }
        // Rows grow towards the view: with a thickness of 30, a top dock bar whose rows end at 152
        // gets 152 to 182, and a bottom one whose rows start at 700 gets 670 to 700.
        const bool bInnerIsHigh = (dwDockBarStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT)) != 0;
        const LONG nLo = bInnerIsHigh ? nLast : nFirst - nThick;
        ax.SetAcross(slot, nLo, nLo + nThick);
    }
    else
    {
        // An empty dock bar can have no thickness at all, in which case the slot takes that of the
        // drag rectangle.
        const LONG nOwn = ax.Hi(rcDockBar) - ax.Lo(rcDockBar);
        ax.SetAcross(slot, ax.Lo(rcDockBar), ax.Lo(rcDockBar) + (nOwn == 0 ? nThick : nOwn));
    }
    // A bar that will be alone gets the whole length, even if it was dropped on its own row.
    if (!bOthers)
        ax.SetAlong(slot, rcDockBar);
    // Never below the main window's client area.
    if (CWnd* pMain = AfxGetMainWnd(); pMain != nullptr && pMain->GetSafeHwnd() != nullptr)
    {
        CRect rcClient;
        pMain->GetClientRect(&rcClient);
        pMain->ClientToScreen(&rcClient);
        // Moves the slot up without shrinking it: a bottom of 820 against a client bottom of 800
        // shifts it by 20.
        if (slot.bottom > rcClient.bottom)
            slot.OffsetRect(0, rcClient.bottom - slot.bottom);
    }
}

CRect CDockContextEx::GetDockedDragRect(DWORD dwOverDockStyle) const
{
    return HorzF(dwOverDockStyle) ? m_rectDockHorz : m_rectDockVert;
}

// Ends the tracking loop, then floats the bar if no dock style was found, or else docks it in the
// slot from ComputeSlot.
void CDockContextEx::EndDrag()
{
    CancelLoop();
    if (m_dwOverDockStyle == 0)
    {
        FloatAtDragFrame(m_dwDockStyle & CBRS_SIZE_DYNAMIC);
        return;
    }
    CDockBar* pDockBar = nullptr;
    const BOOL bHorzDock = HorzF(m_dwOverDockStyle);
    CRect slot = bHorzDock ? m_rectDockHorz : m_rectDockVert;
    // The dock bar the slot lies in.
    for (UINT nID : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT})
        if (auto* p = dynamic_cast<CDockBar*>(m_pDockSite->GetControlBar(nID)); p != nullptr && (p->m_dwStyle & m_dwOverDockStyle))
            pDockBar = p;
    // Falls back on the lookup by style when none of the four standard dock bars matched.
    if (pDockBar == nullptr)
        pDockBar = GetDockBar(m_dwOverDockStyle);
    if (pDockBar == nullptr)
        return;
    if (CWnd* pPane = m_pDockSite->GetDlgItem(AFX_IDW_PANE_FIRST);
        pPane != nullptr && bHorzDock && pDockBar->GetDockedVisibleCount() == 0)
    {
        CRect rcPane;
        pPane->GetClientRect(&rcPane);
        // Keeps the first bar in an empty top or bottom dock bar from swallowing the view: with a
        // pane 400 high, a slot of 500 is cut to 370, or to kMinDockedHeight if that is larger.
        if (slot.Height() > rcPane.Height())
            slot.bottom = slot.top + std::max(kMinDockedHeight, static_cast<int>(rcPane.Height()) - kViewMargin);
    }
    // LM_LENGTHY marks the length as a height and LM_COMMIT makes the bar keep it, so this has to
    // precede docking, which asks the bar for its size.
    if (bHorzDock && (m_pBar->m_dwStyle & CBRS_SIZE_DYNAMIC))
        m_pBar->CalcDynamicLayout(slot.Height(), LM_HORZ | LM_HORZDOCK | LM_LENGTHY | LM_COMMIT);
    const UINT nDockID = static_cast<UINT>(pDockBar->GetDlgCtrlID());
    // The ids of the four frame dock bars are consecutive, so this range test leaves out a
    // floating one.
    if (nDockID >= AFX_IDW_DOCKBAR_TOP && nDockID <= AFX_IDW_DOCKBAR_BOTTOM)
    {
        m_uMRUDockID = nDockID;
        m_rectMRUDockPos = slot;
        // The remembered place is relative to the dock bar, while DockControlBar below takes the
        // slot in screen coordinates.
        pDockBar->ScreenToClient(&m_rectMRUDockPos);
    }
    m_pDockSite->DockControlBar(m_pBar, pDockBar, &slot);
    m_pDockSite->RecalcLayout();
}

// Handles only a docked bar that has floated before; docking a floating bar and the first float go
// to the base class.
void CDockContextEx::ToggleDocking()
{
    if (m_pBar == nullptr || m_pBar->m_pDockSite == nullptr)
        return;
    if (m_pBar->IsFloating() || !m_bHaveMRUFloat)
    {
        CDockContext::ToggleDocking();
        return;
    }
    m_pDockSite = m_pBar->m_pDockSite;
    // The docked place is recorded before floating, so that a later toggle can return the bar to
    // it.
    if (CDockBar* pDockBar = m_pBar->m_pDockBar)
    {
        m_uMRUDockID = static_cast<UINT>(pDockBar->GetDlgCtrlID());
        m_pBar->GetWindowRect(&m_rectMRUDockPos);
        pDockBar->ScreenToClient(&m_rectMRUDockPos);
    }
    CPoint pt = m_ptMRUFloatPos;
    if (!VirtualScreen().PtInRect(pt))
    {
        // The monitor it floated on is gone: float where it was docked.
        CRect rc = m_rectMRUDockPos;
        if (CDockBar* pDockBar = dynamic_cast<CDockBar*>(m_pDockSite->GetControlBar(m_uMRUDockID)))
            pDockBar->ClientToScreen(&rc);
        pt = rc.TopLeft();
    }
    m_pDockSite->FloatControlBar(m_pBar, pt, m_dwMRUFloatStyle);
}
