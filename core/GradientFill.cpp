/*
 * Paints a gradient as a run of one-pixel solid strips, each with its own blended colour. Both
 * public fills end in one shared routine that differs only in the axis it walks. The palette and
 * the switch are read on every fill, so a change affects the next fill and repaints nothing.
 */
#include "GradientFill.h"

#include "CommonHelpers.h"
#include "DrawHelpers.h"

namespace
{
HPALETTE s_hGradientPalette = nullptr;
BOOL s_bGradientsEnabled = TRUE;

// The byte channels widen to int before subtracting, so falling channels work: 200 to 100 over 4
// strips gives 200, 175, 150, 125. The end colour itself is not reached.
COLORREF BlendTrunc(COLORREF a, COLORREF b, int nPos, int nExtent)
{
    const int r = GetRValue(a) + MulDivTrunc(GetRValue(b) - GetRValue(a), nPos, nExtent);
    const int g = GetGValue(a) + MulDivTrunc(GetGValue(b) - GetGValue(a), nPos, nExtent);
    const int bl = GetBValue(a) + MulDivTrunc(GetBValue(b) - GetBValue(a), nPos, nExtent);
    return RGB(r, g, bl);
}

void FillSolid(HDC hdc, const RECT& rc, COLORREF cr)
{
    HBRUSH hBrush = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hBrush);
    // Each strip makes its own brush, so without this a wide fill would leak hundreds of GDI
    // handles.
    DeleteObject(hBrush);
}

void FillGradient(HDC hdc, const RECT* pRect, COLORREF a, COLORREF b, COLORREF crSolid, bool bHorizontal)
{
    // Leaving on an empty or inverted rectangle also keeps the extent at 1 or more, so the blend
    // never divides by zero.
    if (!hdc || !pRect || pRect->right <= pRect->left || pRect->bottom <= pRect->top)
        return;
    const COLORREF crOldBk = GetBkColor(hdc);
    if (s_bGradientsEnabled && IsGradientCapableDisplay())
    {
        HPALETTE hOldPalette = nullptr;
        if (s_hGradientPalette)
        {
            hOldPalette = SelectPalette(hdc, s_hGradientPalette, FALSE);
            RealizePalette(hdc);
        }
        const int nStart = bHorizontal ? pRect->left : pRect->top;
        const int nEnd = bHorizontal ? pRect->right : pRect->bottom;
        const int nExtent = nEnd - nStart;
        for (int n = nStart; n < nEnd; ++n)
        {
            COLORREF cr = BlendTrunc(a, b, n - nStart, nExtent);
            // The high byte 2 makes this a PALETTERGB value, which GDI matches against the palette
            // selected above.
            if (s_hGradientPalette)
                cr |= 0x02000000;
            RECT rc = bHorizontal ? RECT{n, pRect->top, n + 1, pRect->bottom} : RECT{pRect->left, n, pRect->right, n + 1};
            FillSolid(hdc, rc, cr);
        }
        if (s_hGradientPalette)
            SelectPalette(hdc, hOldPalette, FALSE);
    }
    else
    {
        FillSolid(hdc, *pRect, crSolid == CLR_INVALID ? a : crSolid);
    }
    SetBkColor(hdc, crOldBk);
}
}  // namespace

BOOL IsGradientCapableDisplay()
{
    return GetDisplayColorCount() >= 256;
}

void SetGradientPalette(HPALETTE hPalette)
{
    s_hGradientPalette = hPalette;
}

HPALETTE GetGradientPalette()
{
    return s_hGradientPalette;
}

void SetGradientsEnabled(BOOL bEnabled)
{
    s_bGradientsEnabled = bEnabled ? TRUE : FALSE;
}

void FillGradientH(HDC hdc, const RECT* pRect, COLORREF a, COLORREF b, COLORREF crSolid)
{
    FillGradient(hdc, pRect, a, b, crSolid, true);
}

void FillGradientV(HDC hdc, const RECT* pRect, COLORREF a, COLORREF b, COLORREF crSolid)
{
    FillGradient(hdc, pRect, a, b, crSolid, false);
}
