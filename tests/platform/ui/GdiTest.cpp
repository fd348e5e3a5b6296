// GDI on memory DCs: raster operations, shapes, clipping and regions, bitmaps and DIB
// sections, blits, coordinates, saved states and text measuring.

#include "WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
// Clips the DC to two rectangles combined by the mode (RGN_OR: either, RGN_DIFF: the first
// less the second).
void SelectTwoRectClip(HDC dc, RECT a, RECT b, int nMode)
{
    HRGN rgn = CreateRectRgnIndirect(&a);
    HRGN other = CreateRectRgnIndirect(&b);
    CombineRgn(rgn, rgn, other, nMode);
    SelectClipRgn(dc, rgn);
    DeleteObject(rgn);
    DeleteObject(other);
}

// A memory DC holding a 32-bit bitmap, white to start with.
class CCanvas
{
public:
    CCanvas(int cx, int cy)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = cx;
        bmi.bmiHeader.biHeight = -cy;  // top-down
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bmp);
        m_cx = cx;
        RECT all{0, 0, cx, cy};
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~CCanvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    COLORREF At(int x, int y) const
    {
        uint32_t px = m_bits[y * m_cx + x];
        return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    }
    uint32_t* bits() const { return m_bits; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
    int m_cx = 0;
};

TEST(GdiTest, XorTwiceRestoresThePixels)
{
    CCanvas c(40, 40);
    // A pattern to draw over.
    for (int i = 0; i < 40 * 40; ++i)
        c.bits()[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    std::vector<uint32_t> before(c.bits(), c.bits() + 40 * 40);

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x55, 0xAA, 0x33));
    HGDIOBJ old = SelectObject(c.dc(), pen);
    SetROP2(c.dc(), R2_XORPEN);
    HGDIOBJ oldBrush = SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
    for (int pass = 0; pass < 2; ++pass)
    {
        MoveToEx(c.dc(), 0, 0, nullptr);
        LineTo(c.dc(), 39, 25);
        Rectangle(c.dc(), 5, 5, 30, 30);
        Ellipse(c.dc(), 2, 10, 35, 38);
        if (pass == 0)
        {
            EXPECT_NE(before[5 * 40 + 10], c.bits()[5 * 40 + 10]);  // the rectangle's top edge changed
        }
    }
    for (int i = 0; i < 40 * 40; ++i)
        EXPECT_EQ(before[i] & 0xFFFFFF, c.bits()[i] & 0xFFFFFF) << "pixel " << i;
    SelectObject(c.dc(), oldBrush);
    SelectObject(c.dc(), old);
    DeleteObject(pen);

    // PatBlt with PATINVERT and DSTINVERT, and InvertRect, undo themselves.
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 200, 30));
    SelectObject(c.dc(), brush);
    for (int pass = 0; pass < 2; ++pass)
    {
        PatBlt(c.dc(), 3, 3, 20, 20, PATINVERT);
        PatBlt(c.dc(), 10, 0, 20, 40, DSTINVERT);
        RECT r{0, 20, 40, 40};
        InvertRect(c.dc(), &r);
    }
    for (int i = 0; i < 40 * 40; ++i)
        EXPECT_EQ(before[i] & 0xFFFFFF, c.bits()[i] & 0xFFFFFF) << "pixel " << i;
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(GdiTest, LinesAndShapesCoverTheWindowsPixels)
{
    CCanvas c(30, 30);
    HGDIOBJ old = SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    MoveToEx(c.dc(), 2, 2, nullptr);
    LineTo(c.dc(), 10, 2);  // end point excluded
    EXPECT_EQ(RGB(0, 0, 0), c.At(2, 2));
    EXPECT_EQ(RGB(0, 0, 0), c.At(9, 2));
    EXPECT_EQ(RGB(255, 255, 255), c.At(10, 2));
    POINT cur;
    GetCurrentPositionEx(c.dc(), &cur);
    EXPECT_EQ(10, cur.x);

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(c.dc(), red);
    Rectangle(c.dc(), 5, 5, 15, 12);
    EXPECT_EQ(RGB(0, 0, 0), c.At(5, 5));     // outline
    EXPECT_EQ(RGB(0, 0, 0), c.At(14, 11));   // right and bottom edges are inside
    EXPECT_EQ(RGB(255, 0, 0), c.At(6, 6));   // interior
    EXPECT_EQ(RGB(255, 255, 255), c.At(15, 11));
    EXPECT_EQ(RGB(255, 255, 255), c.At(14, 12));

    RECT fill{20, 20, 25, 25};
    FillRect(c.dc(), &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(RGB(0, 0, 0), c.At(24, 24));
    EXPECT_EQ(RGB(255, 255, 255), c.At(25, 25));
    FrameRect(c.dc(), &fill, red);
    EXPECT_EQ(RGB(255, 0, 0), c.At(20, 24));
    EXPECT_EQ(RGB(0, 0, 0), c.At(22, 22));

    // A dashed pen leaves gaps (transparent background mode).
    SetBkMode(c.dc(), TRANSPARENT);
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    SelectObject(c.dc(), dash);
    MoveToEx(c.dc(), 0, 28, nullptr);
    LineTo(c.dc(), 30, 28);
    EXPECT_EQ(RGB(0, 0, 255), c.At(0, 28));
    EXPECT_EQ(RGB(255, 255, 255), c.At(20, 28));
    SelectObject(c.dc(), oldBrush);
    SelectObject(c.dc(), old);
    DeleteObject(red);
    DeleteObject(dash);
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(static_cast<DWORD>(OBJ_PEN), GetObjectType(GetStockObject(BLACK_PEN)));
}

TEST(GdiTest, ClippingAndRegions)
{
    CCanvas c(40, 40);
    HRGN rgn = CreateRectRgn(10, 10, 30, 30);
    HRGN hole = CreateRectRgn(15, 15, 20, 20);
    EXPECT_EQ(COMPLEXREGION, CombineRgn(rgn, rgn, hole, RGN_DIFF));
    EXPECT_TRUE(PtInRegion(rgn, 10, 10));
    EXPECT_FALSE(PtInRegion(rgn, 16, 16));
    EXPECT_FALSE(PtInRegion(rgn, 30, 30));
    RECT box;
    EXPECT_EQ(COMPLEXREGION, GetRgnBox(rgn, &box));
    EXPECT_EQ(30, box.right);
    HRGN back = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(back, rgn, hole, RGN_OR);
    HRGN square = CreateRectRgn(10, 10, 30, 30);
    EXPECT_TRUE(EqualRgn(back, square));

    SelectClipRgn(c.dc(), rgn);
    RECT all{0, 0, 40, 40};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(RGB(0, 0, 0), c.At(12, 12));
    EXPECT_EQ(RGB(255, 255, 255), c.At(16, 16));
    EXPECT_EQ(RGB(255, 255, 255), c.At(5, 5));
    EXPECT_EQ(COMPLEXREGION, GetClipBox(c.dc(), &box));
    EXPECT_EQ(10, box.left);
    RECT inside{16, 16, 18, 18}, outside{0, 0, 5, 5}, across{25, 25, 35, 35};
    EXPECT_FALSE(RectVisible(c.dc(), &inside));
    EXPECT_FALSE(RectVisible(c.dc(), &outside));
    EXPECT_TRUE(RectVisible(c.dc(), &across));

    // ExcludeClipRect and IntersectClipRect work on the current clip; SelectClipRgn(nullptr)
    // removes it.
    SelectClipRgn(c.dc(), nullptr);
    ExcludeClipRect(c.dc(), 0, 0, 40, 20);
    IntersectClipRect(c.dc(), 0, 0, 20, 40);
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(RGB(128, 128, 128), c.At(5, 25));
    EXPECT_EQ(RGB(0, 0, 0), c.At(12, 12));
    EXPECT_EQ(RGB(255, 255, 255), c.At(25, 35));

    // SaveDC/RestoreDC bring back the clip and the attributes.
    SelectClipRgn(c.dc(), nullptr);
    int depth = SaveDC(c.dc());
    EXPECT_EQ(1, depth);
    IntersectClipRect(c.dc(), 0, 0, 1, 1);
    SetTextColor(c.dc(), RGB(1, 2, 3));
    SetWindowOrgEx(c.dc(), 5, 5, nullptr);
    ASSERT_TRUE(RestoreDC(c.dc(), -1));
    EXPECT_EQ(RGB(0, 0, 0), GetTextColor(c.dc()));
    GetClipBox(c.dc(), &box);
    EXPECT_EQ(40, box.right);
    POINT org;
    GetWindowOrgEx(c.dc(), &org);
    EXPECT_EQ(0, org.x);
    EXPECT_FALSE(RestoreDC(c.dc(), 1));

    for (HRGN h : {rgn, hole, back, square})
        DeleteObject(h);
}

TEST(GdiTest, OriginsMoveTheDrawing)
{
    CCanvas c(30, 30);
    SetWindowOrgEx(c.dc(), 10, 0, nullptr);
    SetViewportOrgEx(c.dc(), 0, 5, nullptr);
    RECT r{10, 0, 12, 2};  // logical (10,0) is device (0,5)
    FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(RGB(0, 0, 0), c.At(0, 5));
    EXPECT_EQ(RGB(0, 0, 0), c.At(1, 6));
    EXPECT_EQ(RGB(255, 255, 255), c.At(2, 5));
    OffsetViewportOrgEx(c.dc(), 3, 0, nullptr);
    POINT p{10, 0};
    LPtoDP(c.dc(), &p, 1);
    EXPECT_EQ(3, p.x);
    EXPECT_EQ(5, p.y);
}

TEST(GdiTest, BitmapsAndBlits)
{
    CCanvas c(20, 20);
    // A bottom-up DIB section: row 0 of the bits is the bottom row of the picture.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 4;
    bmi.bmiHeader.biHeight = 4;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    uint32_t* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(nullptr, dib);
    for (int i = 0; i < 16; ++i)
        bits[i] = 0xFFFFFFFFu;
    bits[0] = 0xFF00FF00u;  // bottom-left: green
    DIBSECTION ds{};
    ASSERT_EQ(static_cast<int>(sizeof(DIBSECTION)), GetObject(dib, sizeof(ds), &ds));
    EXPECT_EQ(4, ds.dsBm.bmWidth);
    EXPECT_EQ(32, ds.dsBm.bmBitsPixel);
    EXPECT_EQ(bits, ds.dsBm.bmBits);
    BITMAP bm{};
    EXPECT_EQ(static_cast<int>(sizeof(BITMAP)), GetObject(dib, sizeof(bm), &bm));

    HDC mem = CreateCompatibleDC(c.dc());
    HGDIOBJ old = SelectObject(mem, dib);
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(mem, 0, 3));
    // A bitmap lives in one DC at a time.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectObject(other, dib));
    DeleteDC(other);

    BitBlt(c.dc(), 2, 2, 4, 4, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(RGB(0, 255, 0), c.At(2, 5));
    EXPECT_EQ(RGB(255, 255, 255), c.At(2, 2));
    StretchBlt(c.dc(), 10, 10, 8, 8, mem, 0, 0, 4, 4, SRCCOPY);
    EXPECT_EQ(RGB(0, 255, 0), c.At(10, 17));
    EXPECT_EQ(RGB(0, 255, 0), c.At(11, 16));
    EXPECT_EQ(RGB(255, 255, 255), c.At(12, 15));
    // Drawing through the DC writes into the caller's bits, bottom-up.
    SetPixel(mem, 3, 0, RGB(255, 0, 0));
    EXPECT_EQ(0x00FF0000u, bits[15] & 0xFFFFFF);

    // TransparentBlt skips the key colour (white here).
    RECT all{0, 0, 20, 20};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    TransparentBlt(c.dc(), 0, 0, 4, 4, mem, 0, 0, 4, 4, RGB(255, 255, 255));
    EXPECT_EQ(RGB(0, 255, 0), c.At(0, 3));
    EXPECT_EQ(RGB(0, 0, 0), c.At(1, 1));
    EXPECT_EQ(RGB(255, 0, 0), c.At(3, 0));

    // Per-pixel alpha: a premultiplied half-transparent black over white gives grey.
    for (int i = 0; i < 16; ++i)
        bits[i] = 0x80000000u;
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(c.dc(), 0, 0, 4, 4, mem, 0, 0, 4, 4, bf));
    EXPECT_NEAR(127, GetRValue(c.At(1, 1)), 1);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);

    // Monochrome: colour to mono maps the background colour to white; mono to colour maps
    // black to the text colour and white to the background colour.
    HBITMAP mono = CreateBitmap(4, 4, 1, 1, nullptr);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMono = SelectObject(monoDc, mono);
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetPixel(c.dc(), 1, 1, RGB(255, 0, 255));
    SetBkColor(c.dc(), RGB(255, 0, 255));
    BitBlt(monoDc, 0, 0, 4, 4, c.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(monoDc, 1, 1));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(monoDc, 0, 0));
    SetTextColor(c.dc(), RGB(0, 0, 255));
    SetBkColor(c.dc(), RGB(0, 255, 0));
    BitBlt(c.dc(), 10, 10, 4, 4, monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(RGB(0, 255, 0), c.At(11, 11));
    EXPECT_EQ(RGB(0, 0, 255), c.At(10, 10));
    SelectObject(monoDc, oldMono);
    DeleteDC(monoDc);
    DeleteObject(mono);
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(c.dc(), 0, 10));
}

