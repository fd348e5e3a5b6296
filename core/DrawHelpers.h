#pragma once

#include "WinUser.h"

// Small drawing routines of the common library: etched borders, the bitmap buttons of the
// owner-drawn controls, bitmaps whose greys follow the system colours, the transparent blit,
// and the colour depth of the display.
// Threads: [ui] never blocks (GetDisplayColorCount asks the display once, then answers the
// cached count on any thread).

// [any] 2 to the power (planes x bits per pixel) of the display (the shift capped at 31),
// asked once and then cached.
DWORD GetDisplayColorCount();

// [ui] Shadow-colour lines along the top and left, highlight-colour lines along the bottom and
// right (one-pixel pens of COLOR_BTNSHADOW and COLOR_BTNHIGHLIGHT); Out the reverse. Both leave
// the black stock pen selected.
void DrawEtchedBorderIn(HDC hdc, const RECT* pRect);
void DrawEtchedBorderOut(HDC hdc, const RECT* pRect);

// [ui] The 16-colour bitmap resource with black, 0x808080, 0xC0C0C0 and white in its colour
// table replaced by the four system colours given, drawn into a new bitmap compatible with
// the screen. Null when the resource is missing, is not a bitmap of at most 256 colours, or
// is shorter than its header says.
HBITMAP LoadSysColorBitmap(HMODULE hModule, LPCWSTR pszName, int nBlackIndex, int nDarkGreyIndex, int nLightGreyIndex,
                           int nWhiteIndex);

// Owner-draw actions and states the button drawing reads (the values of WM_DRAWITEM).
enum : UINT
{
    kOdaDrawEntire = 0x1,
    kOdaSelect = 0x2,
    kOdaFocus = 0x4,
    kOdsSelected = 0x1
};
// Bitmap alignment of DrawBitmapButton.
enum : int
{
    kBitmapButtonLeft = 0,    // x = 1
    kBitmapButtonCentre = 1,  // centred
    kBitmapButtonRight = 2    // 1 pixel from the right edge
};

// [ui] Draws an owner-drawn bitmap button into rcItem of hdc: nothing for a focus-only change;
// else the button face, the bitmap (greys mapped to the button colours, scaled down to fit,
// aligned by nAlign, centred vertically, one pixel right and down while pressed), then a
// sunken edge while pressed or a soft raised edge. nAction and nState are the item record's
// action and state.
void DrawBitmapButtonItem(HMODULE hModule, LPCWSTR pszBitmap, HDC hdc, const RECT& rcItem, UINT nAction, UINT nState,
                          int nAlign);

#ifdef ODA_FOCUS
// [ui] The same from the owner-draw item record of WM_DRAWITEM.
inline void DrawBitmapButton(HMODULE hModule, LPCWSTR pszBitmap, const DRAWITEMSTRUCT* pItem, int nAlign)
{
    if (pItem)
        DrawBitmapButtonItem(hModule, pszBitmap, pItem->hDC, pItem->rcItem, pItem->itemAction, pItem->itemState, nAlign);
}
#endif

// [ui] TransparentBlt (this platform has no system without it, so the StretchBlt copy of
// older systems is never taken).
BOOL TransparentBltCompat(HDC hdcDest, int xDest, int yDest, int cxDest, int cyDest, HDC hdcSrc, int xSrc, int ySrc,
                          int cxSrc, int cySrc, UINT crTransparent);
