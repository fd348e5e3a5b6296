// The drawing and window routines of the common library on memory DCs and headless windows:
// gradients, etched borders, hatch overlays, bitmap buttons, path compaction, the transparent
// blit, the synthesised mouse move and the window-procedure swap.

#include "CHatchOverlay.h"
#include "CommonHelpers.h"
#include "DrawHelpers.h"
#include "GradientFill.h"
#include "PathCompact.h"
#include "Win32.h"
#include "WindowHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace
{
// A memory DC holding a top-down 32-bit DIB section, white to start with.
class CCanvas
{
public:
    CCanvas(int cx, int cy) : m_cx(cx), m_cy(cy)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = cx;
        // A negative height makes the section top-down, so row 0 comes first in memory; At()
        // relies on this when it indexes by y * m_cx.
        bmi.bmiHeader.biHeight = -cy;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        m_hdc = CreateCompatibleDC(nullptr);
        m_hBitmap = CreateDIBSection(m_hdc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_pBits), nullptr, 0);
        m_hOld = SelectObject(m_hdc, m_hBitmap);
        Clear(RGB(255, 255, 255));
    }
    ~CCanvas()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
        // first.
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hBitmap);
        DeleteDC(m_hdc);
    }
    void Clear(COLORREF cr)
    {
        HBRUSH hBrush = CreateSolidBrush(cr);
        RECT rc{0, 0, m_cx, m_cy};
        FillRect(m_hdc, &rc, hBrush);
        DeleteObject(hBrush);
    }
    HDC Dc() const { return m_hdc; }
    // A DIB pixel holds red in bits 16 to 23, whereas a COLORREF holds it in the low byte, so the
    // channels are taken apart and packed again. Rows of 32-bit pixels need no padding. There is
    // no bounds check: x and y must lie inside the canvas.
    COLORREF At(int x, int y) const
    {
        uint32_t px = m_pBits[y * m_cx + x];
        return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    }
    bool AllWhite() const
    {
        for (int y = 0; y < m_cy; ++y)
            for (int x = 0; x < m_cx; ++x)
                if (At(x, y) != RGB(255, 255, 255))
                    return false;
        return true;
    }

private:
    int m_cx;
    int m_cy;
    HDC m_hdc = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
    uint32_t* m_pBits = nullptr;
};

// Compares channel by channel, because alpha blending may round a unit or so either way.
bool Near(COLORREF a, COLORREF b, int nTolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= nTolerance && std::abs(GetGValue(a) - GetGValue(b)) <= nTolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= nTolerance;
}

TEST(CoreDisplay, ColourCountComesFromTheScreenDepth)
{
    HDC hdc = GetDC(nullptr);
    const int nBits = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
    ReleaseDC(nullptr, hdc);
    // The shift is capped at 31 to stay inside a 32-bit DWORD: a 32-bit screen gives 2^31 colours,
    // a 16-bit one 65536.
    EXPECT_EQ(DWORD(1) << std::min(nBits, 31), GetDisplayColorCount());
    EXPECT_EQ(GetDisplayColorCount(), GetDisplayColorCount());
    EXPECT_TRUE(IsGradientCapableDisplay());
}

// Column x (row y) of a gradient gets a + MulDiv(b - a, pos, extent) per channel, truncated.
TEST(CoreGradient, EachColumnAndRowCarriesTheTruncatedBlend)
{
    CCanvas canvas(120, 60);
    const COLORREF a = RGB(10, 200, 0);
    const COLORREF b = RGB(250, 0, 99);
    // An unusual background colour, so that the check after the fill can tell whether the DC got
    // its own colour back.
    SetBkColor(canvas.Dc(), RGB(1, 2, 3));
    RECT rc{10, 5, 110, 25};  // 100 wide
    FillGradientH(canvas.Dc(), &rc, a, b, CLR_INVALID);
    // The first and last columns, the step next to the first, and positions where the division
    // leaves a remainder. Column 43 is n = 33: red 10 + 79 (from 79.2), green 200 - 66, blue 32
    // (from 32.67), so RGB(89, 134, 32).
    for (int x : {10, 11, 43, 60, 109})
    {
        const int n = x - 10;
        const COLORREF expected =
            RGB(10 + MulDivTrunc(240, n, 100), 200 + MulDivTrunc(-200, n, 100), MulDivTrunc(99, n, 100));
        EXPECT_EQ(expected, canvas.At(x, 5)) << x;
        EXPECT_EQ(expected, canvas.At(x, 24)) << x;
    }
    // Right and bottom are exclusive: column 110 and row 25 stay white. The last column drawn has
    // n = 99, so it comes close to the end colour without reaching it.
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(9, 10));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(110, 10));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(50, 25));
    EXPECT_EQ(RGB(1, 2, 3), GetBkColor(canvas.Dc()));

    RECT rcV{0, 30, 7, 60};  // 30 high
    FillGradientV(canvas.Dc(), &rcV, RGB(0, 0, 0), RGB(90, 30, 255), CLR_INVALID);
    // Row 45 is n = 15, half way: RGB(45, 15, 127), with blue cut down from 127.5.
    for (int y : {30, 31, 45, 59})
    {
        const int n = y - 30;
        EXPECT_EQ(RGB(MulDivTrunc(90, n, 30), MulDivTrunc(30, n, 30), MulDivTrunc(255, n, 30)), canvas.At(3, y)) << y;
    }
}