// A blit under a clip writes exactly what the same blit without the clip writes inside it, for
// plain, stretched, mirrored and overlapping (same surface) blits, and nothing outside it.
TEST(GdiTest, ClippedBlitsWriteWhatTheUnclippedOnesWriteInsideTheClip)
{
    struct Case
    {
        const char* name;
        int xd, yd, wd, hd, xs, ys, ws, hs;
        bool sameSurface;
    };
    const Case cases[] = {
        {"plain", 3, 4, 20, 16, 0, 0, 20, 16, false},
        {"stretched", 1, 2, 27, 19, 2, 1, 9, 7, false},
        {"mirrored", 25, 22, -21, -17, 0, 0, 21, 17, false},
        {"overlapping", 4, 3, 20, 20, 0, 0, 20, 20, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        CCanvas source(30, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                source.bits()[y * 30 + x] = 0xFF000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | ((x ^ y) & 0xFF);
        CCanvas whole(30, 30), clipped(30, 30);
        for (CCanvas* c : {&whole, &clipped})
        {
            if (k.sameSurface)
                std::copy(source.bits(), source.bits() + 900, c->bits());
            if (c == &clipped)
            {
                SelectTwoRectClip(c->dc(), RECT{5, 6, 14, 24}, RECT{18, 2, 27, 9}, RGN_OR);
            }
            HDC from = k.sameSurface ? c->dc() : source.dc();
            ASSERT_TRUE(StretchBlt(c->dc(), k.xd, k.yd, k.wd, k.hd, from, k.xs, k.ys, k.ws, k.hs, SRCCOPY));
        }
        for (int y = 0; y < 30; ++y)
        {
            for (int x = 0; x < 30; ++x)
            {
                const bool inside = (x >= 5 && x < 14 && y >= 6 && y < 24) || (x >= 18 && x < 27 && y >= 2 && y < 9);
                const uint32_t before = k.sameSurface ? source.bits()[y * 30 + x] : 0xFFFFFFFFu;
                const uint32_t expected = inside ? whole.bits()[y * 30 + x] : before;
                ASSERT_EQ(expected & 0xFFFFFF, clipped.bits()[y * 30 + x] & 0xFFFFFF) << x << "," << y;
            }
        }
    }
}

// A same-size SRCCOPY takes a row-copying path of its own: it writes exactly what the general
// ternary-operation path writes for the same operation (code 0xCC without SRCCOPY's low word),
// with a source partly outside its bitmap, a clip of two rectangles and moved window origins.
TEST(GdiTest, PlainCopiesWriteWhatTheGeneralPathWrites)
{
    struct Case
    {
        const char* name;
        int xd, yd, w, h, xs, ys;
        POINT orgDest, orgSrc;
    };
    const Case cases[] = {
        {"inside", 3, 4, 20, 16, 2, 1, {0, 0}, {0, 0}},
        {"source off the left and top", 0, 0, 25, 25, -6, -4, {0, 0}, {0, 0}},
        {"source off the right and bottom", 2, 2, 26, 26, 10, 12, {0, 0}, {0, 0}},
        {"window origins", 8, 9, 20, 20, 3, 4, {5, 6}, {-2, 3}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        CCanvas source(30, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                source.bits()[y * 30 + x] = 0x40000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | ((x ^ y) & 0xFF);
        SetWindowOrgEx(source.dc(), k.orgSrc.x, k.orgSrc.y, nullptr);
        CCanvas fast(30, 30), general(30, 30);
        for (CCanvas* c : {&fast, &general})
        {
            SelectTwoRectClip(c->dc(), RECT{1, 2, 14, 24}, RECT{16, 0, 29, 20}, RGN_OR);
            SetWindowOrgEx(c->dc(), k.orgDest.x, k.orgDest.y, nullptr);
            ASSERT_TRUE(BitBlt(c->dc(), k.xd, k.yd, k.w, k.h, source.dc(), k.xs, k.ys, c == &fast ? SRCCOPY : 0x00CC0000));
        }
        for (int i = 0; i < 900; ++i)
            ASSERT_EQ(general.bits()[i], fast.bits()[i]) << i % 30 << "," << i / 30;
    }
}

// Blends between two surfaces at the same size take a path of their own; they write what the
// general path writes, which a blend within one surface takes.
TEST(GdiTest, PlainBlendsWriteWhatTheGeneralPathWrites)
{
    struct Case
    {
        const char* name;
        int xd, yd, w, h, xs, ys;
        BYTE bAlpha, bFormat;
    };
    const Case cases[] = {
        {"constant alpha", 32, 2, 20, 20, 2, 4, 60, 0},
        {"opaque", 32, 2, 20, 20, 2, 4, 255, 0},
        {"invisible", 32, 2, 20, 20, 2, 4, 0, 0},
        {"nearly invisible", 32, 2, 20, 20, 2, 4, 1, 0},
        {"nearly opaque", 32, 2, 20, 20, 2, 4, 254, 0},
        {"the source's own alpha", 31, 3, 24, 22, 1, 2, 200, AC_SRC_ALPHA},
        {"source off the left and top", 30, 0, 25, 25, -6, -4, 128, 0},
        {"source off the bottom", 32, 5, 20, 28, 2, 10, 90, AC_SRC_ALPHA},
        {"clipped at each edge", 26, 0, 34, 30, 1, 0, 77, 0},
        {"source off the right", 30, 3, 28, 20, 40, 5, 128, 0},
        {"off the destination's right and bottom", 44, 12, 30, 25, 3, 1, 200, 0},
    };
    // Left half: what is blended; right half: what it is blended over.
    auto fill = [](CCanvas& c) {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                c.bits()[y * 60 + x] = static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 24 |
                                       static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 8) << 8 | ((x ^ y) & 0xFF);
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        CCanvas source(60, 30), fast(60, 30), general(60, 30);
        for (CCanvas* c : {&source, &fast, &general})
            fill(*c);
        for (CCanvas* c : {&fast, &general})
        {
            SelectTwoRectClip(c->dc(), RECT{30, 2, 44, 24}, RECT{46, 0, 59, 20}, RGN_OR);
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, k.bAlpha, k.bFormat};
            ASSERT_TRUE(AlphaBlend(c->dc(), k.xd, k.yd, k.w, k.h, c == &fast ? source.dc() : general.dc(), k.xs, k.ys, k.w, k.h,
                                   blend));
        }
        for (int i = 0; i < 60 * 30; ++i)
            ASSERT_EQ(general.bits()[i], fast.bits()[i]) << i % 60 << "," << i / 60;
    }
}

// The constant-alpha blend computes each channel in 16 bits: every source and destination
// value, at alphas around each end and the middle, gives what the general path gives.
TEST(GdiTest, ConstantAlphaBlendsGiveTheGeneralPathsChannelsForEveryPairOfValues)
{
    // Left half: the source, blue x and green y; right half: the destination, blue y and green
    // x; red mixes both. Every (source, destination) pair occurs in blue and in green.
    auto fill = [](CCanvas& c) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                c.bits()[y * 512 + x] = 0x80000000u | static_cast<uint32_t>((x * 7 + y) & 0xFF) << 16 | static_cast<uint32_t>(y) << 8 |
                                        static_cast<uint32_t>(x);
                c.bits()[y * 512 + 256 + x] = static_cast<uint32_t>(x ^ y) << 24 | static_cast<uint32_t>((x + y * 3) & 0xFF) << 16 |
                                              static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
            }
    };
    CCanvas source(512, 256), fast(512, 256), general(512, 256);
    for (const BYTE bAlpha : {0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255})
    {
        SCOPED_TRACE(static_cast<int>(bAlpha));
        for (CCanvas* c : {&source, &fast, &general})
            fill(*c);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, bAlpha, 0};
        ASSERT_TRUE(AlphaBlend(fast.dc(), 256, 0, 256, 256, source.dc(), 0, 0, 256, 256, blend));
        ASSERT_TRUE(AlphaBlend(general.dc(), 256, 0, 256, 256, general.dc(), 0, 0, 256, 256, blend));
        for (int i = 0; i < 512 * 256; ++i)
            ASSERT_EQ(general.bits()[i], fast.bits()[i]) << i % 512 << "," << i / 512;
    }
}

