#pragma once

// CArrangeTimeScaleView: the arrangement's time ruler (row 0, column 2) in the main window's arrangement splitter.
// Stand-in: an empty pane until the time ruler (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CArrangeTimeScaleView : public CEmptyView
{
    DECLARE_DYNCREATE(CArrangeTimeScaleView)
public:
    CArrangeTimeScaleView() = default;
};