// With a palette set the fills select it, draw palette-relative colours (the same pixels on a
// true-colour surface) and give the DC its own palette back.
TEST(CoreGradient, PaletteIsSelectedForTheFillAndGivenBack)
{
    // One black entry is enough, as the test is about which palette is selected and not about its
    // colours. A single entry also fits the structure without extra allocation.
    LOGPALETTE logPalette{0x300, 1, {{0, 0, 0, 0}}};
    HPALETTE hPalette = CreatePalette(&logPalette);
    ASSERT_NE(nullptr, hPalette);
    CCanvas canvas(10, 4);
    HGDIOBJ hBefore = GetCurrentObject(canvas.Dc(), OBJ_PAL);
    SetGradientPalette(hPalette);
    EXPECT_EQ(hPalette, GetGradientPalette());
    RECT rc{0, 0, 10, 4};
    FillGradientH(canvas.Dc(), &rc, RGB(0, 0, 0), RGB(100, 50, 200), CLR_INVALID);
    // The gradient palette is a setting that outlives this test, so it is cleared before the
    // handle is deleted; a later fill would otherwise select a dead palette.
    SetGradientPalette(nullptr);
    EXPECT_EQ(hBefore, GetCurrentObject(canvas.Dc(), OBJ_PAL));
    EXPECT_EQ(RGB(0, 0, 0), canvas.At(0, 2));
    // Column 5 of 10 is half of the end colour, and column 9 nine tenths of it.
    EXPECT_EQ(RGB(50, 25, 100), canvas.At(5, 2));
    EXPECT_EQ(RGB(90, 45, 180), canvas.At(9, 2));
    DeleteObject(hPalette);
}

TEST(CoreGradient, WithoutGradientsTheSolidColourOrTheFirstFills)
{
    CCanvas canvas(20, 20);
    // This switch outlives the test as well; it is turned on again below because the other
    // gradient tests expect a blend.
    SetGradientsEnabled(FALSE);
    RECT rc{0, 0, 10, 10};
    // The last colour is the solid replacement. When it is CLR_INVALID, as in the second fill, the
    // first gradient colour is used for the whole rectangle.
    FillGradientH(canvas.Dc(), &rc, RGB(10, 20, 30), RGB(200, 200, 200), RGB(7, 8, 9));
    EXPECT_EQ(RGB(7, 8, 9), canvas.At(0, 0));
    EXPECT_EQ(RGB(7, 8, 9), canvas.At(9, 9));
    RECT rc2{10, 10, 20, 20};
    FillGradientV(canvas.Dc(), &rc2, RGB(10, 20, 30), RGB(200, 200, 200), CLR_INVALID);
    EXPECT_EQ(RGB(10, 20, 30), canvas.At(10, 10));
    EXPECT_EQ(RGB(10, 20, 30), canvas.At(19, 19));
    SetGradientsEnabled(TRUE);

    // An empty or inverted rectangle draws nothing.
    CCanvas empty(8, 8);
    // Zero width here, negative width and height next, then no rectangle at all; the canvas must
    // still be white after the three calls.
    RECT rcEmpty{5, 5, 5, 8};
    FillGradientH(empty.Dc(), &rcEmpty, 0, 0, CLR_INVALID);
    RECT rcInverted{6, 6, 2, 2};
    FillGradientV(empty.Dc(), &rcInverted, 0, 0, CLR_INVALID);
    FillGradientV(empty.Dc(), nullptr, 0, 0, CLR_INVALID);
    EXPECT_TRUE(empty.AllWhite());
}