// Lines along an axis are written as spans; they write what the step-by-step walk of a line
// writes: from the start up to the end excluded, in the clip and on the bitmap only, a styled
// pen's dashes counted from the start of the figure on, through the DC's ROP2.
TEST(GdiTest, AxisLinesWriteWhatTheStepByStepWalkWrites)
{
    constexpr int kW = 64, kH = 48;
    const COLORREF crPen = RGB(0x35, 0xC0, 0x5A), crBk = RGB(0xE0, 0x21, 0x90);
    // The pen's on and off steps, read from a diagonal line, which the walk draws one step per
    // pixel.
    auto dashesOf = [&](int nStyle) {
        CCanvas d(400, 400);
        HPEN pen = CreatePen(nStyle, 1, crPen);
        HGDIOBJ old = SelectObject(d.dc(), pen);
        SetBkMode(d.dc(), OPAQUE);
        SetBkColor(d.dc(), crBk);
        MoveToEx(d.dc(), 0, 0, nullptr);
        LineTo(d.dc(), 399, 399);
        SelectObject(d.dc(), old);
        DeleteObject(pen);
        std::vector<bool> on;
        for (int i = 0; i < 399; ++i)
            on.push_back(d.At(i, i) == crPen);
        return on;
    };
    auto background = [&](CCanvas& c) {
        for (int i = 0; i < kW * kH; ++i)
            c.bits()[i] = 0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
    };
    // The clip: two rectangles with a hole between them, and a third below.
    const RECT clipRects[] = {{4, 3, 30, 40}, {36, 0, 60, 20}, {10, 42, 64, 47}};
    auto inClip = [&](int x, int y) {
        for (const RECT& r : clipRects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    auto rop = [](int nRop, uint32_t pen, uint32_t d) -> uint32_t {
        switch (nRop)
        {
        case R2_XORPEN: return pen ^ d;
        case R2_NOTXORPEN: return ~(pen ^ d);
        case R2_MERGEPEN: return pen | d;
        default: return pen;
        }
    };
    // A figure: a polyline of axis segments (each pair differs in one coordinate only), off the
    // bitmap at each edge and across the clip's holes, both ways along each axis.
    const std::vector<POINT> figures[] = {
        {{-5, 10}, {70, 10}},
        {{70, 12}, {-5, 12}},
        {{20, -4}, {20, 50}},
        {{40, 50}, {40, -4}},
        {{2, 41}, {61, 41}, {61, 44}, {8, 44}, {8, 2}, {33, 2}, {33, 18}, {50, 18}},
        {{25, 25}, {25, 25}, {26, 25}},
    };
    struct Case
    {
        const char* name;
        int nStyle, nRop, nBkMode;
    };
    const Case cases[] = {
        {"solid copy", PS_SOLID, R2_COPYPEN, TRANSPARENT},
        {"solid xor", PS_SOLID, R2_XORPEN, TRANSPARENT},
        {"solid merge, opaque background", PS_SOLID, R2_MERGEPEN, OPAQUE},
        {"dashes", PS_DASH, R2_COPYPEN, TRANSPARENT},
        {"dots on an opaque background", PS_DOT, R2_COPYPEN, OPAQUE},
        {"dash-dot-dot, not xor, opaque background", PS_DASHDOTDOT, R2_NOTXORPEN, OPAQUE},
        {"alternate xor", PS_ALTERNATE, R2_XORPEN, TRANSPARENT},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        const std::vector<bool> dashes = dashesOf(k.nStyle);
        for (const std::vector<POINT>& figure : figures)
        {
            SCOPED_TRACE(figure.size());
            CCanvas c(kW, kH);
            background(c);
            std::vector<uint32_t> expected(c.bits(), c.bits() + kW * kH);
            HRGN rgn = CreateRectRgn(0, 0, 0, 0);
            for (const RECT& r : clipRects)
            {
                HRGN part = CreateRectRgnIndirect(&r);
                CombineRgn(rgn, rgn, part, RGN_OR);
                DeleteObject(part);
            }
            SelectClipRgn(c.dc(), rgn);
            DeleteObject(rgn);
            HPEN pen = CreatePen(k.nStyle, 1, crPen);
            HGDIOBJ old = SelectObject(c.dc(), pen);
            SetROP2(c.dc(), k.nRop);
            SetBkMode(c.dc(), k.nBkMode);
            SetBkColor(c.dc(), crBk);
            ASSERT_TRUE(Polyline(c.dc(), figure.data(), static_cast<int>(figure.size())));
            SelectObject(c.dc(), old);
            DeleteObject(pen);
            // The walk: each segment from its start up to its end excluded, the dash step going
            // on from segment to segment.
            size_t nStep = 0;
            for (size_t i = 0; i + 1 < figure.size(); ++i)
            {
                const int dx = figure[i + 1].x > figure[i].x ? 1 : (figure[i + 1].x < figure[i].x ? -1 : 0);
                const int dy = figure[i + 1].y > figure[i].y ? 1 : (figure[i + 1].y < figure[i].y ? -1 : 0);
                for (POINT p = figure[i]; p.x != figure[i + 1].x || p.y != figure[i + 1].y; p.x += dx, p.y += dy, ++nStep)
                {
                    ASSERT_LT(nStep, dashes.size());
                    const bool bOn = dashes[nStep];
                    if (p.x < 0 || p.y < 0 || p.x >= kW || p.y >= kH || !inClip(p.x, p.y) || (!bOn && k.nBkMode != OPAQUE))
                        continue;
                    uint32_t& px = expected[p.y * kW + p.x];
                    px = rop(k.nRop, 0xFF000000u | (bOn ? (GetRValue(crPen) << 16 | GetGValue(crPen) << 8 | GetBValue(crPen))
                                                        : (GetRValue(crBk) << 16 | GetGValue(crBk) << 8 | GetBValue(crBk))),
                             px) | 0xFF000000u;
                }
            }
            for (int i = 0; i < kW * kH; ++i)
                ASSERT_EQ(expected[i], c.bits()[i]) << i % kW << "," << i / kW;
        }
    }
}

// A solid polyline writes what its segments drawn one by one write, however many of its points
// lie on one column or one row (a waveform's), with runs at its start and at its end, off the
// bitmap and across the clip, for ROP2s that overwrite and for XOR, where a pixel drawn twice
// comes back.
TEST(GdiTest, PolylinesWriteWhatTheirSegmentsWriteOneByOne)
{
    constexpr int kW = 64, kH = 48;
    // A waveform: 1 to 9 points per column, some columns off the bitmap, its last column a run.
    std::vector<POINT> wave;
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    for (int x = -3; x < kW + 4; x += 1 + next(3))
        for (int k = 1 + next(9); k > 0; --k)
            wave.push_back(POINT{x, next(kH + 10) - 5});
    // The same sideways, ending in a run whose last point is its lowest.
    std::vector<POINT> sideways;
    for (int y = 1; y < kH; y += 2)
        for (int k = 0; k < 6; ++k)
            sideways.push_back(POINT{next(kW), y});
    sideways.push_back(POINT{5, kH - 1});
    sideways.push_back(POINT{2, kH - 1});
    // A run at the start, runs of equal points, and a run ending the figure at its highest
    // point, reached before only inside the run (the figure's end point is not drawn).
    const std::vector<POINT> runs = {{10, 10}, {10, 30}, {10, 5}, {10, 20}, {10, 30}, {10, 30}, {30, 40}, {30, 40}, {30, 40},
                                     {30, 40}, {30, 40}, {31, 2},  {31, 9},  {31, 1},  {31, 4},  {20, 44}, {36, 5}, {36, 9},
                                     {36, 1},  {36, 4},  {36, 9}};
    const int rops[] = {R2_COPYPEN, R2_NOTCOPYPEN, R2_WHITE, R2_XORPEN};
    const std::vector<POINT>* figures[] = {&wave, &sideways, &runs};
    for (const std::vector<POINT>* figure : figures)
        for (const int nRop : rops)
        {
            SCOPED_TRACE(nRop);
            CCanvas whole(kW, kH), parts(kW, kH);
            for (CCanvas* c : {&whole, &parts})
            {
                for (int i = 0; i < kW * kH; ++i)
                    c->bits()[i] = 0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
                SelectTwoRectClip(c->dc(), RECT{2, 0, 40, 44}, RECT{12, 8, 20, 30}, RGN_DIFF);
                SetROP2(c->dc(), nRop);
                SelectObject(c->dc(), GetStockObject(BLACK_PEN));
            }
            HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x30, 0x90, 0xE0));
            HGDIOBJ oldWhole = SelectObject(whole.dc(), pen);
            HGDIOBJ oldParts = SelectObject(parts.dc(), pen);
            ASSERT_TRUE(Polyline(whole.dc(), figure->data(), static_cast<int>(figure->size())));
            for (size_t i = 0; i + 1 < figure->size(); ++i)
            {
                MoveToEx(parts.dc(), (*figure)[i].x, (*figure)[i].y, nullptr);
                LineTo(parts.dc(), (*figure)[i + 1].x, (*figure)[i + 1].y);
            }
            SelectObject(whole.dc(), oldWhole);
            SelectObject(parts.dc(), oldParts);
            DeleteObject(pen);
            for (int i = 0; i < kW * kH; ++i)
                ASSERT_EQ(parts.bits()[i], whole.bits()[i]) << i % kW << "," << i / kW;
        }
}

