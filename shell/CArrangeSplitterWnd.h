#pragma once

// CArrangeSplitterWnd: the static 3 x 3 splitter filling the main window's client area. Rows:
// 0 the header row (rulers and column headers), 1 the track row, 2 the bus row; columns: 0 the
// header column (track and bus headers), 1 the groove matrix column, 2 the arrangement column.
// The header and bus rows keep their heights and the track row absorbs every change of the
// window's height; the header row cannot be resized by the user. The groove matrix column and
// the bus row are shown and hidden from the View menu, each returning to the size it had.
// It hosts one windowless control, the button under the header column that shows and hides
// the bus row, and paints its gaps, bars and borders in the skin: the header strip tiled, the
// active lane's band carried across the column bars, framed arrangement panes. The bar between
// the header and groove columns moves only within 280 pixels of its left limit. The scroll
// bars' zoom drags are passed on to the arrangement's track lanes.
// Ownership: a member of the main frame; the panes delete themselves as views do; owns the
// button, its font, the skins and the tiler.
// Threads: [ui].

#include "CBorderSkin.h"
#include "CMvSplitterWnd.h"
#include "CNWWindowHost.h"
#include "CTiler.h"

#include <memory>

class CNWMultiBtn;

class CArrangeSplitterWnd : public CNWWindowHost<CMvSplitterWnd>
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
        kScrollBarSize = 14,
        kBusButtonId = 0
    };

    CArrangeSplitterWnd(IRecalcLayoutHook* pLayoutHook = nullptr, IDoubleClickHook* pDoubleClickHook = nullptr);
    ~CArrangeSplitterWnd() override;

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
    // The framework's start; the bar then moves within the inside rectangle less twice the
    // grip's width at the left, and the bar right of the header column within 280 pixels.
    void StartTracking(int ht) override;
    const CRect& GetTrackLimit() const { return m_rectLimit; }
    void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;
    void DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside) override;
    // No inverted tracker: the panes follow the bar.
    void OnInvertTracker(const CRect& rect) override;
    // After the base, the header row's vertical scroll bar stays hidden.
    void ShowScrollBars(BOOL bShow) override;

    // The button that shows and hides the bus row (null before the window exists).
    CNWMultiBtn* GetBusButton() const { return m_pBusButton.get(); }

    // The site.
    void LayoutControls() override { RecalcLayout(); }
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;

protected:
    void AdjustPaneRect(int row, int col, CRect& rect) const override;
    // The button's check state and tooltip follow the bus row.
    void UpdateBusButton();
    // The active lane's rows (client coordinates) across the bar rectangle, in skin colour 147.
    void DrawSelectedLaneBand(CDC* pDC, const CRect& bar);
    void PaintSkin(CDC* pDC);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint pt);
    afx_msg void OnMouseMove(UINT nFlags, CPoint pt);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg LRESULT OnZoomModeOn(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZoomModeOff(WPARAM wParam, LPARAM lParam);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    DECLARE_MESSAGE_MAP()

    CBorderSkin m_arrangeSkin;
    CBorderSkin m_busSkin;
    CTiler m_headerTiler;
    std::unique_ptr<CNWMultiBtn> m_pBusButton;
    CFont m_buttonFont;
    int m_nButtonWidth = 0;

    BOOL m_bGrooveShown = TRUE;
    int m_nSavedGrooveWidth = 0;
    int m_nSavedBusHeight = kDefaultSize;
};
