#pragma once

// CGrooveViewBuses: the bottom pane of the groove column of the main window's arrangement
// splitter, beside the bus lanes. The matrix has no cells for buses: the pane shows a plain band
// that follows the arrangement's selected bus lane (the colour of the cell grid's current row).
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui] only.

#include "CArrangeFramePane.h"
#include "CNWView.h"

class CGrooveViewBuses : public CNWView, public CArrangeFramePane
{
    DECLARE_DYNCREATE(CGrooveViewBuses)
public:
    CGrooveViewBuses() = default;

    // [ui] Repaints the groove's strip over the pane's height.
    void InvalidateGroove(int nGroove);

    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;
    // The model repaints its grooves here while the pane exists.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    // Not linked to the columns' manager: its scroll messages go to the model.
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()
};