TEST(CoreEtchedBorder, InShadowsTopLeftAndLightsBottomRightOutTheReverse)
{
    const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF crLight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // With equal system colours the checks below could not tell a raised border from a sunken one.
    ASSERT_NE(crShadow, crLight);
    struct Case
    {
        void (*pfnDraw)(HDC, const RECT*);
        COLORREF crTopLeft;
        COLORREF crBottomRight;
    } cases[] = {{&DrawEtchedBorderIn, crShadow, crLight}, {&DrawEtchedBorderOut, crLight, crShadow}};
    for (const Case& c : cases)
    {
        CCanvas canvas(20, 20);
        HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        SelectObject(canvas.Dc(), hPen);
        // With exclusive right and bottom edges the border's last column is 13 and its last row
        // 14. The second colour takes both corners where the lines meet, at (13, 3) and (2, 14).
        RECT rc{2, 3, 14, 15};
        c.pfnDraw(canvas.Dc(), &rc);
        EXPECT_EQ(c.crTopLeft, canvas.At(2, 3));    // top-left corner
        EXPECT_EQ(c.crTopLeft, canvas.At(7, 3));    // top
        EXPECT_EQ(c.crTopLeft, canvas.At(2, 9));    // left
        EXPECT_EQ(c.crTopLeft, canvas.At(2, 13));   // left, above the bottom line
        EXPECT_EQ(c.crBottomRight, canvas.At(13, 3));   // top-right corner
        EXPECT_EQ(c.crBottomRight, canvas.At(13, 9));   // right
        EXPECT_EQ(c.crBottomRight, canvas.At(7, 14));   // bottom
        EXPECT_EQ(c.crBottomRight, canvas.At(2, 14));   // bottom-left corner
        EXPECT_EQ(RGB(255, 255, 255), canvas.At(7, 9));  // inside
        EXPECT_EQ(RGB(255, 255, 255), canvas.At(14, 9)); // outside
        EXPECT_EQ(RGB(255, 255, 255), canvas.At(7, 15));
        // After drawing, the stock black pen is the selected one, not the red pen set above, which
        // leaves hPen free to be deleted here while the DC lives on.
        EXPECT_EQ(GetStockObject(BLACK_PEN), GetCurrentObject(canvas.Dc(), OBJ_PEN));
        DeleteObject(hPen);
    }
}

// Dots of the 50 % pattern sit where (x + xOrigin + y + yOrigin) is even, whatever the
// rectangle, across tile borders; the rest of the destination is untouched.
TEST(CoreHatchOverlay, DotsKeepToOneGridAcrossTilesAndRectangles)
{
    const COLORREF crDot = RGB(200, 0, 50);
    CCanvas canvas(40, 40);
    SetTextColor(canvas.Dc(), RGB(1, 1, 1));
    CHatchOverlay overlay;
    // The tile is 8 x 8 with origin (1, 0), so pixel (1, 0) gets a dot (1 + 1 + 0 is even) and (0,
    // 0) does not.
    ASSERT_TRUE(overlay.Create(canvas.Dc(), 8, 8, 1, 0, CHatchOverlay::kDots50, 255, crDot));
    // Widths, heights and the second rectangle's corner are not multiples of 8. If the pattern
    // started afresh at each rectangle or tile, the dots would leave the common grid and be
    // counted as wrong.
    RECT rcA{0, 0, 17, 13};
    RECT rcB{21, 3, 40, 40};
    overlay.Fill(canvas.Dc(), &rcA);
    overlay.Fill(canvas.Dc(), &rcB);
    EXPECT_EQ(RGB(1, 1, 1), GetTextColor(canvas.Dc()));
    int nWrong = 0;
    for (int y = 0; y < 40; ++y)
    {
        for (int x = 0; x < 40; ++x)
        {
            POINT pt{x, y};
            const bool bInside = PtInRect(&rcA, pt) || PtInRect(&rcB, pt);
            // yOrigin is 0 and left out of the sum. PtInRect excludes the right and bottom edges,
            // just as the fill is expected to.
            const bool bDot = bInside && ((x + 1 + y) % 2) == 0;
            if (canvas.At(x, y) != (bDot ? crDot : RGB(255, 255, 255)))
                ++nWrong;
        }
    }
    EXPECT_EQ(0, nWrong);

    // The dots are and-ed in: a dot over black stays black.
    CCanvas dark(4, 4);
    dark.Clear(RGB(0, 0, 0));
    RECT rcAll{0, 0, 4, 4};
    overlay.Fill(dark.Dc(), &rcAll);
    // (1, 0) is a dot position and (0, 0) a gap, so both halves of the pattern are checked on
    // black.
    EXPECT_EQ(RGB(0, 0, 0), dark.At(1, 0));
    EXPECT_EQ(RGB(0, 0, 0), dark.At(0, 0));

    overlay.DeleteBitmap();
    EXPECT_EQ(nullptr, overlay.GetBitmap());
    overlay.Fill(dark.Dc(), &rcAll);  // nothing to draw with
}

