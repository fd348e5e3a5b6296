/*
 * Computes the size of a dock bar and, in the same pass, places its bars. CalcFixedLayout walks
 * the rows, keeps a running offset along each one and stacks them across, then applies the moves
 * as one batch. During a layout query it measures without moving anything.
 */
#include "CDockBarEx.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDockBarEx, CDockBar)

BEGIN_MESSAGE_MAP(CDockBarEx, CDockBar)
    ON_WM_NCPAINT()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

void CDockBarEx::OnNcPaint() {}

// The proposed rectangle is left untouched, so the client area covers the whole window.
void CDockBarEx::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

CSize CDockBarEx::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CRect layout = m_rectLayout;
    if (layout.IsRectEmpty() && GetParent() != nullptr)
        GetParent()->GetClientRect(&layout);
    const int nFar = bHorz ? layout.Width() : layout.Height();
    const int nBorder = bHorz ? m_cxLeftBorder : m_cyTopBorder;
    // A null handle means measuring only. DeferWindowPos also returns null on failure, after which
    // the remaining bars are measured but not moved.
    HDWP hDWP = m_bLayoutQuery ? nullptr : ::BeginDeferWindowPos(static_cast<int>(m_arrBars.size()));
    int nAcross = 0, nMaxAlong = 0;
    for (const auto& row : GetRows())
    {
        // Starting at minus the border lets the first bar cover the edge of the dock bar.
        int nAlong = -nBorder, nThick = 0;
        for (CControlBar* pBar : row)
        {
            if (!pBar->IsVisible())
                continue;
            CSize size;
            if (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC)
                size = pBar->CalcDynamicLayout(-1, m_bFloating ? (LM_HORZ | LM_MRUWIDTH)
                                                               : (bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK));
            else
                size = pBar->CalcFixedLayout(FALSE, bHorz);
            // A bar the user put further along keeps its place.
            CRect rcWindow;
            pBar->GetWindowRect(&rcWindow);
            ScreenToClient(&rcWindow);
            // With the running offset at 100, a bar now at 140 stays there, while one at 80 is
            // pushed to 100 so that it does not overlap its neighbour.
            const int nOwn = bHorz ? rcWindow.left : rcWindow.top;
            if (pBar->m_hWnd != nullptr && nOwn > nAlong)
                nAlong = nOwn;
            CRect rc = bHorz ? CRect(CPoint(nAlong, nAcross), size) : CRect(CPoint(nAcross, nAlong), size);
            if (hDWP != nullptr && rc != rcWindow)
            {
                hDWP = ::DeferWindowPos(hDWP, pBar->m_hWnd, nullptr, rc.left, rc.top, rc.Width(), rc.Height(),
                                        SWP_NOZORDER | SWP_NOACTIVATE);
                if (!m_bFloating && pBar->m_pDockContext != nullptr)
                {
                    pBar->m_pDockContext->m_uMRUDockID = static_cast<UINT>(GetDlgCtrlID());
                    pBar->m_pDockContext->m_rectMRUDockPos = rc;
                }
            }
            nAlong += bHorz ? size.cx : size.cy;
            nThick = std::max(nThick, static_cast<int>(bHorz ? size.cy : size.cx));
        }
        nMaxAlong = std::max(nMaxAlong, nAlong);
        // A row without visible bars has no thickness and adds no border either.
        nAcross += nThick + (nThick > 0 ? (bHorz ? m_cyBottomBorder : m_cxRightBorder) : 0);
    }
    if (hDWP != nullptr)
        ::EndDeferWindowPos(hDWP);
    const int nLength = bStretch ? std::max(nFar, nMaxAlong) : nMaxAlong;
    CRect inside(0, 0, 0, 0);
    // Insetting an empty rectangle gives negative extents: borders of 2 on both sides make the
    // width -4, so the subtraction below adds 4. A dock bar with no thickness gets no borders and
    // stays collapsed.
    CalcInsideRect(inside, bHorz);
    CSize size = bHorz ? CSize(nLength, nAcross) : CSize(nAcross, nLength);
    if (nAcross > 0)
    {
        size.cx -= inside.Width();
        size.cy -= inside.Height();
    }
    return size;
}
