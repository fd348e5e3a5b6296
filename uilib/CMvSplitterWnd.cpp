// CMvSplitterWnd: the stretch layout, the skinned scroll bars and the flat split bars.

#include "CMvSplitterWnd.h"

#include "COurFlatScrollBar.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMvSplitterWnd, CSplitterWndEx)

CMvSplitterWnd::CMvSplitterWnd(IRecalcLayoutHook* pLayoutHook, IDoubleClickHook* pDoubleClickHook, BOOL bScrollBarMargin,
                               BOOL bLocked)
    : CSplitterWndEx(pLayoutHook, pDoubleClickHook, bScrollBarMargin, bLocked),
      m_crBar{GetSkinColor(152), RGB(0, 0, 0), GetSkinColor(152)},
      m_cyHBar(::GetSystemMetrics(SM_CYVSCROLL)),
      m_cxVBar(::GetSystemMetrics(SM_CXHSCROLL))
{
}

// COurScrollBar is only forward-declared in the header, so the destructor is defined here, where
// unique_ptr can see the full type. A bar whose window is already gone has a null m_hWnd, and just
// its object is deleted.
CMvSplitterWnd::~CMvSplitterWnd()
{
    // The bars go before the splitter's window does.
    for (auto& pBar : m_scrollBars)
        if (pBar->m_hWnd != nullptr)
            pBar->DestroyWindow();
    m_scrollBars.clear();
}

// Only stores the values: CreateScrollBarCtrl reads the colours and arrow ids when it makes a bar,
// so a bar that already exists keeps its look.
void CMvSplitterWnd::SetSkin(COLORREF cr1, COLORREF cr2, COLORREF cr3, UINT nHArrow1, UINT nHArrow2, UINT nVArrow1,
                             UINT nVArrow2, UINT nHBackground, UINT nVBackground)
{
    m_crBar[0] = cr1;
    m_crBar[1] = cr2;
    m_crBar[2] = cr3;
    m_nHArrow1 = nHArrow1;
    m_nHArrow2 = nHArrow2;
    m_nVArrow1 = nVArrow1;
    m_nVArrow2 = nVArrow2;
    m_nHBackground = nHBackground;
    m_nVBackground = nVBackground;
}

COurScrollBar* CMvSplitterWnd::GetPaneScrollBar(int nBar, int nIndex) const
{
    if (m_hWnd == nullptr || nIndex < 0)
        return nullptr;
    UINT nID = nBar == 1 ? AFX_IDW_VSCROLL_FIRST + static_cast<UINT>(nIndex) : AFX_IDW_HSCROLL_FIRST + static_cast<UINT>(nIndex);
    HWND hBar = ::GetDlgItem(m_hWnd, static_cast<int>(nID));
    // FromHandlePermanent makes no temporary object for an unknown window, and the cast turns a
    // bar of another class into nullptr.
    return hBar != nullptr ? dynamic_cast<COurScrollBar*>(CWnd::FromHandlePermanent(hBar)) : nullptr;
}

void CMvSplitterWnd::SetStretchRow(int row)
{
    // Only the upper bound is tested, so -1 gets through and switches stretching off. While
    // m_nRows is 0, row 0 is ignored, so the rows must exist first. The next RecalcLayout applies
    // the choice.
    if (row < m_nRows)
        m_nStretchRow = row;
}

void CMvSplitterWnd::SetStretchColumn(int col)
{
    if (col < m_nCols)
        m_nStretchCol = col;
}

void CMvSplitterWnd::RemoveSplitterGaps()
{
    // Only the measures change here; the panes close up at the next RecalcLayout.
    m_cxSplitter = m_cySplitter = 0;
    m_cxSplitterGap = m_cySplitterGap = 0;
    m_cxBorder = m_cyBorder = 0;
    m_cxBorderShare = m_cyBorderShare = 0;
}