TEST(CoreHatchOverlay, SparseDotsOnEverySecondRowAtEveryThirdPixel)
{
    const COLORREF crDot = RGB(0, 0, 255);
    CCanvas canvas(12, 6);
    CHatchOverlay overlay;
    ASSERT_TRUE(overlay.Create(canvas.Dc(), 12, 6, 0, 0, CHatchOverlay::kDotsSparse, 255, crDot));
    RECT rc{0, 0, 12, 6};
    overlay.Fill(canvas.Dc(), &rc);
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 12; ++x)
        {
            // Dotted rows 0, 2, 4 carry dots at every third pixel, shifted by one per row.
            const bool bDot = (y % 2) == 0 && (x % 3) == ((y / 2) % 3);
            // Row 0 has dots at x = 0, 3, 6, 9, row 2 at 1, 4, 7, 10 and row 4 at 2, 5, 8, 11; odd
            // rows have none.
            EXPECT_EQ(bDot ? crDot : RGB(255, 255, 255), canvas.At(x, y)) << x << "," << y;
        }
    }
}

TEST(CoreHatchOverlay, SolidKindBlendsAtTheConstantAlpha)
{
    CCanvas canvas(30, 10);
    CHatchOverlay overlay;
    // Alpha 128 of 255 lays about half of the red over white: red stays 255, while green and blue
    // fall to about 127. The checks allow 2 either way for rounding.
    ASSERT_TRUE(overlay.Create(canvas.Dc(), 8, 8, 0, 0, CHatchOverlay::kSolid, 128, RGB(255, 0, 0)));
    RECT rc{2, 1, 27, 9};
    overlay.Fill(canvas.Dc(), &rc);
    // The points include the rectangle's first pixel (2, 1) and its last one (26, 8), in a
    // rectangle three tiles and a bit wide.
    for (POINT pt : {POINT{2, 1}, POINT{9, 8}, POINT{10, 1}, POINT{26, 8}})
        EXPECT_TRUE(Near(RGB(255, 127, 127), canvas.At(pt.x, pt.y), 2)) << pt.x << "," << pt.y;
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(1, 1));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(27, 5));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(5, 9));
}

