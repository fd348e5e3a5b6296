#pragma once

// The window class of the main window: "Morvane Version 2 MainFrame", followed by string 16850
// ("-ReWired") when the program runs as a ReWire panel. The single-instance check asks for it
// before the main window exists, so it is fixed by the first call: an instance put into ReWire
// panel mode later (by the command-line switch alone) keeps the plain name.
// Threads: [ui].

#include "Win32.h"
#include "CString.h"

// [ui] never blocks after the first call. The name, computed once from the application's
// ReWire panel flag at that moment.
LPCWSTR GetMainWindowClassName();

// [ui] String 16850 ("-ReWired") while the program runs as a ReWire panel, else empty; the
// main window's title carries it too.
CString ReWiredSuffix();

// Tests: the next call computes the name again.
void ForgetMainWindowClassName();
