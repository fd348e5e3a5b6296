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
