#pragma once

// HtmlHelp: shows a help file. There is no compiled-help viewer here: HH_DISPLAY_TOPIC opens an
// existing file with the desktop's default viewer (xdg-open, started directly, never through a
// shell); every other command, and a file that does not exist, fails.
// Threads: [ui] never blocks (the viewer runs on its own).

#include "Win32.h"

#define HH_DISPLAY_TOPIC 0x0000

// The caller's window when the viewer was started; null when the command is not supported, the
// file does not exist or no viewer could be started.
HWND HtmlHelp(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
