/*
 * Checks the user-interface fonts at three levels: the descriptions worked out for a given
 * resolution, the global font objects made from them for the display, and the application object
 * that chooses size, character set and faces. The fonts, their metrics and the halftone palette
 * are program-wide, so each test that reads them makes them first, replacing what an earlier test
 * left. The gradient fills keep a palette handle of their own, which has to follow each new
 * palette.
 */
#include "CBaseApp.h"
#include "GradientFill.h"
#include "UiFonts.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // As a string, the face is compared by its text and not by the address of an array.
    std::u16string Face(const LOGFONT& lf)
    {
        return std::u16string(lf.lfFaceName);
    }

    // The structure starts zeroed, so the checks after a failed GetLogFont still read defined
    // values.
    LOGFONT LogFontOf(CFont& font)
    {
        LOGFONT lf{};
        EXPECT_NE(0, font.GetLogFont(&lf));
        return lf;
    }
}

TEST(UiFonts, SizesFollowTheBaseSizeAndTheDisplay)
{
    // Heights are points * dpi / 72, rounded, and negative because they mean the character height
    // without internal leading. 8 points give 10.67 at 96 dpi and 13.33 at 120, so -11 and -13; 7
    // points give 9.33 and 11.67, so -9 and -12.
    struct
    {
        int dpi;
        LONG normal, small;  // screen-resolution heights
    } cases[] = {
        {96, -11, -9},    // 8 points; small 7 points
        {120, -13, -12},  // the screen fonts grow, the 96-dpi ones do not
    };
    for (const auto& c : cases)
    {
        UIFONTSET set;
        ASSERT_EQ(S_OK, BuildUiFontSet(8, DEFAULT_CHARSET, 600, u"Face", u"Small", c.dpi, &set));
        EXPECT_EQ(c.normal, set.lfNormal.lfHeight) << c.dpi;
        EXPECT_EQ(c.normal, set.lfBold.lfHeight) << c.dpi;
        EXPECT_EQ(c.normal, set.lfItalic.lfHeight) << c.dpi;
        EXPECT_EQ(c.small, set.lfSmall.lfHeight) << c.dpi;
        // These four are expected to be the same in both rounds, whatever resolution is passed in.
        EXPECT_EQ(-11, set.lfNormal96.lfHeight) << c.dpi;
        EXPECT_EQ(-11, set.lfBold96.lfHeight) << c.dpi;
        EXPECT_EQ(-9, set.lfSmall96.lfHeight) << c.dpi;
        EXPECT_EQ(-9, set.lfSmallBold96.lfHeight) << c.dpi;
    }
    EXPECT_EQ(7, UiSmallFontPoints(8));
    EXPECT_EQ(9, UiSmallFontPoints(10));
    EXPECT_EQ(E_POINTER, BuildUiFontSet(8, DEFAULT_CHARSET, 600, u"Face", u"Small", 96, nullptr));
}

TEST(UiFonts, WeightsFacesAndPitchOfEachFont)
{
    UIFONTSET set;
    // The weight 600 differs from FW_BOLD, and the character set 128 from both the default and the
    // ANSI one, so a font that ignored the arguments would show up.
    ASSERT_EQ(S_OK, BuildUiFontSet(10, 128, 600, u"Face", u"Small", 96, &set));
    EXPECT_EQ(FW_NORMAL, set.lfNormal.lfWeight);
    EXPECT_EQ(600, set.lfBold.lfWeight);
    EXPECT_EQ(FW_NORMAL, set.lfItalic.lfWeight);
    EXPECT_EQ(1, set.lfItalic.lfItalic);
    EXPECT_EQ(0, set.lfBold.lfItalic);
    // The small screen font leaves its weight to the font mapper, while its 96-dpi counterpart
    // below asks for FW_NORMAL.
    EXPECT_EQ(FW_DONTCARE, set.lfSmall.lfWeight);
    EXPECT_EQ(0, set.lfSmall.lfItalic);
    EXPECT_EQ(FW_NORMAL, set.lfNormal96.lfWeight);
    EXPECT_EQ(600, set.lfBold96.lfWeight);
    EXPECT_EQ(FW_NORMAL, set.lfSmall96.lfWeight);
    EXPECT_EQ(600, set.lfSmallBold96.lfWeight);
    // The main face goes to the normal, bold, italic and ANSI fonts only. All the 96-dpi fonts
    // take the small face, even the normal and bold ones.
    for (const LOGFONT* plf : {&set.lfNormal, &set.lfBold, &set.lfItalic, &set.lfNormalAnsi})
    {
        EXPECT_EQ(VARIABLE_PITCH | FF_SWISS, plf->lfPitchAndFamily);
        EXPECT_EQ(u"Face", Face(*plf));
    }
    for (const LOGFONT* plf : {&set.lfSmall, &set.lfNormal96, &set.lfBold96, &set.lfSmall96, &set.lfSmallBold96})
    {
        EXPECT_EQ(DEFAULT_PITCH, plf->lfPitchAndFamily);
        EXPECT_EQ(u"Small", Face(*plf));
        EXPECT_EQ(128, plf->lfCharSet);
    }
    EXPECT_EQ(128, set.lfNormal.lfCharSet);
    // The ANSI font keeps its own character set whatever the caller asks for.
    EXPECT_EQ(ANSI_CHARSET, set.lfNormalAnsi.lfCharSet);
}