// A slanted one-pixel line writes the pixels of its walk, from the start up to the end excluded,
// in the clip and on the bitmap only: a line wholly inside one clip rectangle (written without a
// test per pixel) as one that touches the bitmap's last row or column or its clip rectangle's
// edge, starts or ends one past them, starts off the bitmap, or crosses the clip's gap.
TEST(GdiTest, SlantedLinesWriteTheirWalkInsideTheClipOnly)
{
    constexpr int kW = 64, kH = 48;
    const RECT clipRects[] = {{0, 0, 40, 48}, {44, 0, 64, 30}};
    auto inClip = [&](int x, int y) {
        for (const RECT& r : clipRects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    struct Segment
    {
        int x0, y0, x1, y1;
    };
    const Segment segments[] = {
        {1, 1, 30, 46},   {2, 40, 38, 3},  {0, 0, 39, 47},  {0, 0, 40, 47}, {39, 47, 0, 0}, {30, 10, 50, 20},
        {50, 5, 63, 29},  {63, 29, 50, 5}, {50, 5, 64, 30}, {-5, -3, 20, 30}, {60, 40, 45, 2}, {5, 5, 6, 40},
        {5, 5, 60, 6},    {10, 10, 11, 11}, {20, 20, 20, 20}, {40, 47, 0, 0}, {64, 30, 50, 5}, {63, 30, 50, 5},
        {39, 48, 2, 3},
    };
    const uint32_t pen = 0xFF3090E0u;
    for (const int nRop : {R2_COPYPEN, R2_XORPEN})
        for (const Segment& g : segments)
        {
            SCOPED_TRACE(testing::Message() << nRop << ": " << g.x0 << "," << g.y0 << " to " << g.x1 << "," << g.y1);
            CCanvas c(kW, kH);
            for (int i = 0; i < kW * kH; ++i)
                c.bits()[i] = 0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
            std::vector<uint32_t> expected(c.bits(), c.bits() + kW * kH);
            SelectTwoRectClip(c.dc(), clipRects[0], clipRects[1], RGN_OR);
            SetROP2(c.dc(), nRop);
            HPEN hPen = CreatePen(PS_SOLID, 1, RGB(0x30, 0x90, 0xE0));
            HGDIOBJ old = SelectObject(c.dc(), hPen);
            MoveToEx(c.dc(), g.x0, g.y0, nullptr);
            ASSERT_TRUE(LineTo(c.dc(), g.x1, g.y1));
            SelectObject(c.dc(), old);
            DeleteObject(hPen);
            // The walk: a step along x while twice the error passes -dy, along y while it stays
            // below dx.
            const int dx = std::abs(g.x1 - g.x0), dy = std::abs(g.y1 - g.y0);
            const int sx = g.x0 < g.x1 ? 1 : -1, sy = g.y0 < g.y1 ? 1 : -1;
            int err = dx - dy, x = g.x0, y = g.y0;
            while (x != g.x1 || y != g.y1)
            {
                if (x >= 0 && y >= 0 && x < kW && y < kH && inClip(x, y))
                {
                    uint32_t& px = expected[y * kW + x];
                    px = nRop == R2_XORPEN ? ((pen ^ px) | 0xFF000000u) : pen;
                }
                const int e2 = 2 * err;
                if (e2 > -dy)
                {
                    err -= dy;
                    x += sx;
                }
                if (e2 < dx)
                {
                    err += dx;
                    y += sy;
                }
            }
            for (int i = 0; i < kW * kH; ++i)
                ASSERT_EQ(expected[i], c.bits()[i]) << i % kW << "," << i / kW;
        }
}

TEST(GdiTest, TextMeasuringAndDrawText)
{
    CCanvas c(200, 60);
    LOGFONT lf{};
    lf.lfHeight = -12;
    std::u16string face = u"MS Sans Serif";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(c.dc(), font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    EXPECT_GE(tm.tmHeight, 12);
    EXPECT_LE(tm.tmHeight, 18);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 3);

    SIZE one, two;
    ASSERT_TRUE(GetTextExtentPoint32(c.dc(), u"Mixer", 5, &one));
    ASSERT_TRUE(GetTextExtentPoint32(c.dc(), u"MixerMixer", 10, &two));
    EXPECT_GT(one.cx, 15);
    EXPECT_NEAR(2 * one.cx, two.cx, 2);
    EXPECT_EQ(tm.tmHeight, one.cy);
    int fit = 0;
    int dx[10];
    ASSERT_TRUE(GetTextExtentExPoint(c.dc(), u"MixerMixer", 10, one.cx, &fit, dx, &two));
    EXPECT_EQ(5, fit);
    EXPECT_NEAR(one.cx, dx[4], 1);

    // DT_CALCRECT measures without drawing; '&' is a mnemonic unless DT_NOPREFIX.
    RECT r{0, 0, 0, 0};
    int h = DrawText(c.dc(), u"&File", -1, &r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(tm.tmHeight, h);
    RECT r2{0, 0, 0, 0};
    DrawText(c.dc(), u"&File", -1, &r2, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GT(r2.right, r.right);
    EXPECT_EQ(RGB(255, 255, 255), c.At(5, 5));
    // Word wrapping grows the height.
    RECT wrap{0, 0, 60, 0};
    int wrapped = DrawText(c.dc(), u"one two three four five six", -1, &wrap, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(wrapped, 3 * tm.tmHeight);
    EXPECT_LE(wrap.right, 60);
    // A wrapped text narrower than its rectangle narrows it to the text (as wide as the line
    // measured alone), one line high.
    RECT wide{0, 0, 900, 0};
    RECT alone{0, 0, 0, 0};
    EXPECT_EQ(tm.tmHeight, DrawText(c.dc(), u"Vol: 0.0dB", -1, &wide, DT_WORDBREAK | DT_CALCRECT));
    DrawText(c.dc(), u"Vol: 0.0dB", -1, &alone, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(alone.right, wide.right);

    // Centered single-line text stays inside its rectangle and opaque mode fills behind it.
    SetBkColor(c.dc(), RGB(255, 255, 0));
    RECT box{50, 10, 150, 40};
    DrawText(c.dc(), u"Mix", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    int ink = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
        {
            COLORREF p = c.At(x, y);
            if (p == RGB(255, 255, 255))
                continue;
            ++ink;
            EXPECT_TRUE(x >= 50 && x < 150 && y >= 10 && y < 40) << x << "," << y;
        }
    EXPECT_GT(ink, 20);

    // An end ellipsis shortens the text to its rectangle even without clipping.
    RECT all{0, 0, 200, 60};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(c.dc(), TRANSPARENT);
    RECT narrow{10, 10, 60, 30};
    DrawText(c.dc(), u"A rather long caption", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    for (int y = 0; y < 60; ++y)
        for (int x = 61; x < 200; ++x)
            EXPECT_EQ(RGB(255, 255, 255), c.At(x, y)) << x << "," << y;
    SelectObject(c.dc(), old);
    DeleteObject(font);
}
}  // namespace
