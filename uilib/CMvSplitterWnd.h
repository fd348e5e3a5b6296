#pragma once

// CMvSplitterWnd: the program's splitter window: skinned flat scroll bars, extra margins around
// the panes, a stretch row and a stretch column that take the space left over, splitter bars
// in one flat colour, and the owner's hook called after every layout. The arrangement, pattern
// editor and inspector splitters are built on it.
// Ownership: as CSplitterWndEx; owns the scroll bars it made (deleted with it), borrows the hook.
// Threads: [ui].

#include "CSplitterWndEx.h"

#include <memory>
#include <vector>

class COurScrollBar;

class CMvSplitterWnd : public CSplitterWndEx
{
    DECLARE_DYNAMIC(CMvSplitterWnd)
public:
    CMvSplitterWnd(IRecalcLayoutHook* pLayoutHook = nullptr, IDoubleClickHook* pDoubleClickHook = nullptr,
                   BOOL bScrollBarMargin = FALSE, BOOL bLocked = FALSE);
    ~CMvSplitterWnd() override;

    // The colours of the flat scroll bars it makes (thumb, background, frame) and their bitmap
    // ids (0: none): arrows of horizontal and vertical bars and their backgrounds (kept; the
    // flat bar paints its background in its colour and has no picture for it yet).
    void SetSkin(COLORREF cr1, COLORREF cr2, COLORREF cr3, UINT nHArrow1, UINT nHArrow2, UINT nVArrow1, UINT nVArrow2,
                 UINT nHBackground, UINT nVBackground);
    // The shared bar of a pane: for nBar 1 (vertical) the bar of row nIndex, otherwise the bar
    // of column nIndex; nullptr when there is none.
    COurScrollBar* GetPaneScrollBar(int nBar, int nIndex) const;
    // The row or column that takes the space left over (-1: none); an index not below the
    // current count is ignored.
    void SetStretchRow(int row);
    void SetStretchColumn(int col);
    int GetStretchRow() const { return m_nStretchRow; }
    int GetStretchColumn() const { return m_nStretchCol; }
    // Extra margins of the inside rectangle (left, top, right, bottom).
    void SetMargins(const CRect& rect) { m_margins = rect; }
    // No split bars, gaps or borders: neighbouring panes touch.
    void RemoveSplitterGaps();
    // Panes with a client edge and nested splitters are no longer widened by the border size.
    void SetLayoutFlag() { m_bLayoutFlag = TRUE; }
    void SetScrollBarSizes(int cyHBar, int cxVBar)
    {
        m_cyHBar = cyHBar;
        m_cxVBar = cxVBar;
    }

    // Overrides of the framework.
    BOOL CreateScrollBarCtrl(DWORD dwStyle, UINT nID) override;
    void RecalcLayout() override;
    void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;
    void GetInsideRect(CRect& rect) const override;
    int GetVScrollWidth() const override;
    int GetHScrollHeight() const override;

    // The row/column rule: n items over nSize pixels with split gap nGap, item nStretch (or -1)
    // taking what is left; nBorder is what a squeezed item keeps of the gap.
    static void LayoutStretch(CRowColInfo* pInfo, int nCount, int nSize, int nGap, int nStretch, int nBorder);

protected:
    // Places the size box, the shared scroll bars and the panes after the rows' and columns'
    // current sizes, redraws the bars and calls the layout hook.
    void PlaceWindows(const CRect& inside);
    // A pane's (and, for column 0, its row's vertical scroll bar's) rectangle as placed; the
    // default leaves it.
    virtual void AdjustPaneRect(int row, int col, CRect& rect) const
    {
        (void)row;
        (void)col;
        (void)rect;
    }


    COLORREF m_crBar[3];
    UINT m_nHArrow1 = 0, m_nHArrow2 = 0, m_nHBackground = 0;
    UINT m_nVArrow1 = 0, m_nVArrow2 = 0, m_nVBackground = 0;
    std::vector<std::unique_ptr<COurScrollBar>> m_scrollBars;
    int m_cyHBar;
    int m_cxVBar;
    CRect m_margins{0, 0, 0, 0};
    int m_nStretchRow = -1;
    int m_nStretchCol = -1;
    BOOL m_bLayoutFlag = FALSE;
    // The shared scroll bars the layout hid because their column or row was gone (bit n: column
    // or row n); the layout shows only these again, when their column or row comes back.
    DWORD m_dwHBarsHidden = 0;
    DWORD m_dwVBarsHidden = 0;
};
