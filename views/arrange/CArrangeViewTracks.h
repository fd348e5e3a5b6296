#pragma once

// CArrangeViewTracks: the arrangement's track lanes (row 1, column 2) in the main window's arrangement splitter.
// Stand-in: an empty pane until the arrangement lanes (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CArrangeViewTracks : public CEmptyView
{
    DECLARE_DYNCREATE(CArrangeViewTracks)
public:
    CArrangeViewTracks() = default;
};
