#pragma once

// IZoomTime: what a scroll bar in zoom mode tells the window it zooms (sent with
// "OurScrollBar_ZoomModeOn"): the position the zoom is anchored at and whether the bar is the
// time axis (a horizontal bar).
// Threads: [ui].

#include "WinTypes.h"

class IZoomTime
{
public:
    virtual int GetZoomTime() = 0;
    virtual BOOL IsTimeAxis() = 0;

protected:
    ~IZoomTime() = default;
};
