/*
 * Builds the descriptions of the shared UI fonts for a point size and a resolution, then creates
 * the global font objects from them and measures the bold one for line height and character width.
 * BuildUiFontSet touches no global, so both creating functions call it first and then hand the
 * descriptions to Create one by one. TakeMetrics has to come after g_fontBold is made.
 * CreateUiPalette doesn't depend on the fonts, but its palette handle may be shared with the
 * gradient fills.
 */
#include "UiFonts.h"

#include "ColorUtils.h"
#include "GradientFill.h"
#include "ResStrings.h"
#include "WinUser.h"

#include <algorithm>

CFont g_fontNormal;
CFont g_fontBold;
CFont g_fontItalic;
CFont g_fontSmall;
CFont g_fontNormal96;
CFont g_fontBold96;
CFont g_fontSmall96;
CFont g_fontSmallBold96;
CFont g_fontNormalAnsi;
int g_nLineHeight = 8;
int g_nAveCharWidth = 0;
CPalette g_palHalftone;

namespace
{
    const BYTE kSwissVariable = VARIABLE_PITCH | FF_SWISS;  // 0x22

    // Copies at most LF_FACESIZE - 1 characters into a zeroed array, so the name stays terminated
    // and nothing of a former face is left behind it.
    void SetFace(LOGFONT& lf, LPCWSTR pszFace)
    {
        std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
        for (int i = 0; pszFace && pszFace[i] && i < LF_FACESIZE - 1; ++i)
            lf.lfFaceName[i] = pszFace[i];
    }

    bool Create(CFont& font, const LOGFONT& lf)
    {
        // An object that still holds a handle can't take a new one, so the former font goes first;
        // if creation then fails, the object stays empty.
        font.DeleteObject();
        return font.CreateFontIndirect(&lf) != FALSE;
    }

    // Falls back to 96 without a context, so the fonts can still be described and created.
    int DisplayDpi(HDC hdc)
    {
        int dpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 0;
        return dpi > 0 ? dpi : 96;
    }

