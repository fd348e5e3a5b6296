#pragma once

// CGrooveHeaderView: the groove matrix's column headers (row 0, column 1) in the main window's arrangement splitter.
// Stand-in: an empty pane until the groove matrix views exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CGrooveHeaderView : public CEmptyView
{
    DECLARE_DYNCREATE(CGrooveHeaderView)
public:
    CGrooveHeaderView() = default;
};
