#pragma once

// The themes library: there are no visual styles here, so switching them off for a window is a
// no-op that the layer records (tests read it back).
// Threads: [ui]; the record takes a short lock.

#include "WinError.h"
#include "WinTypes.h"

// Always S_OK; the window's two texts are recorded (null as empty).
HRESULT SetWindowTheme(HWND hWnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList);
// The texts recorded for the window by its last SetWindowTheme; FALSE when it had none.
BOOL GetRecordedWindowTheme(HWND hWnd, LPWSTR pszSubAppName, int cchApp, LPWSTR pszSubIdList, int cchList);
