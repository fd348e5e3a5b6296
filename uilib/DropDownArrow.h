#pragma once

// DrawDropDownArrow: the small downward triangle drawn under drop-down buttons and, in the
// device chain, as the flow arrow under its "Add" bars.
// Threads: [ui].

#include "AfxWin.h"

// [ui] A downward triangle below the rectangle's bottom (plus nOffset), nWidth wide at its top
// row, centred on the rectangle.
void DrawDropDownArrow(CDC* pDC, const CRect& rect, int nOffset, int nWidth, COLORREF crColor);
