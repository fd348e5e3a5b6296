#pragma once

#include "CString.h"
#include "WinUser.h"

// The path compaction that needs a device context: a path shortened with "..." so that its text
// fits a width in pixels of the DC's current font. The window layer has no PathCompactPath, so
// the compaction is done here, measured with GetTextExtentPoint32.
// Threads: [ui] never blocks.

// [ui] Fits the path (in place, in a buffer of MAX_PATH characters) into cxWidth pixels: a path
// that fits is left alone; else the folder part is cut from its end and "..." put before the
// file name ("C:\Program...\file.txt"); when even "...\file.txt" is too wide, the file name is
// cut and ended with "...". TRUE when the result fits.
BOOL CompactPathToWidth(HDC hdc, LPWSTR pszPath, UINT cxWidth);

// [ui] The same on a CString, as the shell-path wrappers do: a missing string or one of
// MAX_PATH (260) characters or more is refused with FALSE and left unchanged.
BOOL PathCompactPathCStr(HDC hdc, CString* pPath, UINT cxWidth);