TEST(UiFonts, CreatedForTheDisplayWithTheirMetrics)
{
    // An information context is enough to read the resolution. The expected heights are worked out
    // from it, so the test does not depend on the display's dpi.
    HDC hdc = CreateIC(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hdc);
    const int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
    DeleteDC(hdc);

    // With null for the faces, the names come from the string table.
    ASSERT_EQ(S_OK, CreateUiFonts(8, DEFAULT_CHARSET, 600, nullptr, nullptr));
    EXPECT_EQ(UiFontHeight(8, dpi), LogFontOf(g_fontNormal).lfHeight);
    EXPECT_EQ(u"Test Face", Face(LogFontOf(g_fontNormal)));  // string 16201
    EXPECT_EQ(u"Test Small Face", Face(LogFontOf(g_fontSmall)));  // string 16202
    EXPECT_EQ(600, LogFontOf(g_fontBold).lfWeight);
    // This one is -9 on every display, being 7 points at a fixed 96 dpi.
    EXPECT_EQ(-9, LogFontOf(g_fontSmallBold96).lfHeight);
    EXPECT_GE(g_nLineHeight, 8);
    EXPECT_GT(g_nAveCharWidth, 0);

    // Made again: replaced, not refused; a tiny bold font still gives a line height of 8.
    ASSERT_EQ(S_OK, CreateUiFonts(1, DEFAULT_CHARSET, 600, u"Tahoma", u"Tahoma"));
    EXPECT_EQ(u"Tahoma", Face(LogFontOf(g_fontNormal)));
    EXPECT_EQ(8, g_nLineHeight);

    // This variant takes no faces, so it falls back on the string table, and it asks for
    // antialiased text.
    ASSERT_EQ(S_OK, CreateUiFontsDefault(8, DEFAULT_CHARSET, 600));
    EXPECT_EQ(ANTIALIASED_QUALITY, LogFontOf(g_fontNormal).lfQuality);
    EXPECT_EQ(ANSI_CHARSET, LogFontOf(g_fontNormalAnsi).lfCharSet);
    EXPECT_EQ(u"Test Face", Face(LogFontOf(g_fontNormalAnsi)));
}

TEST(UiFonts, HalftonePaletteForTheDesktop)
{
    ASSERT_EQ(S_OK, CreateUiPalette());
    ASSERT_NE(nullptr, g_palHalftone.GetSafeHandle());
    EXPECT_GT(g_palHalftone.GetEntryCount(), 16);
    ASSERT_EQ(S_OK, CreateUiPalette());  // a second call replaces the first palette
}

TEST(UiFonts, ApplicationBaseKeepsTheSizeAndFaces)
{
    CBaseApp app(u"UiFontsTest");
    EXPECT_EQ(8, app.m_nBaseFontSize);
    EXPECT_EQ(0, app.NeedsLargerFont());
    // Only the low byte is the character set, so the rest of the DWORD is masked off; 1 is
    // DEFAULT_CHARSET.
    EXPECT_EQ(1u, app.GetFontCharSet() & 0xFF);
    // The null face is replaced by the one from the string table, and the application keeps the
    // resolved name, not the null.
    app.CreateFonts(10, DEFAULT_CHARSET, 600, nullptr, u"Tahoma");
    EXPECT_EQ(10, app.m_nBaseFontSize);
    EXPECT_EQ(CString(u"Test Face"), app.m_strFaceName);
    EXPECT_EQ(CString(u"Tahoma"), app.m_strSmallFaceName);
    EXPECT_EQ(u"Tahoma", Face(LogFontOf(g_fontSmall96)));
    app.CreatePalette();
    EXPECT_NE(nullptr, g_palHalftone.GetSafeHandle());
}

