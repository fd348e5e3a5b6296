#pragma once

// CGrooveViewTracks: the groove matrix's cells of the track lanes (row 1, column 1) in the main window's arrangement splitter.
// Stand-in: an empty pane until the groove matrix views exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CGrooveViewTracks : public CEmptyView
{
    DECLARE_DYNCREATE(CGrooveViewTracks)
public:
    CGrooveViewTracks() = default;

    // [ui] The wheel at a screen point: 0 when the point is outside the client area, else 1
    // (nothing scrolls until the cells exist).
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);
};
