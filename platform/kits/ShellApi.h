#pragma once

// ShellExecute: opens a web address or an existing file with the desktop's default handler.
// The handler is xdg-open, started directly with the address (or the file's host path) as its
// one argument, never through a shell; it runs on its own and is reaped when it ends. Tests
// replace the launcher and read what would have been opened.
// Threads: [ui] never blocks (the handler runs on its own).

#include "Win32.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#endif

// Results at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// lpOperation null or "open"; lpParameters must be null or empty. An address with a scheme
// ("https:", "http:", "mailto:") is passed as it is; anything else names a file that must
// exist. A value above 32 when the handler was started.
HINSTANCE ShellExecute(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                       INT nShowCmd);

// The launcher: starts the desktop's handler for one argument; TRUE when it was started.
typedef BOOL (*PFN_SHELL_LAUNCHER)(const char* pszTarget);
// [ui] Replaces the launcher (null: the real one). The previous one is returned.
PFN_SHELL_LAUNCHER SetShellLauncher(PFN_SHELL_LAUNCHER pfnLauncher);
// [any] never blocks. Starts xdg-open with the target as its one argument (posix_spawnp, no
// shell); TRUE when it was started.
BOOL LaunchDefaultHandler(const char* pszTarget);
