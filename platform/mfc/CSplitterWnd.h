#pragma once

// CSplitterWnd: a static splitter: a grid of panes (rows x columns made once with
// CreateStatic/CreateView) separated by split bars the user drags to resize them, with shared
// scroll bars (one horizontal bar per column, one vertical bar per row) when the splitter has
// WS_HSCROLL / WS_VSCROLL. Panes are children with the ids AFX_IDW_PANE_FIRST + row x 16 +
// column; the shared bars AFX_IDW_HSCROLL_FIRST + column and AFX_IDW_VSCROLL_FIRST + row. A
// pane's scrolling goes to its shared bars (CView::GetScrollBarCtrl), and a shared bar's
// notification goes to every pane of its column or row. Dragging a split bar shows an inverted
// tracker and applies the new size on release; Escape or a lost capture cancels.
// Hit codes: 101..115 the bar below row 0..14, 201..215 the bar right of column 0..14,
// 301..525 the crossing of those two (301 + row x 15 + column).
// Ownership: a child of its frame, usually a member of it; the panes delete themselves as
// views do; owns the shared scroll bars it made (deleted with their windows).
// Threads: [ui]. No locks.

#include "AfxRes.h"
#include "CScrollBar.h"

#include <memory>
#include <vector>

class CView;
struct CCreateContext;

class CSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    enum ESplitType
    {
        splitBox,
        splitBar,
        splitIntersection,
        splitBorder
    };
    enum HitTestValue
    {
        noHit = 0,
        vSplitterBox = 1,
        hSplitterBox = 2,
        bothSplitterBox = 3,
        vSplitterBar1 = 101,
        vSplitterBar15 = 115,
        hSplitterBar1 = 201,
        hSplitterBar15 = 215,
        splitterIntersection1 = 301,
        splitterIntersection225 = 525
    };
    struct CRowColInfo
    {
        int nMinSize = 0;    // below this the row or column is not shown
        int nIdealSize = 0;  // what the user set
        int nCurSize = 0;    // what the layout gave
    };

    CSplitterWnd();
    ~CSplitterWnd() override;

    // [ui] The splitter as child nID of pParentWnd with nRows x nCols panes (at most 16 each);
    // the panes are made afterwards with CreateView. WS_HSCROLL / WS_VSCROLL in dwStyle give
    // the shared scroll bars.
    virtual BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                              UINT nID = AFX_IDW_PANE_FIRST);
    // [ui] The pane (row, col) made from pViewClass with the context; sizeInit is its ideal size.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    // [ui] The pane (row, col) made of a window object the caller made (and set up) but whose
    // window does not exist yet. The splitter takes the object: one that cannot be made a pane
    // is deleted.
    BOOL CreatePane(int row, int col, CWnd* pWnd, SIZE sizeInit, CCreateContext* pContext);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    CWnd* GetPane(int row, int col) const;
    // TRUE when pWnd is a pane of this splitter, with its row and column.
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    // The shared scroll bar of a column (SB_HORZ) or row (SB_VERT), nullptr when there is none.
    CScrollBar* GetSharedScrollBar(int nBar, int row, int col) const;

    // The pane holding the focus (or the frame's active view when that is a pane).
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

    // Lays the panes, split bars and scroll bars out in the client area.
    virtual void RecalcLayout();
    // A view scrolls (nScrollCode: low byte the horizontal code, high byte the vertical one,
    // 0xFF for none), and the other panes of its row and column follow. TRUE when any moved.
    virtual BOOL DoScroll(CView* pViewFrom, UINT nScrollCode, BOOL bDoScroll = TRUE);
    virtual BOOL DoScrollBy(CView* pViewFrom, CSize sizeScroll, BOOL bDoScroll = TRUE);
    // Draws one element: a split bar, a crossing, a pane's border; pDC nullptr: invalidates it.
    virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);
    virtual void OnInvertTracker(const CRect& rect);
    // The control for a shared scroll bar (a plain scroll bar unless overridden).
    virtual BOOL CreateScrollBarCtrl(DWORD dwStyle, UINT nID);
    // The client area less the shared scroll bars and the outer border.
    virtual void GetInsideRect(CRect& rect) const;
    virtual void DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside);
    virtual int GetHScrollHeight() const { return ::GetSystemMetrics(SM_CYHSCROLL); }
    virtual int GetVScrollWidth() const { return ::GetSystemMetrics(SM_CXVSCROLL); }

    // Tracking of a split bar.
    virtual int HitTest(CPoint pt) const;
    virtual void GetHitRect(int ht, CRect& rect);
    virtual void StartTracking(int ht);
    virtual void StopTracking(BOOL bAccept);
    virtual void TrackRowSize(int y, int row);
    virtual void TrackColumnSize(int x, int col);
    BOOL IsTracking() const { return m_bTracking; }

    // The rectangles of the current layout (client coordinates).
    CRect GetPaneRect(int row, int col) const;
    CRect GetRowBarRect(int row) const;     // the bar below the row
    CRect GetColumnBarRect(int col) const;  // the bar right of the column

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // Metrics.
    int m_cxSplitter = 7, m_cySplitter = 7;        // a split bar's thickness
    int m_cxBorderShare = 0, m_cyBorderShare = 0;  // the outer border
    int m_cxSplitterGap = 7, m_cySplitterGap = 7;  // from one pane to the next
    int m_cxBorder = 2, m_cyBorder = 2;            // a pane's border

protected:
    // Lays out a row or column array over nSize pixels: each but the last gets its ideal size
    // (nothing below its minimum), the last the rest.
    static void LayoutRowCol(CRowColInfo* pInfo, int nCount, int nSize, int nGap);
    void LayoutScrollBars(const CRect& inside);
    void SetSplitCursor(int ht);
    CView* PaneView(int row, int col) const;
    // Applies the tracker's place to the row and column sizes.
    void ApplyTracker();
    // Moves the tracker(s) after the pointer (limited to the tracking limits, less the grip
    // offset), redrawing them; the limited point in *pLimited. FALSE when nothing moved.
    BOOL TrackTo(CPoint pt, CPoint* pLimited);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint pt);
    afx_msg void OnCancelMode();
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    DECLARE_MESSAGE_MAP()

    int m_nMaxRows = 0, m_nMaxCols = 0;
    int m_nRows = 0, m_nCols = 0;
    BOOL m_bHasHScroll = FALSE, m_bHasVScroll = FALSE;
    CRowColInfo* m_pRowInfo = nullptr;  // m_nMaxRows + 1 records (one spare)
    CRowColInfo* m_pColInfo = nullptr;  // m_nMaxCols + 1 records
    std::vector<std::unique_ptr<CScrollBar>> m_ownedBars;  // the shared bars made here

    // Tracking.
    BOOL m_bTracking = FALSE;
    BOOL m_bTracking2 = FALSE;  // a crossing: both trackers
    CPoint m_ptTrackOffset;
    const CPoint* m_pTrackPress = nullptr;  // the press starting a drag (client), while it is handled
    CRect m_rectLimit;
    CRect m_rectTracker;
    CRect m_rectTracker2;
    int m_htTrack = noHit;
    BOOL m_bTrackerShown = FALSE;
    HWND m_hWndPrevFocus = nullptr;  // had the keyboard before a drag took it (Esc cancels)
};
