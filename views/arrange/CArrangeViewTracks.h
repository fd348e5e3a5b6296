#pragma once

// CArrangeViewTracks: the arrangement's track lanes (row 1, column 2) in the main window's arrangement splitter.
// Stand-in: an empty pane until the arrangement lanes (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CArrangeViewBase.h"

class CArrangeViewTracks : public CArrangeViewBase
{
    DECLARE_DYNCREATE(CArrangeViewTracks)
public:
    CArrangeViewTracks() = default;

    // [ui] The screen rows of the active track's lane, clipped to the client area; FALSE when
    // there is none (always, until the lanes exist).
    BOOL GetActiveTrackScreenSpan(int* pTop, int* pBottom) const;
};
