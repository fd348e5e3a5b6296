#pragma once

// The presenter: with a display, each visible top-level window of the calling thread is shown
// in a real (frameless) window that copies the window's surface, and the display's mouse,
// keyboard, focus, move, resize and close events become the layer's input and messages.
// Without a display the layer stays headless. Tests never start it.
// Threads: [ui], on the thread whose windows it shows.

#include "WinTypes.h"

// TRUE when the presenter runs (a display was found and opened); FALSE, headless, otherwise.
BOOL MorvaneStartPresenter();
void MorvaneStopPresenter();
BOOL MorvanePresenterActive();

// What the presenter has done since it started, for tests and benchmarks: its passes over the
// windows, the rectangles of pixels it sent to the display and the pixels in them, and the
// frames it presented.
struct MORVANE_PRESENTER_COUNTS
{
    ULONGLONG ullSyncs;
    ULONGLONG ullUploads;
    ULONGLONG ullPixels;
    ULONGLONG ullPresents;
};
void MorvanePresenterCounts(MORVANE_PRESENTER_COUNTS* pCounts);
