#pragma once

// CDockBarEx: the main frame's dock bar. It lays its bars out row by row where the user put
// them (a gap the user made along a row stays), never pushes a bar back from the far edge and
// never wraps one onto a new row, and has no non-client area. A docked bar that moves records
// its place as its most recent docked place.
// Ownership: a child of its frame, made by the frame before EnableDocking. Threads: [ui].

#include "AfxWin.h"

class CDockBarEx : public CDockBar
{
    DECLARE_DYNAMIC(CDockBarEx)
public:
    explicit CDockBarEx(BOOL bFloating = FALSE) : CDockBar(bFloating) {}

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

protected:
    afx_msg void OnNcPaint();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()
};
