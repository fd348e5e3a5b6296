/*
 * Builds a solid triangle from one-pixel pen strokes, one row at a time.
 */
#include "DropDownArrow.h"

void DrawDropDownArrow(CDC* pDC, const CRect& rect, int nOffset, int nWidth, COLORREF crColor)
{
    if (pDC == nullptr || nWidth < 0)
        return;
    CPen pen;
    if (!pen.CreatePen(PS_SOLID, 1, crColor))
        return;
    CPen* pOld = pDC->SelectObject(&pen);
    const int c = (rect.left + rect.right) / 2;
    const int nHalf = nWidth / 2;
    for (int i = 0; i <= nHalf; ++i)
    {
        const int y = rect.bottom + nOffset + i;
        pDC->MoveTo(c - nHalf + i, y);
        // LineTo leaves out its end pixel, hence the + 1: width 7 gives rows of 7, 5, 3 and 1.
        pDC->LineTo(c + nHalf + 1 - i, y);
    }
    pDC->SelectObject(pOld);
}