// Many rectangles in one pass give the pixels of one fill each, for every kind: rectangles wider
// and taller than a tile, one pixel wide, empty or reversed (left alone), and the DC's colours
// given back.
TEST(CoreHatchOverlay, RectanglesFilledInOnePassGiveThePixelsOfOneFillEach)
{
    // The rectangles that are drawn do not overlap, so the order of filling cannot change the
    // result. The sixth has no width and the seventh is reversed; both lie within the area of the
    // fifth, where a stray fill would blend a second time and show up as a difference.
    const RECT rects[] = {{0, 30, 1, 40}, {1, 25, 2, 40}, {2, 33, 37, 40}, {37, 3, 38, 40},
                          {38, 0, 60, 40}, {40, 5, 40, 9}, {45, 9, 44, 20}, {61, 2, 79, 17}};
    for (int nKind : {CHatchOverlay::kDots50, CHatchOverlay::kDotsSparse, CHatchOverlay::kSolid})
    {
        SCOPED_TRACE(nKind);
        // Both canvases start with identical pixels and DC colours, so any difference at the end
        // comes from the way they were filled.
        CCanvas one(80, 40), each(80, 40);
        for (CCanvas* pCanvas : {&one, &each})
        {
            // A background that changes from pixel to pixel, so that a blend shows where it lands.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 80; ++x)
                    SetPixel(pCanvas->Dc(), x, y, RGB(x * 3, y * 6, (x + y) % 256));
            SetTextColor(pCanvas->Dc(), RGB(1, 2, 3));
            SetBkColor(pCanvas->Dc(), RGB(4, 5, 6));
        }
        CHatchOverlay overlay;
        // An alpha of 60 lets much of the background through in the solid kind, so a pixel blended
        // twice or not at all differs from one blended once.
        ASSERT_TRUE(overlay.Create(one.Dc(), 8, 8, 1, 2, nKind, 60, RGB(10, 200, 90)));
        overlay.FillRects(one.Dc(), rects, static_cast<int>(std::size(rects)));
        for (const RECT& rc : rects)
            overlay.Fill(each.Dc(), &rc);
        int nWrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                nWrong += one.At(x, y) != each.At(x, y) ? 1 : 0;
        EXPECT_EQ(0, nWrong);
        // Two untouched canvases would also compare equal. Column 1 is the second rectangle, rows
        // 25 to 39, and at least one of its pixels must have moved away from the background value.
        int nChanged = 0;
        for (int y = 25; y < 40; ++y)
            nChanged += one.At(1, y) != RGB(3, y * 6, (1 + y) % 256) ? 1 : 0;
        EXPECT_GT(nChanged, 0) << "a one-pixel column is filled";
        EXPECT_EQ(RGB(1, 2, 3), GetTextColor(one.Dc()));
        EXPECT_EQ(RGB(4, 5, 6), GetBkColor(one.Dc()));
    }
}

TEST(CoreHatchOverlay, BadSizesAndKindsAreRefused)
{
    CCanvas canvas(4, 4);
    CHatchOverlay overlay;
    // Zero width, negative height and an unknown kind are refused in turn, and no bitmap may be
    // left behind by a failed attempt.
    EXPECT_FALSE(overlay.Create(canvas.Dc(), 0, 8, 0, 0, CHatchOverlay::kDots50, 255, 0));
    EXPECT_FALSE(overlay.Create(canvas.Dc(), 8, -1, 0, 0, CHatchOverlay::kDots50, 255, 0));
    EXPECT_FALSE(overlay.Create(canvas.Dc(), 8, 8, 0, 0, 3, 255, 0));
    EXPECT_EQ(nullptr, overlay.GetBitmap());
}

// The button picture (4 x 4): row 0 black, dark grey, light grey, white; row 1 red; row 2 the
// greys reversed; row 3 black.
class CoreBitmapButton : public ::testing::Test
{
protected:
    // A null name gives the module of the running executable, which is where the test pictures are
    // looked up as resources.
    HMODULE m_hModule = GetModuleHandle(nullptr);
    COLORREF m_crText = GetSysColor(COLOR_BTNTEXT);
    COLORREF m_crShadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF m_crFace = GetSysColor(COLOR_BTNFACE);
    COLORREF m_crLight = GetSysColor(COLOR_BTNHIGHLIGHT);
};

