#pragma once

#include "Win32.h"

// Colour arithmetic on COLORREF values (red in the low byte). HLS is on the scale of the
// Windows colour dialog: hue, lightness and saturation 0..240, hue 160 for greys.
// Threads: [any] never blocks.

void RgbToHls(COLORREF rgb, WORD& wHue, WORD& wLightness, WORD& wSaturation);
COLORREF HlsToRgb(WORD wHue, WORD wLightness, WORD wSaturation);

// Lightness L becomes L - truncate(L x factor); hue and saturation stay.
COLORREF DarkenColor(COLORREF rgb, double dFactor);

// Per channel a + MulDiv(b - a, numerator, denominator), clamped to 0..255.
COLORREF BlendColor(COLORREF a, COLORREF b, int nNumerator, int nDenominator);

// How far two colours stand apart for a reader: the ratio of their relative luminances (sRGB),
// (lighter + 0.05) / (darker + 0.05), from 1 (the same) to 21 (black and white).
double LuminanceRatio(COLORREF a, COLORREF b);

// The system's MulDiv: a x b / c with a 64-bit product, rounded half away from zero; -1 for c 0
// or a quotient beyond 32 bits.
int MulDivRound(int a, int b, int c);
