#pragma once

// How the render pass cuts a device buffer into windows: the next window's length and what
// happens at its start (a wrap to the loop's start, the count-in's end) and its end (the loop's
// end), from the position and the limits alone. A pure function; the pass (CTransport::RenderWindow)
// does what it answers. [any]

#include "Win32.h"

struct WindowSplitInput
{
    LONGLONG llPosition = 0;    // the sample the window starts at
    LONG lRemaining = 0;        // the buffer's frames still to render
    LONG lGraphFrames = 0;      // the graph's buffer: a window's most frames (0: no limit)
    BOOL bPlaying = FALSE;      // the transport plays (else neither loop nor count-in cuts)
    BOOL bCountIn = FALSE;      // a count-in is pending
    LONGLONG llCountInEnd = 0;  // its end, while pending
    LONGLONG llLoopStart = 0;   // the loop in samples (the end the largest value when off)
    LONGLONG llLoopEnd = 0;
};

struct WindowSplit
{
    LONG lFrames = 0;                // the window's frames
    BOOL bCountInEnds = FALSE;       // the count-in ends at the window's start (the pass finds the position)
    BOOL bFromLoop = FALSE;          // the window starts at the loop's start (wrapped)
    BOOL bLoopEndHit = FALSE;        // the window ends at the loop's end
};

WindowSplit SplitWindow(const WindowSplitInput& in);