TEST_F(CoreBitmapButton, GreysOfThePictureBecomeTheSystemColours)
{
    // The four colour indexes replace black, dark grey, light grey and white, in that order.
    HBITMAP hBitmap = LoadSysColorBitmap(m_hModule, u"BTNPIC", COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE,
                                         COLOR_BTNHIGHLIGHT);
    ASSERT_NE(nullptr, hBitmap);
    BITMAP bm{};
    ASSERT_EQ(static_cast<int>(sizeof(bm)), GetObject(hBitmap, sizeof(bm), &bm));
    EXPECT_EQ(4, bm.bmWidth);
    EXPECT_EQ(4, bm.bmHeight);
    // The loaded bitmap may have another pixel format, so it is blitted onto a canvas whose pixels
    // can be read directly.
    CCanvas canvas(4, 4);
    HDC hdcMem = CreateCompatibleDC(canvas.Dc());
    HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
    BitBlt(canvas.Dc(), 0, 0, 4, 4, hdcMem, 0, 0, SRCCOPY);
    SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
    DeleteObject(hBitmap);
    EXPECT_EQ(m_crText, canvas.At(0, 0));
    EXPECT_EQ(m_crShadow, canvas.At(1, 0));
    EXPECT_EQ(m_crFace, canvas.At(2, 0));
    EXPECT_EQ(m_crLight, canvas.At(3, 0));
    // Red is not one of the four greys and must come through unchanged.
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(2, 1));
    // Row 2 starts with white and row 3 is black, so these two also show that the picture is not
    // upside down.
    EXPECT_EQ(m_crLight, canvas.At(0, 2));
    EXPECT_EQ(m_crText, canvas.At(3, 3));

    EXPECT_EQ(nullptr, LoadSysColorBitmap(m_hModule, u"NOSUCHPIC", COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE,
                                          COLOR_BTNHIGHLIGHT));
    // A header that claims more bits than the resource holds is refused.
    EXPECT_EQ(nullptr, LoadSysColorBitmap(m_hModule, u"SHORTPIC", COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE,
                                          COLOR_BTNHIGHLIGHT));
}

TEST_F(CoreBitmapButton, PictureIsAlignedCentredAndShiftedWhilePressed)
{
    struct Case
    {
        int nAlign;
        UINT nState;
        int x;  // where the picture's top-left pixel lands in a 20 x 12 item at (0, 0)
        int y;
    } cases[] = {
        {kBitmapButtonLeft, 0, 1, 4},
        {kBitmapButtonCentre, 0, 8, 4},
        {kBitmapButtonRight, 0, 15, 4},
        {kBitmapButtonLeft, kOdsSelected, 2, 5},
        {kBitmapButtonRight, kOdsSelected, 16, 5},
    };
    // The 4 x 4 picture is centred vertically at (12 - 4) / 2 = 4. Left alignment keeps one pixel
    // for the edge, centre gives (20 - 4) / 2 = 8, right gives 20 - 4 - 1 = 15. The selected state
    // adds one to both x and y.
    for (const Case& c : cases)
    {
        CCanvas canvas(20, 12);
        RECT rc{0, 0, 20, 12};
        DrawBitmapButtonItem(m_hModule, u"BTNPIC", canvas.Dc(), rc, kOdaDrawEntire, c.nState, c.nAlign);
        SCOPED_TRACE(c.x);
        EXPECT_EQ(m_crText, canvas.At(c.x, c.y));
        EXPECT_EQ(m_crShadow, canvas.At(c.x + 1, c.y));
        EXPECT_EQ(RGB(255, 0, 0), canvas.At(c.x + 1, c.y + 1));
        EXPECT_EQ(m_crText, canvas.At(c.x, c.y + 3));
        // Pressed and right-aligned, the picture covers x = 16 to 19, and 19 is the item's last
        // column. The other cases end at 18 or before.
        if (c.x + 3 < 19)  // the right edge is drawn over the picture's last column
        {
            EXPECT_EQ(m_crText, canvas.At(c.x + 3, c.y + 3));
        }
        // The face around the picture, and a one-pixel edge on the border.
        EXPECT_EQ(m_crFace, canvas.At(c.x + 1, c.y - 1));
        // The row directly below the picture is face colour again, so the picture was not
        // stretched.
        EXPECT_EQ(m_crFace, canvas.At(c.x + 1, c.y + 4));
        // The edge is tested just for differing from the face, which leaves its exact shades open.
        // The face at (10, 1) shows that it is one pixel thick.
        EXPECT_NE(m_crFace, canvas.At(10, 0));
        EXPECT_NE(m_crFace, canvas.At(19, 11));
        EXPECT_EQ(m_crFace, canvas.At(10, 1));
    }
}