BOOL CMvSplitterWnd::CreateScrollBarCtrl(DWORD dwStyle, UINT nID)
{
    // The size box bit is tested first and wins over SBS_VERT; a style with neither bit makes a
    // horizontal bar.
    int nStyle = (dwStyle & 0x8) != 0 ? COurScrollBar::styleSizeBox
                 : (dwStyle & SBS_VERT) != 0  ? COurScrollBar::styleVert
                                              : COurScrollBar::styleHorz;
    auto pBar = std::make_unique<COurFlatScrollBar>(this, nStyle, nID);
    pBar->m_nThickness = ::GetSystemMetrics(SM_CXHSCROLL) + 2;
    if (nStyle == COurScrollBar::styleSizeBox)
    {
        pBar->m_crThumb = pBar->m_crBackground = pBar->m_crFrame = m_crBar[1];
    }
    else
    {
        pBar->m_crThumb = m_crBar[0];
        pBar->m_crBackground = m_crBar[1];
        pBar->m_crFrame = m_crBar[2];
        if (nStyle == COurScrollBar::styleVert)
            pBar->SetArrowBitmaps(m_nVArrow1, m_nVArrow2);
        else
            pBar->SetArrowBitmaps(m_nHArrow1, m_nHArrow2);
    }
    // Read before the move, which leaves pBar null. The object is kept even when its window was
    // not made; the caller then gets FALSE.
    BOOL bExists = pBar->m_hWnd != nullptr;
    m_scrollBars.push_back(std::move(pBar));
    return bExists;
}

int CMvSplitterWnd::GetHScrollHeight() const
{
    // A height of 0 from SetScrollBarSizes selects the system size less 2: a metric of 17 gives
    // 15.
    return m_cyHBar != 0 ? m_cyHBar : ::GetSystemMetrics(SM_CXHSCROLL) - 2;
}

int CMvSplitterWnd::GetVScrollWidth() const
{
    return m_cxVBar != 0 ? m_cxVBar : ::GetSystemMetrics(SM_CXHSCROLL) - 2;
}

void CMvSplitterWnd::GetInsideRect(CRect& rect) const
{
    CSplitterWndEx::GetInsideRect(rect);
    rect.left += m_margins.left;
    rect.top += m_margins.top;
    rect.right -= m_margins.right;
    rect.bottom -= m_margins.bottom;
}

// Fixed items take their ideal sizes in order, and the stretch item gets the rest. With nSize 500,
// nGap 7, nStretch 1, ideals 100, 80, 150 and small minimums, item 0 and its gap leave 393, item 2
// leaves 243, and item 1 gets 243 - 7 = 236; 100 + 7 + 236 + 7 + 150 is 500 again.
void CMvSplitterWnd::LayoutStretch(CRowColInfo* pInfo, int nCount, int nSize, int nGap, int nStretch, int nBorder)
{
    if (pInfo == nullptr || nCount <= 0)
        return;
    // The stretch row or column may have been closed since it was set; the last item then takes
    // the rest.
    if (nStretch >= nCount)
        nStretch = -1;
    // Margins wider than the window make the size negative, which counts as no space.
    int nSpace = std::max(nSize, 0);
    for (int i = 0; i < nCount; ++i)
    {
        // The 0 is written to nIdealSize itself, so an item dragged below its minimum stays closed
        // in later layouts until it is given a new ideal size.
        if (pInfo[i].nIdealSize < pInfo[i].nMinSize)
            pInfo[i].nIdealSize = 0;
        pInfo[i].nCurSize = pInfo[i].nIdealSize;
    }
    int nPrevious = -1;
    for (int i = 0; i < nCount; ++i)
    {
        if (i == nStretch)
            continue;
        CRowColInfo& item = pInfo[i];
        if (nSpace == 0)
        {
            item.nCurSize = 0;
        }
        else if (nSpace < item.nMinSize && nPrevious >= 0)
        {
            // Too little room for the item's minimum: it closes and the one before takes the
            // space. With nSize 100, nGap 7, nBorder 2 and ideals 80 and 50 (minimum 20), 13
            // pixels remain for item 1, so item 0 becomes 80 + 13 + 2 = 95.
            item.nCurSize = 0;
            pInfo[nPrevious].nCurSize += nSpace + nBorder;
            nSpace = 0;
        }
        else if (item.nCurSize > nSpace)
        {
            item.nCurSize = nSpace;
            nSpace = 0;
        }
        else
        {
            nSpace -= item.nCurSize;
        }
        if (i < nCount - 1)
        {
            if (nSpace > nGap)
            {
                nSpace -= nGap;
            }
            else
            {
                // No room beyond the gap: the item takes the rest, then gives up all of the gap
                // but nBorder. An ideal of 95 in nSize 100 (nGap 7, nBorder 2) becomes 95 + 5 - 5
                // = 95, and the fixed items after it get 0.
                item.nCurSize += nSpace;
                if (item.nCurSize > nGap - nBorder)
                    item.nCurSize -= nGap - nBorder;
                nSpace = 0;
            }
        }
        nPrevious = i;
    }
    if (nStretch >= 0)
    {
        // The stretch item keeps its own split gap out of what is left.
        if (nStretch < nCount - 1)
            nSpace = std::max(nSpace - nGap, 0);
        if (nSpace > 0)
            pInfo[nStretch].nCurSize = nSpace;
    }
    else
    {
        // Ideals of 100 and 150 in nSize 500 with nGap 7 leave 243, so the last item ends at 393.
        pInfo[nCount - 1].nCurSize += nSpace;
    }
}

