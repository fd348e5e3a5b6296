#pragma once

// The presenter: with a display, each visible top-level window of the calling thread is shown
// in a real (frameless) window that copies the window's surface, and the display's mouse,
// keyboard, focus, move, resize and close events become the layer's input and messages.
// Without a display the layer stays headless. Tests never start it.
// An idle message loop of that thread waits on the display's connection, its queue's wakes and
// its next timer together, so that a program standing still takes no time; SIGTERM and SIGINT
// wake it too and ask the program's windows to close.
// Threads: [ui], on the thread whose windows it shows.

#include "WinTypes.h"

// TRUE when the presenter runs (a display was found and opened); FALSE, headless, otherwise.
BOOL MorvaneStartPresenter();
void MorvaneStopPresenter();
BOOL MorvanePresenterActive();

// What the presenter has done since it started, for tests and benchmarks: its passes over the
// windows, the rectangles of pixels it sent to the display and the pixels in them, the
// frames it presented, its pumps of the display's events and its reads of the display's
// pointer (each a round trip to the display).
struct MORVANE_PRESENTER_COUNTS
{
    ULONGLONG ullSyncs;
    ULONGLONG ullUploads;
    ULONGLONG ullPixels;
    ULONGLONG ullPresents;
    ULONGLONG ullPumps;
    ULONGLONG ullPointerReads;
};
void MorvanePresenterCounts(MORVANE_PRESENTER_COUNTS* pCounts);
