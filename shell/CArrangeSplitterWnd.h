#pragma once

// CArrangeSplitterWnd: the static 3 x 3 splitter filling the main window's client area. Rows:
// 0 the header row (rulers and column headers), 1 the track row, 2 the bus row; columns: 0 the
// header column (track and bus headers), 1 the groove matrix column, 2 the arrangement column.
// The header and bus rows keep their heights and the track row absorbs every change of the
// window's height; the header row cannot be resized by the user. The groove matrix column and
// the bus row are shown and hidden from the View menu, each returning to the size it had.
// Stand-in: the skinned painting of gaps, bars and borders, the selected-lane band, the
// bus-pane button (the windowless control site) and the tracking limits wait for the
// arrangement views and the skins; the splitter paints as the program's splitter does.
// Ownership: a member of the main frame; the panes delete themselves as views do.
// Threads: [ui].

#include "CMvSplitterWnd.h"

class CArrangeSplitterWnd : public CMvSplitterWnd
{
    DECLARE_DYNAMIC(CArrangeSplitterWnd)
public:
    enum
    {
        kRows = 3,
        kColumns = 3,
        kHeaderRow = 0,
        kTrackRow = 1,
        kBusRow = 2,
        kHeaderColumn = 0,
        kGrooveColumn = 1,
        kArrangeColumn = 2,
        kGap = 8,
        kHeaderHeight = 26,
        kDefaultSize = 216,
        kHeaderColumnWidth = 280,
        kScrollBarSize = 14
    };

    CArrangeSplitterWnd(IRecalcLayoutHook* pLayoutHook = nullptr, IDoubleClickHook* pDoubleClickHook = nullptr);

    // [ui] The splitter as child 0xE900 of pParent with its nine panes and their first sizes;
    // the track view (row 1, column 0) is made with the creation context. FALSE when a window
    // cannot be made.
    BOOL CreateArrangement(CWnd* pParent, CCreateContext* pContext);

    // [ui] Shows the groove matrix column at its saved width (216 when that is below the gap),
    // or hides it saving its width.
    void ShowGrooveMatrix(BOOL bShow);
    // The column is wider than half a gap; remembered as the shown state.
    BOOL CheckGrooveColumnWide();
    int GetGrooveColumnWidth() const;
    // [ui] The column's width as the window layout gives it; shown when above 0.
    void SetGrooveColumnWidth(int nWidth);
    BOOL IsGrooveColumnShown() const { return m_bGrooveShown; }

    // The bus row is higher than half a gap; with bSave its height becomes the saved height.
    BOOL IsBusPaneShown(BOOL bSave);
    // [ui] Shows the bus row at its saved height, or hides it (a saved height below the gap
    // becomes 216).
    void ShowBusPane(BOOL bShow);
    int GetBusRowHeight() const;
    // [ui] The bus row's height as the window layout gives it (its minimum kept).
    void SetBusRowHeight(int nHeight);

    // The row rule: the inside height and the ideal heights of the three rows (an ideal below
    // its row's minimum counted as 0) to the entries of the rows (row 0's entry is its height
    // less the gap: its pane reaches over the gap below it).
    static void LayoutArrangeRows(CRowColInfo* pRows, int nInsideHeight);

    void RecalcLayout() override;
    void GetInsideRect(CRect& rect) const override;
    int HitTest(CPoint pt) const override;
    void TrackRowSize(int y, int row) override;

protected:
    void AdjustPaneRect(int row, int col, CRect& rect) const override;

    BOOL m_bGrooveShown = TRUE;
    int m_nSavedGrooveWidth = 0;
    int m_nSavedBusHeight = kDefaultSize;
};
