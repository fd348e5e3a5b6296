#pragma once

// CTrackView: the view of the document template and the track strip pane of the arrangement.
// Stand-in: an empty pane until the track strips are built (the arrangement views).
// Ownership: made by its frame through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CBaseStripView.h"

class CTrackView : public CBaseStripView
{
    DECLARE_DYNCREATE(CTrackView)
public:
    CTrackView() = default;
};
