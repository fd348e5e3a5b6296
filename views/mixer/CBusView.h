#pragma once

// CBusView: the bus strips (row 2, column 0) in the main window's arrangement splitter.
// Stand-in: an empty pane until the bus strips (the arrangement views) exist.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CBaseStripView.h"

class CBusView : public CBaseStripView
{
    DECLARE_DYNCREATE(CBusView)
public:
    CBusView() = default;
};