TEST_F(CoreBitmapButton, FocusOnlyChangeDrawsNothingAndBigPicturesShrink)
{
    CCanvas canvas(20, 12);
    RECT rc{0, 0, 20, 12};
    // The action flag says what changed; a focus change alone needs no repaint, so the canvas
    // keeps its white.
    DrawBitmapButtonItem(m_hModule, u"BTNPIC", canvas.Dc(), rc, kOdaFocus, 0, kBitmapButtonLeft);
    EXPECT_TRUE(canvas.AllWhite());

    // A 2 x 2 item: the 4 x 4 picture is scaled down into it.
    CCanvas small(2, 2);
    RECT rcSmall{0, 0, 2, 2};
    // Scaling makes exact pixels hard to predict, so it is enough that something was drawn.
    DrawBitmapButtonItem(m_hModule, u"BTNPIC", small.Dc(), rcSmall, kOdaSelect, 0, kBitmapButtonCentre);
    EXPECT_FALSE(small.AllWhite());

    // A missing picture still gives the face and the edge.
    CCanvas face(10, 10);
    RECT rcFace{0, 0, 10, 10};
    DrawBitmapButtonItem(m_hModule, u"NOSUCHPIC", face.Dc(), rcFace, kOdaDrawEntire, 0, kBitmapButtonLeft);
    EXPECT_EQ(m_crFace, face.At(5, 5));
}

