#pragma once

// CGrooveViewBuses: the groove matrix's cells of the bus lanes (row 2, column 1) in the main window's arrangement splitter.
// Stand-in: an empty pane until the groove matrix views exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CGrooveViewBuses : public CEmptyView
{
    DECLARE_DYNCREATE(CGrooveViewBuses)
public:
    CGrooveViewBuses() = default;
};
