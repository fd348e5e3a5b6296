#pragma once

// CDockBar: one side of a frame where bars dock (AFX_IDW_DOCKBAR_TOP, _LEFT, _RIGHT,
// _BOTTOM), or the inside of a floating frame. It holds its bars in rows: m_arrBars lists the
// bars of each row in order, a null entry ending a row. It takes its place in the frame's
// layout (WM_SIZEPARENT) with the extent CalcFixedLayout gives, and lays its bars out there.
// Ownership: a child of its frame (deleted with its window when the frame made it); borrows
// its bars. Threads: [ui]. No locks.

#include "CControlBar.h"

#include <climits>
#include <vector>

class CDockBar : public CControlBar
{
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL bFloating = FALSE);
    ~CDockBar() override;

    // [ui] The dock bar as child nID of pParentWnd; dwStyle's CBRS_ALIGN_* names its side.
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);

    // [ui] Docks the bar here: into the row under lpRect's centre (screen coordinates), at its
    // place along the row, or into a new row where no row lies; at the end without a rectangle.
    void DockControlBar(CControlBar* pBar, LPCRECT lpRect = nullptr);
    // [ui] Takes the bar out (its empty row goes too). FALSE when it was not here. A floating
    // dock bar left empty closes its frame.
    BOOL RemoveControlBar(CControlBar* pBar);
    int GetDockedCount() const;
    int GetDockedVisibleCount() const;
    // The rows: each the bars in order.
    std::vector<std::vector<CControlBar*>> GetRows() const;

    // The rows laid out along the far edge (bStretch) or not; moves the bars unless asked
    // during a layout query. The size of all the rows.
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

    BOOL m_bFloating;
    std::vector<CControlBar*> m_arrBars;  // rows of bars, each ended by nullptr
    // Set during a layout query (the bars are not moved).
    BOOL m_bLayoutQuery = FALSE;
    // The free rectangle the frame's layout offered last (its client area when empty).
    CRect m_rectLayout;

protected:
    // The index in m_arrBars where a bar whose rectangle (client coordinates) has its centre
    // at ptMid goes.
    int Insert(CControlBar* pBar, const CRect& rect, CPoint ptMid);
    void Compact();

    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
