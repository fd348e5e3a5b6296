#pragma once

// How readable a text drawn in a window is: the contrast between the text's pixels and the
// background they are drawn on, read from the window's pixels. The background is the colour most
// of the rectangle's pixels have; the text's colour is that of the pixel that stands out from it
// most (the core of a glyph, not its smoothed edge). The contrast is the luminance ratio of the
// two, (L1 + 0.05) / (L2 + 0.05), 1 for no text, 21 for black on white; body text reads well
// from 4.5.

#include "Win32.h"

struct TextContrast
{
    COLORREF crBackground = 0;
    COLORREF crText = 0;
    double dRatio = 1.0;
    int nTextPixels = 0;  // pixels that stand out from the background by a ratio of 2 or more
};

// [ui] The text within rc (client coordinates of hWnd).
TextContrast MeasureTextContrast(HWND hWnd, const RECT& rc);

// [any] The luminance ratio of two colours, 1 to 21.
double ContrastRatio(COLORREF a, COLORREF b);
