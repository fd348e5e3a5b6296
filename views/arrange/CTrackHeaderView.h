#pragma once

// CTrackHeaderView: the header pane over the track strips (row 0, column 0) in the main window's arrangement splitter.
// Stand-in: an empty pane until the track header (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CTrackHeaderView : public CEmptyView
{
    DECLARE_DYNCREATE(CTrackHeaderView)
public:
    CTrackHeaderView() = default;
};
