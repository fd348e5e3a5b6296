#pragma once

#include "WinUser.h"

// Gradient fills of the common library: a column-by-column (H) or row-by-row (V) blend of two
// colours, or a solid fill on displays that cannot show a gradient. The palette and the
// on/off switch are process-wide.
// Threads: [ui] never blocks.

// [any] TRUE when the display shows at least 256 colours.
BOOL IsGradientCapableDisplay();
// [ui] The palette the fills select and realise before drawing (null: none, the default).
// Borrowed: the caller keeps it alive while it is set.
void SetGradientPalette(HPALETTE hPalette);
HPALETTE GetGradientPalette();
// [ui] Gradients on (the default) or off (every fill is solid).
void SetGradientsEnabled(BOOL bEnabled);

// [ui] Fills the rectangle from colour a at its left (top) edge towards b: column x (row y)
// gets per channel a + MulDiv(b - a, x - left, width), truncated. Without gradients the
// rectangle is filled with crSolid, or with a when crSolid is CLR_INVALID (-1). The DC's
// background colour and palette are as before.
void FillGradientH(HDC hdc, const RECT* pRect, COLORREF a, COLORREF b, COLORREF crSolid);
void FillGradientV(HDC hdc, const RECT* pRect, COLORREF a, COLORREF b, COLORREF crSolid);
