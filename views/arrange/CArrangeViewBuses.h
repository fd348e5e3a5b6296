#pragma once

// CArrangeViewBuses: the arrangement's bus lanes (row 2, column 2) in the main window's arrangement splitter.
// Stand-in: an empty pane until the arrangement lanes (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CArrangeViewBase.h"

class CArrangeViewBuses : public CArrangeViewBase
{
    DECLARE_DYNCREATE(CArrangeViewBuses)
public:
    CArrangeViewBuses() = default;

    // [ui] Whether the lanes are set up (they have their managers and model; never, until the
    // lanes exist).
    BOOL IsSetUp() const { return FALSE; }
    // [ui] The screen rows of the selected lane, clipped to the client area; FALSE when there is
    // none (always, until the lanes exist).
    BOOL GetSelectedLaneSpan(int* pTop, int* pBottom) const;
};
