#pragma once

// CSplitterWndEx: the static splitter of the program's main window and editors. Rows can be
// hidden and shown again by logical number and one column at a time (their panes are parked
// under spare ids), panes can be drawn without borders, dragging a split bar resizes the panes
// on every move, the whole splitter can be locked against resizing, a wheel turn scrolls the
// pane under the pointer (and its row or column with it), the shared scroll bars take the
// sizes the owner asks for, and two hooks let the owner take part in the layout and in
// double clicks on the bars.
// Ownership: as CSplitterWnd; the hooks are borrowed. Threads: [ui].

#include "AfxWin.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

class CSplitterWndEx : public CSplitterWnd
{
    DECLARE_DYNAMIC(CSplitterWndEx)
public:
    // The owner's part in the layout: called after every layout, and asked for the sizes of
    // the shared scroll bars (0: the system's).
    class IRecalcLayoutHook
    {
    public:
        virtual void OnRecalcLayout(CSplitterWndEx* pSplitter) = 0;
        virtual int GetHScrollHeight() { return 0; }
        virtual int GetVScrollWidth() { return 0; }

    protected:
        ~IRecalcLayoutHook() = default;
    };
    // A double click on the splitter, with the hit code of the point.
    class IDoubleClickHook
    {
    public:
        virtual void OnSplitterDoubleClick(int nHitCode) = 0;

    protected:
        ~IDoubleClickHook() = default;
    };

    // The background colour that stands for the system's button face.
    static const COLORREF kFaceColor = 0x010101;

    CSplitterWndEx(IRecalcLayoutHook* pLayoutHook = nullptr, IDoubleClickHook* pDoubleClickHook = nullptr,
                   BOOL bScrollBarMargin = FALSE, BOOL bLocked = FALSE);
    ~CSplitterWndEx() override;

    // Overrides of the framework, in slot order.
    void RecalcLayout() override;
    BOOL DoScroll(CView* pViewFrom, UINT nScrollCode, BOOL bDoScroll = TRUE) override;
    void GetInsideRect(CRect& rect) const override;
    void DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside) override;
    // Added.
    virtual void HideColumn(int col);
    virtual void ShowColumn();
    virtual void HideRow(int nLogicalRow);
    virtual void ShowRow(int nLogicalRow);
    // Every current row becomes a visible logical row with its sizes (before rows are hidden).
    virtual void InitRowMap();
    virtual void DrawRowBars(CDC* pDC, int nLimit);
    virtual void DrawColumnBars(CDC* pDC, int nLimit);
    // A row of no height between others; subclasses draw what they like (nothing here).
    virtual void DrawCollapsedRowBar(CDC* pDC, int row, int col, int x, int y, int cx, int nFlag);
    // Shows or hides the shared scroll bars of columns and rows 1 and up.
    virtual void ShowScrollBars(BOOL bShow);
    int GetVScrollWidth() const override;
    int GetHScrollHeight() const override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The pane holding the focus, matched against the grid by its id.
    CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr) override;
    CWnd* GetActivePaneRowCol(int* pRow, int* pCol) { return GetActivePane(pRow, pCol); }
    // Live resizing draws no tracker.
    void OnInvertTracker(const CRect& rect) override;

    COLORREF GetBkColor() const;
    void SetBkColor(COLORREF cr) { m_crBack = cr; }
    BOOL IsLocked() const { return m_bLocked; }
    void SetLocked(BOOL bLocked) { m_bLocked = bLocked; }
    void SetEtchedEdge(BOOL bEtched) { m_bEtchedEdge = bEtched; }
    void AddBorderlessPane(int col, int row) { m_borderless.insert(std::make_pair(col, row)); }
    BOOL IsBorderlessPane(int col, int row) const { return m_borderless.count(std::make_pair(col, row)) != 0; }
    // The pane of a visible logical row, the parked window of a hidden one, nullptr for a row
    // not in the map.
    CWnd* GetPaneOfLogicalRow(int nLogicalRow, int col);
    // The current index of a logical row (-1 when hidden or unknown).
    int GetRowIndex(int nLogicalRow) const;
    int GetHiddenColumn() const { return m_nHiddenCol; }
    CPoint GetLastTrackedPoint() const { return m_ptLastTrack; }

protected:
    struct CRowRecord
    {
        int nIndex = -1;  // the current row index, -1 while hidden
        BOOL bVisible = TRUE;
        std::vector<int> parked;  // the parked pane ids, one per column
        int nIdealSize = 0;
        int nMinSize = 0;
    };

    // Gives the visible logical rows their indexes and sizes, in logical order.
    void RenumberRows();
    // Moves a pane window to another cell id.
    void RenumberPane(int fromId, int toId);
    void FillBackground(CDC* pDC, const CRect& rc);

    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    DECLARE_MESSAGE_MAP()

    COLORREF m_crBack = kFaceColor;
    BOOL m_bLocked = FALSE;
    IRecalcLayoutHook* m_pLayoutHook = nullptr;
    IDoubleClickHook* m_pDoubleClickHook = nullptr;
    BOOL m_bScrollBarMargin = FALSE;
    BOOL m_bEtchedEdge = TRUE;
    CPoint m_ptLastTrack{-1, -1};
    std::set<std::pair<int, int>> m_borderless;  // (column, row)
    std::map<int, CRowRecord> m_rowMap;          // by logical row, in logical order
    int m_nHiddenCol = -1;
};
