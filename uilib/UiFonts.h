#pragma once

// The global UI fonts, their metrics and the halftone palette: one set created once at
// start-up (the application base calls CreateUiFonts and CreateUiPalette), used by every
// custom-drawn window.
// Ownership: the font and palette objects are globals, constructed empty and deleted at exit.
// Threads: [ui] creation; the objects are read from the UI thread only.

#include "Win32.h"
#include "CGdiObject.h"

extern CFont g_fontNormal;       // base size, screen resolution, normal face
extern CFont g_fontBold;         // the same, bold weight
extern CFont g_fontItalic;       // the same, italic
extern CFont g_fontSmall;        // small size (9/10 of the base), screen resolution, small face
extern CFont g_fontNormal96;     // base size at 96 dpi, small face
extern CFont g_fontBold96;       // the same, bold weight
extern CFont g_fontSmall96;      // small size at 96 dpi, small face
extern CFont g_fontSmallBold96;  // the same, bold weight
extern CFont g_fontNormalAnsi;   // base size, screen resolution, normal face, ANSI character set
extern int g_nLineHeight;        // text height plus external leading of g_fontBold, at least 8
extern int g_nAveCharWidth;      // average character width of g_fontBold
extern CPalette g_palHalftone;

// The strings of the resource module that name the normal and the small UI face.
constexpr UINT kIdsNormalFace = 16201;
constexpr UINT kIdsSmallFace = 16202;

// The descriptions of the UI fonts for a base size, before any is created.
struct UIFONTSET
{
    LOGFONT lfNormal;
    LOGFONT lfBold;
    LOGFONT lfItalic;
    LOGFONT lfSmall;
    LOGFONT lfNormal96;
    LOGFONT lfBold96;
    LOGFONT lfSmall96;
    LOGFONT lfSmallBold96;
    LOGFONT lfNormalAnsi;
};

// [any] Height of a font of nPoints points at nDpi dots per inch: -MulDiv(nPoints, nDpi, 72).
int UiFontHeight(int nPoints, int nDpi);
// [any] The small size of a base size: MulDiv(nPoints, 9, 10).
int UiSmallFontPoints(int nPoints);

// [any] Fills *pSet with the fonts of base size nPoints on a display of nDpiY dots per inch
// (the 96-dpi fonts ignore it). Null faces are taken as empty. E_POINTER for a null pSet.
HRESULT BuildUiFontSet(int nPoints, BYTE nCharSet, int nBoldWeight, LPCWSTR pszFace, LPCWSTR pszSmallFace, int nDpiY,
                       UIFONTSET* pSet);

// [ui] Creates g_fontNormal, g_fontBold, g_fontItalic, g_fontSmall and the four 96-dpi fonts
// for the display and sets g_nLineHeight and g_nAveCharWidth from g_fontBold. A null face is
// string 16201 (normal) or 16202 (small) of the resource module. Fonts made before are
// replaced. E_FAIL when the display or a font could not be had (the others are still made).
HRESULT CreateUiFonts(int nPoints, BYTE nCharSet, int nBoldWeight, LPCWSTR pszFace, LPCWSTR pszSmallFace);

// [ui] The second form: faces from strings 16201 and 16202, antialiased; creates g_fontNormal,
// g_fontNormalAnsi, g_fontBold, g_fontItalic, g_fontSmall and the two metrics.
HRESULT CreateUiFontsDefault(int nPoints, BYTE nCharSet, int nBoldWeight);

// [ui] Creates g_palHalftone for the desktop's device context (replacing one made before).
HRESULT CreateUiPalette();
