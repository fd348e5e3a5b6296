#pragma once

// CNWView: the base of the splitter and frame panes that host windowless controls (the
// container inspector's edge and logo, the device chain, the groove matrix's views, the
// inspector's tab views). It turns the window's mouse messages into the control protocol
// (capture, focus and hot tracking are CNWMouseHost's; tooltips), answers the site's host
// operations, and paints its controls off screen. It ignores the document's hints unless a derived view handles them.
// Ownership: made by the framework (dynamic creation); destroyed with its window; the site (and
//   with it every control, the tooltip and the mouse tip) goes with the view.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWMouseHost.h"

class CNWView : public CNWMouseHost<CView>
{
    DECLARE_DYNCREATE(CNWView)
public:
    CNWView() = default;
    ~CNWView() override;

    // [ui] The tooltip's text: the control's display text into the tooltip's own 1024-character
    // buffer; FALSE without a tooltip control, else TRUE.
    virtual BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult);
    // [ui] The control's display text into the tooltip's request: TRUE (also for no control),
    // FALSE without a tooltip control.
    BOOL SetControlTipText(CNWControl* pControl, NMHDR* pNMHDR);

    // The site's host operations.
    void LayoutControls() override {}
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    // The view clears the hot control itself on WM_MOUSELEAVE.
    void OnMouseLeave() override {}

    void OnInitialUpdate() override;
    void OnUpdate(CView*, LPARAM, CObject*) override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    // Off screen: the clip box drawn by the site into a memory bitmap, copied in one piece.
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // The press, release and move are CNWMouseHost's. Double click: the control the first
    // click focused gets it, wherever the cursor is now; the capture let go when the view
    // holds it.
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd*, CPoint) {}
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