    // g_nLineHeight and g_nAveCharWidth from g_fontBold on the information context.
    bool TakeMetrics(HDC hdc)
    {
        if (!hdc || !g_fontBold.GetSafeHandle())
            return false;
        HGDIOBJ hOld = SelectObject(hdc, g_fontBold.GetSafeHandle());
        TEXTMETRIC tm{};
        BOOL bOk = GetTextMetrics(hdc, &tm);
        // The font has to leave the context before the caller deletes the context and before a
        // later creation deletes the font.
        SelectObject(hdc, hOld);
        if (!bOk)
            return false;
        g_nLineHeight = std::max(8, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
        g_nAveCharWidth = tm.tmAveCharWidth;
        return true;
    }
}

// The negative sign makes GDI match the character height rather than the cell height: 9 points at
// 96 dpi give -12, at 120 dpi -15.
int UiFontHeight(int nPoints, int nDpi)
{
    return -MulDivRound(nPoints, nDpi, 72);
}

int UiSmallFontPoints(int nPoints)
{
    return MulDivRound(nPoints, 9, 10);
}

HRESULT BuildUiFontSet(int nPoints, BYTE nCharSet, int nBoldWeight, LPCWSTR pszFace, LPCWSTR pszSmallFace, int nDpiY,
                       UIFONTSET* pSet)
{
    if (!pSet)
        return E_POINTER;
    *pSet = UIFONTSET{};
    const int smallPoints = UiSmallFontPoints(nPoints);

    LOGFONT lf{};
    lf.lfHeight = UiFontHeight(nPoints, nDpiY);
    lf.lfCharSet = nCharSet;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = kSwissVariable;
    SetFace(lf, pszFace);
    pSet->lfNormal = lf;
    lf.lfWeight = nBoldWeight;
    pSet->lfBold = lf;
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 1;
    pSet->lfItalic = lf;

    // Taken from the stored normal description, because lf itself is already bold-reset and italic
    // here.
    LOGFONT ansi = pSet->lfNormal;
    ansi.lfCharSet = ANSI_CHARSET;
    pSet->lfNormalAnsi = ansi;

    lf.lfHeight = UiFontHeight(smallPoints, nDpiY);
    lf.lfWeight = FW_DONTCARE;
    lf.lfItalic = 0;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    SetFace(lf, pszSmallFace);
    pSet->lfSmall = lf;
    // The 96-dpi fonts keep the small face set before them.
    lf.lfHeight = UiFontHeight(nPoints, 96);
    lf.lfWeight = FW_NORMAL;
    pSet->lfNormal96 = lf;
    lf.lfWeight = nBoldWeight;
    pSet->lfBold96 = lf;
    lf.lfHeight = UiFontHeight(smallPoints, 96);
    lf.lfWeight = FW_NORMAL;
    pSet->lfSmall96 = lf;
    lf.lfWeight = nBoldWeight;
    pSet->lfSmallBold96 = lf;
    return S_OK;
}

HRESULT CreateUiFonts(int nPoints, BYTE nCharSet, int nBoldWeight, LPCWSTR pszFace, LPCWSTR pszSmallFace)
{
    HDC hdc = CreateIC(u"DISPLAY", nullptr, nullptr, nullptr);
    CString strFace = pszFace ? CString(pszFace) : CString(LoadResString(kIdsNormalFace));
    CString strSmallFace = pszSmallFace ? CString(pszSmallFace) : CString(LoadResString(kIdsSmallFace));
    UIFONTSET set;
    BuildUiFontSet(nPoints, nCharSet, nBoldWeight, strFace, strSmallFace, DisplayDpi(hdc), &set);
    // The &= operator doesn't short-circuit, so each Create still runs after an earlier failure.
    bool bOk = hdc != nullptr;
    bOk &= Create(g_fontNormal, set.lfNormal);
    bOk &= Create(g_fontBold, set.lfBold);
    bOk &= Create(g_fontItalic, set.lfItalic);
    bOk &= Create(g_fontSmall, set.lfSmall);
    bOk &= Create(g_fontNormal96, set.lfNormal96);
    bOk &= Create(g_fontBold96, set.lfBold96);
    bOk &= Create(g_fontSmall96, set.lfSmall96);
    bOk &= Create(g_fontSmallBold96, set.lfSmallBold96);
    bOk &= TakeMetrics(hdc);
    if (hdc)
        DeleteDC(hdc);
    return bOk ? S_OK : E_FAIL;
}

HRESULT CreateUiFontsDefault(int nPoints, BYTE nCharSet, int nBoldWeight)
{
    HDC hdc = CreateIC(u"DISPLAY", nullptr, nullptr, nullptr);
    CString strFace(LoadResString(kIdsNormalFace));
    CString strSmallFace(LoadResString(kIdsSmallFace));
    UIFONTSET set;
    BuildUiFontSet(nPoints, nCharSet, nBoldWeight, strFace, strSmallFace, DisplayDpi(hdc), &set);
    // Quality is changed in the descriptions before any font is created from them; the 96-dpi ones
    // are not created here and stay as built.
    for (LOGFONT* plf : {&set.lfNormal, &set.lfNormalAnsi, &set.lfBold, &set.lfItalic, &set.lfSmall})
        plf->lfQuality = ANTIALIASED_QUALITY;
    bool bOk = hdc != nullptr;
    bOk &= Create(g_fontNormal, set.lfNormal);
    bOk &= Create(g_fontNormalAnsi, set.lfNormalAnsi);
    bOk &= Create(g_fontBold, set.lfBold);
    bOk &= Create(g_fontItalic, set.lfItalic);
    bOk &= Create(g_fontSmall, set.lfSmall);
    bOk &= TakeMetrics(hdc);
    if (hdc)
        DeleteDC(hdc);
    return bOk ? S_OK : E_FAIL;
}

HRESULT CreateUiPalette()
{
    HWND hDesktop = GetDesktopWindow();
    HDC hdc = GetDC(hDesktop);
    if (!hdc)
        return E_FAIL;
    // The new palette is made before the old one is touched, so a failure leaves g_palHalftone as
    // it was.
    HPALETTE hPalette = CreateHalftonePalette(hdc);
    ReleaseDC(hDesktop, hdc);
    if (!hPalette)
        return E_FAIL;
    // The gradient fills never keep a palette that is gone.
    if (GetGradientPalette() != nullptr && GetGradientPalette() == static_cast<HPALETTE>(g_palHalftone.GetSafeHandle()))
        SetGradientPalette(hPalette);
    g_palHalftone.DeleteObject();
    g_palHalftone.Attach(hPalette);
    return S_OK;
}