TEST(CoreTransparentBlt, PixelsOfTheTransparentColourAreSkipped)
{
    CCanvas src(2, 1);
    // Stretched from 2 x 1 to 4 x 2, each source pixel covers a 2 x 2 block: the left one is
    // skipped and leaves the grey, the right one paints green.
    SetPixelV(src.Dc(), 0, 0, RGB(255, 0, 255));
    SetPixelV(src.Dc(), 1, 0, RGB(0, 128, 0));
    CCanvas dest(4, 2);
    dest.Clear(RGB(9, 9, 9));
    EXPECT_TRUE(TransparentBltCompat(dest.Dc(), 0, 0, 4, 2, src.Dc(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(RGB(9, 9, 9), dest.At(0, 0));
    EXPECT_EQ(RGB(9, 9, 9), dest.At(1, 1));
    EXPECT_EQ(RGB(0, 128, 0), dest.At(2, 0));
    EXPECT_EQ(RGB(0, 128, 0), dest.At(3, 1));
}

TEST(CorePathCompact, LongPathsAreCutBeforeTheFileNameToFitTheWidth)
{
    CCanvas canvas(4, 4);
    HDC hdc = canvas.Dc();
    // Limits are measured with the font selected in the DC instead of being written as pixel
    // counts, so the test holds for whatever font that is.
    auto width = [hdc](const CString& str) {
        SIZE size{};
        GetTextExtentPoint32(hdc, str, str.GetLength(), &size);
        return size.cx;
    };
    CString strShort(u"C:\\a\\b.txt");
    const UINT cxShort = static_cast<UINT>(width(strShort));
    // A limit of exactly the text's own width still counts as fitting, and the path stays as it
    // is.
    EXPECT_TRUE(PathCompactPathCStr(hdc, &strShort, cxShort));
    EXPECT_EQ(CString(u"C:\\a\\b.txt"), strShort);

    const CString strLong(u"C:\\Program Files\\Quillane Music Software\\Morvane\\Projects\\song.mvp");
    // The limit is the width of one plausible shortened form. The result need not equal that form,
    // but it must fit, keep the start of the path and end in the whole file name.
    const UINT cxTarget = static_cast<UINT>(width(CString(u"C:\\Program F...\\song.mvp")));
    CString strPath = strLong;
    EXPECT_TRUE(PathCompactPathCStr(hdc, &strPath, cxTarget));
    EXPECT_LE(static_cast<UINT>(width(strPath)), cxTarget);
    EXPECT_EQ(0, strPath.Find(u"C:\\Program"));
    // The ellipsis is 3 characters and the backslash with the file name 9, so the first match 12
    // from the end means the string ends there.
    EXPECT_EQ(strPath.GetLength() - 12, strPath.Find(u"...\\song.mvp"));

    // Too narrow for the folder: the file name itself is cut.
    CString strNarrow = strLong;
    const UINT cxNarrow = static_cast<UINT>(width(CString(u"\\so...")));
    EXPECT_TRUE(PathCompactPathCStr(hdc, &strNarrow, cxNarrow));
    EXPECT_LE(static_cast<UINT>(width(strNarrow)), cxNarrow);
    // With the ellipsis as the last three characters, the cut has gone into the file name itself.
    EXPECT_EQ(strNarrow.GetLength() - 3, strNarrow.Find(u"..."));

    // Nothing fits in no width; a path of MAX_PATH characters or a missing one is refused.
    CString strNone = strLong;
    // A width of zero fails and empties the string, unlike the refusals below, which leave their
    // input alone.
    EXPECT_FALSE(PathCompactPathCStr(hdc, &strNone, 0));
    EXPECT_TRUE(strNone.IsEmpty());
    CString strTooLong;
    // MAX_PATH counts the terminating null, so a string of that many characters is already one too
    // long.
    for (int i = 0; i < MAX_PATH; ++i)
        strTooLong += u'x';
    EXPECT_FALSE(PathCompactPathCStr(hdc, &strTooLong, 10));
    EXPECT_EQ(MAX_PATH, strTooLong.GetLength());
    EXPECT_FALSE(PathCompactPathCStr(hdc, nullptr, 10));
}

// A window of the tests' own class that answers 7 to WM_USER.
LRESULT CALLBACK PlainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The answer identifies the procedure: 7 means this one is installed, 8 means OtherProc.
    if (uMsg == WM_USER)
        return 7;
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK OtherProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_USER)
        return 8;
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

HWND CreatePlainWindow()
{
    // The static initialiser registers the class once per process. Registering the same name again
    // for a second window would fail and give 0.
    static ATOM s_atom = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &PlainProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = u"CoreUiPlainWindow";
        return RegisterClass(&wc);
    }();
    EXPECT_NE(0, s_atom);
    return CreateWindowEx(0, u"CoreUiPlainWindow", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, nullptr,
                          nullptr, GetModuleHandle(nullptr), nullptr);
}

TEST(CoreWindowHelpers, SetWindowProcSwapsAndAnswersTheOldProcedure)
{
    HWND hWnd = CreatePlainWindow();
    ASSERT_NE(nullptr, hWnd);
    EXPECT_EQ(7, SendMessage(hWnd, WM_USER, 0, 0));
    // The swap returns the procedure that was in place, which a caller needs in order to put it
    // back.
    EXPECT_EQ(&PlainProc, SetWindowProc(hWnd, &OtherProc));
    EXPECT_EQ(8, SendMessage(hWnd, WM_USER, 0, 0));
    EXPECT_EQ(&OtherProc, SetWindowProc(hWnd, &PlainProc));
    EXPECT_EQ(7, SendMessage(hWnd, WM_USER, 0, 0));
    DestroyWindow(hWnd);
    // The handle no longer names a window, so there is no old procedure to return.
    EXPECT_EQ(nullptr, SetWindowProc(hWnd, &PlainProc));
}

TEST(CoreWindowHelpers, MouseMoveIsPostedOnlyWhileTheButtonIsDownAndNoneIsQueued)
{
    HWND hWnd = CreatePlainWindow();
    ASSERT_NE(nullptr, hWnd);
    // Messages from creating the window are cleared first, and those of the button press after it,
    // so that the peeks below see nothing but synthesised moves.
    HeadlessPumpMessages();
    ASSERT_TRUE(HeadlessMouseInputAt(hWnd, WM_LBUTTONDOWN, 30, 40, 0));
    HeadlessPumpMessages();

    SynthesizeMouseMove(hWnd, hWnd, 0);
    MSG msg{};
    // PM_NOREMOVE leaves the move in the queue. The next call depends on finding it there.
    ASSERT_TRUE(PeekMessage(&msg, hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    EXPECT_EQ(static_cast<WPARAM>(MK_LBUTTON), msg.wParam);
    EXPECT_EQ(30, GET_X_LPARAM(msg.lParam));
    EXPECT_EQ(40, GET_Y_LPARAM(msg.lParam));
    // One already queued: no second one.
    SynthesizeMouseMove(hWnd, hWnd, 0);
    int nMoves = 0;
    // This drains the moves, which also leaves the queue empty for the check after the release.
    while (PeekMessage(&msg, hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
        ++nMoves;
    EXPECT_EQ(1, nMoves);

    // Released while waiting (or before): nothing.
    ASSERT_TRUE(HeadlessMouseInputAt(hWnd, WM_LBUTTONUP, 30, 40, 0));
    HeadlessPumpMessages();
    // The button is already up when the call is made, so the wait given as the last argument must
    // not end in a posted move.
    SynthesizeMouseMove(hWnd, hWnd, 20);
    EXPECT_FALSE(PeekMessage(&msg, hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    DestroyWindow(hWnd);
}
}  // namespace