// The application's palette is the one the gradient fills draw with, also after it is made again.
TEST(UiFonts, ApplicationPaletteDrawsTheGradients)
{
    CBaseApp app(u"UiFontsTest");
    app.CreatePalette();
    HPALETTE hPalette = static_cast<HPALETTE>(g_palHalftone.GetSafeHandle());
    ASSERT_NE(nullptr, hPalette);
    EXPECT_EQ(hPalette, GetGradientPalette());
    app.CreatePalette();
    // The global handle is read afresh, since the second call replaced the palette. Gradients
    // still holding the first handle would draw with a palette that is no longer the
    // application's.
    EXPECT_EQ(static_cast<HPALETTE>(g_palHalftone.GetSafeHandle()), GetGradientPalette());

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 10;
    // A negative height makes the bitmap top-down, with row 0 at the top.
    bmi.bmiHeader.biHeight = -2;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    HDC hdc = CreateCompatibleDC(nullptr);
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ hOld = SelectObject(hdc, hBitmap);
    // The fill may select its own palette only for the time it draws; the caller's has to be back
    // in the DC afterwards.
    HGDIOBJ hPaletteBefore = GetCurrentObject(hdc, OBJ_PAL);
    RECT rc{0, 0, 10, 2};
    FillGradientH(hdc, &rc, RGB(0, 0, 0), RGB(100, 50, 200), CLR_INVALID);
    EXPECT_EQ(hPaletteBefore, GetCurrentObject(hdc, OBJ_PAL));
    // Pixel 5 of 10 is halfway, so each channel is half of its end value: 50, 25 and 100.
    EXPECT_EQ(RGB(50, 25, 100), GetPixel(hdc, 5, 1));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in
    // first.
    SelectObject(hdc, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hdc);
    // The gradient palette is program-wide and would otherwise stay set for later tests.
    SetGradientPalette(nullptr);
}

TEST(UiFonts, TheApplicationsFontsFollowTheLanguageHooks)
{
    // An application of a language whose fonts need a point more and another character set.
    class CLargerFontApp : public CBaseApp
    {
    public:
        CLargerFontApp() : CBaseApp(u"UiFontsTest") {}
        int NeedsLargerFont() override { return 1; }
        // The bits above the low byte are there to be dropped: only SHIFTJIS_CHARSET may reach the
        // font.
        DWORD GetFontCharSet() override { return 0x1200 | SHIFTJIS_CHARSET; }
    };
    HDC hdc = CreateIC(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hdc);
    const int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
    DeleteDC(hdc);
    // A setting of 1 is raised to 3 and one of 40 lowered to 36. The language's extra point is
    // added after that limit, so the larger application gets 4 and 37, not 36 again.
    struct
    {
        int nSetting;
        int nPlain;
    } cases[] = {{10, 10}, {1, 3}, {40, 36}};
    for (const auto& c : cases)
    {
        {
            CBaseApp plain(u"UiFontsTest");
            plain.CreateAppFonts(c.nSetting, u"Tahoma");
            EXPECT_EQ(c.nPlain, plain.m_nBaseFontSize) << c.nSetting;
            EXPECT_EQ(UiFontHeight(c.nPlain, dpi), LogFontOf(g_fontNormal).lfHeight) << c.nSetting;
            EXPECT_EQ(DEFAULT_CHARSET, LogFontOf(g_fontNormal).lfCharSet);
        }
        CLargerFontApp larger;   // one application object at a time
        larger.CreateAppFonts(c.nSetting, u"Tahoma");
        EXPECT_EQ(c.nPlain + 1, larger.m_nBaseFontSize) << c.nSetting;
        EXPECT_EQ(UiFontHeight(c.nPlain + 1, dpi), LogFontOf(g_fontNormal).lfHeight) << c.nSetting;
        EXPECT_EQ(SHIFTJIS_CHARSET, LogFontOf(g_fontNormal).lfCharSet);
        EXPECT_EQ(u"Tahoma", Face(LogFontOf(g_fontNormal)));
    }
}