namespace
{
// Adds a move of the window to the batch when its rectangle changed. Placing shows nothing: a
// window its owner hid stays hidden.
HDWP DeferIfMoved(HDWP hDWP, HWND hParent, HWND hWnd, const CRect& rc)
{
    // Child windows are placed in the parent's client coordinates, so the screen rectangle is
    // mapped there before the comparison.
    CRect now;
    ::GetWindowRect(hWnd, &now);
    ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&now), 2);
    if (now == rc)
        return hDWP;
    // The batch may move in memory as it grows, so the caller must go on with the handle returned
    // here.
    return ::DeferWindowPos(hDWP, hWnd, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// A shared scroll bar of a column or row that is gone is hidden (and remembered); one the layout
// hid comes back with its column or row.
void ShowBarWithItsPane(HWND hBar, int nIndex, int nCount, DWORD& dwHidden)
{
    // Shifting a 32-bit value by 32 or more is undefined, so such indexes get no bit.
    const DWORD dwBit = nIndex < 32 ? 1u << nIndex : 0;
    if (nIndex >= nCount)
    {
        // A bar that is already hidden is not recorded, so the layout does not show it later.
        if (::IsWindowVisible(hBar))
        {
            ::ShowWindow(hBar, SW_HIDE);
            dwHidden |= dwBit;
        }
    }
    else if ((dwHidden & dwBit) != 0)
    {
        dwHidden &= ~dwBit;
        ::ShowWindow(hBar, SW_SHOWNA);
    }
}

// A bar squeezed below 2 pixels loses its border.
void SetBarBorder(HWND hBar, const CRect& rc)
{
    LONG_PTR style = ::GetWindowLongPtr(hBar, GWL_STYLE);
    LONG_PTR wanted = rc.Width() < 2 || rc.Height() < 2 ? style & ~static_cast<LONG_PTR>(WS_BORDER) : style | WS_BORDER;
    if (wanted != style)
        ::SetWindowLongPtr(hBar, GWL_STYLE, wanted);
}
}  // namespace

void CMvSplitterWnd::RecalcLayout()
{
    if (m_hWnd == nullptr || m_pRowInfo == nullptr || m_pColInfo == nullptr)
        return;
    CRect inside;
    GetInsideRect(inside);
    const int nBorder = 2 * ::GetSystemMetrics(SM_CXBORDER);
    LayoutStretch(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap, m_nStretchCol, nBorder);
    LayoutStretch(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap, m_nStretchRow, nBorder);
    // Comes last, because the windows are placed after the sizes just worked out.
    PlaceWindows(inside);
}

