#pragma once

// CArrangeViewBuses: the arrangement's bus lanes (row 2, column 2) in the main window's arrangement splitter.
// Stand-in: an empty pane until the arrangement lanes (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CArrangeViewBuses : public CEmptyView
{
    DECLARE_DYNCREATE(CArrangeViewBuses)
public:
    CArrangeViewBuses() = default;
};
