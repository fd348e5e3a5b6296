// Texts measured and drawn again come from the thread's laid-out texts: whatever was drawn
// before on the thread (another font, a font deleted and another made, another text, width,
// mnemonic or alignment), a text draws and measures exactly as it does when laid out anew, and
// the thread keeps a bounded number of them.

#include "WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CTextCase
{
    const char* name;
    LONG lHeight;
    LONG lWeight;
    BYTE bUnderline;
    BYTE bQuality;
    std::u16string text;
    RECT rc;
    UINT uFormat;
};

struct CDrawn
{
    std::vector<uint32_t> pixels;
    SIZE extent{};
    RECT calc{};
};

// Draws one case on a fresh white 160 x 40 canvas with a font made for it (and deleted after),
// measuring the text as well.
CDrawn Draw(const CTextCase& c)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 160;
    bmi.bmiHeader.biHeight = -40;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    HDC hdc = CreateCompatibleDC(nullptr);
    uint32_t* pBits = nullptr;
    HBITMAP hbm = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&pBits), nullptr, 0);
    HGDIOBJ hOldBitmap = SelectObject(hdc, hbm);
    RECT all{0, 0, 160, 40};
    FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    LOGFONT lf{};
    lf.lfHeight = c.lHeight;
    lf.lfWeight = c.lWeight;
    lf.lfUnderline = c.bUnderline;
    lf.lfQuality = c.bQuality;
    const std::u16string face = u"MS Sans Serif";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT hFont = CreateFontIndirect(&lf);
    HGDIOBJ hOldFont = SelectObject(hdc, hFont);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(20, 40, 200));
    CDrawn out;
    RECT rc = c.rc;
    DrawText(hdc, c.text.c_str(), -1, &rc, c.uFormat);
    out.calc = c.rc;
    DrawText(hdc, c.text.c_str(), -1, &out.calc, c.uFormat | DT_CALCRECT);
    GetTextExtentPoint32(hdc, c.text.c_str(), static_cast<int>(c.text.size()), &out.extent);
    out.pixels.assign(pBits, pBits + 160 * 40);
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);
    SelectObject(hdc, hOldBitmap);
    DeleteObject(hbm);
    DeleteDC(hdc);
    return out;
}

// The case laid out anew: the thread's kept layouts let go first.
CDrawn DrawAnew(const CTextCase& c)
{
    HeadlessForgetTextLayouts();
    EXPECT_EQ(0, HeadlessTextLayoutCount());
    return Draw(c);
}

void ExpectSame(const CDrawn& expected, const CDrawn& actual, const char* name)
{
    EXPECT_EQ(expected.extent.cx, actual.extent.cx) << name;
    EXPECT_EQ(expected.extent.cy, actual.extent.cy) << name;
    EXPECT_EQ(expected.calc.right, actual.calc.right) << name;
    EXPECT_EQ(expected.calc.bottom, actual.calc.bottom) << name;
    EXPECT_TRUE(expected.pixels == actual.pixels) << name;
}

TEST(TextLayoutCache, EachTextDrawsAsWhenLaidOutAnewWhateverWasDrawnBefore)
{
    const RECT wide{4, 4, 156, 36};
    const RECT narrow{4, 4, 60, 36};
    // One after the other on this thread: each changes one thing the layout depends on.
    const std::vector<CTextCase> cases = {
        {"first", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12", wide, DT_LEFT},
        {"another size", -20, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12", wide, DT_LEFT},
        {"bold", -20, FW_BOLD, 0, DEFAULT_QUALITY, u"Pattern 12", wide, DT_LEFT},
        {"the first font again, made anew", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12", wide, DT_LEFT},
        {"underlined font", -12, FW_NORMAL, 1, DEFAULT_QUALITY, u"Pattern 12", wide, DT_LEFT},
        {"not antialiased", -12, FW_NORMAL, 0, NONANTIALIASED_QUALITY, u"Pattern 12", wide, DT_LEFT},
        {"another text", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 13", wide, DT_LEFT},
        {"a mnemonic", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern &13", wide, DT_LEFT},
        {"the same without prefixes", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern &13", wide, DT_LEFT | DT_NOPREFIX},
        {"ellipsized", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12 of the song", narrow, DT_END_ELLIPSIS},
        {"ellipsized wider", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12 of the song", RECT{4, 4, 90, 36},
         DT_END_ELLIPSIS},
        {"wrapped", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12 of the song", narrow, DT_WORDBREAK},
        {"wrapped and centred", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12 of the song", narrow,
         DT_WORDBREAK | DT_CENTER},
        {"wrapped right", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12 of the song", narrow, DT_WORDBREAK | DT_RIGHT},
        {"the first again", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Pattern 12", wide, DT_LEFT},
    };
    std::vector<CDrawn> drawn;
    for (const CTextCase& c : cases)
        drawn.push_back(Draw(c));
    for (size_t i = 0; i < cases.size(); ++i)
        ExpectSame(DrawAnew(cases[i]), drawn[i], cases[i].name);
    // The cases differ where they should: the table shows something.
    EXPECT_FALSE(drawn[0].pixels == drawn[1].pixels);
    EXPECT_FALSE(drawn[1].pixels == drawn[2].pixels);
    EXPECT_FALSE(drawn[0].pixels == drawn[4].pixels);
    EXPECT_FALSE(drawn[6].pixels == drawn[7].pixels);
    EXPECT_FALSE(drawn[9].pixels == drawn[10].pixels);
    EXPECT_FALSE(drawn[11].pixels == drawn[12].pixels);
    EXPECT_TRUE(drawn[0].pixels == drawn[3].pixels);
}

TEST(TextLayoutCache, ManyTextsKeepABoundedNumberAndTheFirstDrawsTheSameAfterwards)
{
    const CTextCase first{"first", -12, FW_NORMAL, 0, DEFAULT_QUALITY, u"Clip 0", RECT{4, 4, 156, 36}, DT_LEFT};
    const CDrawn before = Draw(first);
    for (int i = 1; i < 2000; ++i)
    {
        CTextCase c = first;
        c.text = u"Clip ";
        for (char ch : std::to_string(i))
            c.text += static_cast<char16_t>(ch);
        Draw(c);
        ASSERT_LE(HeadlessTextLayoutCount(), 512) << i;
    }
    EXPECT_GT(HeadlessTextLayoutCount(), 0);
    ExpectSame(before, Draw(first), "the first text after 2,000 others");
}
}  // namespace