void CMvSplitterWnd::PlaceWindows(const CRect& inside)
{
    CRect client;
    GetClientRect(&client);
    const int cyH = GetHScrollHeight(), cxV = GetVScrollWidth();
    HDWP hDWP = ::BeginDeferWindowPos(m_nRows * m_nCols + m_nMaxRows + m_nMaxCols + 1);

    if (HWND hBox = ::GetDlgItem(m_hWnd, AFX_IDW_SIZE_BOX); hBox != nullptr)
    {
        CWnd* pParent = GetParent();
        BOOL bSizingParent = pParent != nullptr && (pParent->GetStyle() & WS_THICKFRAME) != 0;
        ::EnableWindow(hBox, bSizingParent);
        // The box fills the corner where the two kinds of bars meet, so it is placed only when
        // both are present.
        if (m_bHasHScroll && m_bHasVScroll)
            hDWP = DeferIfMoved(hDWP, m_hWnd, hBox, CRect(client.right - cxV, client.bottom - cyH, client.right, client.bottom));
        else
            ::ShowWindow(hBox, SW_HIDE);
    }
    if (m_bHasHScroll)
        for (int col = 0; col < m_nMaxCols; ++col)
        {
            HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + col);
            if (hBar == nullptr)
                continue;
            // Done before the range check, so that the bar of a closed column is still hidden
            // although it is no longer placed.
            ShowBarWithItsPane(hBar, col, m_nCols, m_dwHBarsHidden);
            if (col >= m_nCols)
                continue;
            CRect pane = GetPaneRect(0, col);
            // While more columns can be added, the first bar starts at the panes' edge and leaves
            // the strip to its left free; otherwise it starts at the client edge.
            int left = col == 0 ? (m_nCols < m_nMaxCols ? inside.left - m_cxBorder : client.left) : pane.left - m_cxBorder;
            int right = col == m_nCols - 1 ? inside.right + m_cxBorder : pane.right + m_cxBorder;
            CRect rc(left, client.bottom - cyH, std::max(right, left), client.bottom);
            // The style changes before the move, so that the resize works out the client area with
            // the new border.
            SetBarBorder(hBar, rc);
            hDWP = DeferIfMoved(hDWP, m_hWnd, hBar, rc);
        }
    if (m_bHasVScroll)
        for (int row = 0; row < m_nMaxRows; ++row)
        {
            HWND hBar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + row);
            if (hBar == nullptr)
                continue;
            ShowBarWithItsPane(hBar, row, m_nRows, m_dwVBarsHidden);
            if (row >= m_nRows)
                continue;
            CRect pane = GetPaneRect(row, 0);
            // The bar gets the same adjustment as its pane below, so the two stay aligned when a
            // subclass moves the pane.
            AdjustPaneRect(row, 0, pane);
            int top = row == 0 ? (m_nRows < m_nMaxRows ? inside.top - m_cyBorder : client.top) : pane.top - m_cyBorder;
            int bottom = row == m_nRows - 1 ? inside.bottom + m_cyBorder : pane.bottom + m_cyBorder;
            CRect rc(client.right - cxV, top, client.right, std::max(bottom, top));
            SetBarBorder(hBar, rc);
            hDWP = DeferIfMoved(hDWP, m_hWnd, hBar, rc);
        }
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col)
        {
            HWND hPane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
            if (hPane == nullptr)
                continue;
            CRect rc = GetPaneRect(row, col);
            AdjustPaneRect(row, col, rc);
            if (!m_bLayoutFlag)
            {
                CWnd* pPane = CWnd::FromHandlePermanent(hPane);
                BOOL bSplitter = pPane != nullptr && dynamic_cast<CSplitterWnd*>(pPane) != nullptr;
                // Both sides move out: with m_cxBorder 2 such a pane becomes 4 pixels wider.
                if (bSplitter || (::GetWindowLongPtr(hPane, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0)
                    rc.InflateRect(m_cxBorder, m_cyBorder);
            }
            hDWP = DeferIfMoved(hDWP, m_hWnd, hPane, rc);
        }
    // Every pane is placed before any paints: a pane whose WM_SIZE redraws the panes linked to
    // its scroll manager would paint those not placed yet at their old size, and each again once
    // placed. The placed panes are left invalid and paint once, at the next paint.
    SendMessage(WM_SETREDRAW, FALSE);
    ::EndDeferWindowPos(hDWP);
    SendMessage(WM_SETREDRAW, TRUE);

    // The split bars in their new places at once; the splitter's own picture around the panes
    // and scroll bars (what a subclass paints over the bars: frames, gaps, strips) is painted
    // whole at the next paint, or the bars drawn here over it and the pieces the moved windows
    // uncovered stay as they were.
    CClientDC dc(this);
    DrawAllSplitBars(&dc, inside.right, inside.bottom);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    // Called last, so the hook finds the windows already placed.
    if (m_pLayoutHook != nullptr)
        m_pLayoutHook->OnRecalcLayout(this);
}

void CMvSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    // With no DC the area is only marked, to be drawn at the next paint.
    if (pDC == nullptr)
    {
        InvalidateRect(&rect, FALSE);
        return;
    }
    COLORREF cr = m_crBack == kFaceColor ? GetSkinColor(146) : m_crBack;
    CRect rc(rect);
    // Draws a one-pixel ring and shrinks r, so a second call draws the next ring inside it: 7 by
    // 17 becomes 5 by 15, then 3 by 13.
    auto frame = [&](CRect& r) {
        pDC->FillSolidRect(r.left, r.top, r.Width(), 1, cr);
        pDC->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, cr);
        pDC->FillSolidRect(r.left, r.top, 1, r.Height(), cr);
        pDC->FillSolidRect(r.right - 1, r.top, 1, r.Height(), cr);
        r.DeflateRect(1, 1);
    };
    switch (nType)
    {
    case splitBox:
        frame(rc);
        frame(rc);
        pDC->FillSolidRect(&rc, cr);
        break;
    case splitBar:
        frame(rc);
        pDC->FillSolidRect(&rc, cr);
        break;
    case splitIntersection:
        pDC->FillSolidRect(&rc, cr);
        break;
    case splitBorder:
        // Two rings and no fill, so the area inside the border is left untouched.
        frame(rc);
        frame(rc);
        break;
    }
}
