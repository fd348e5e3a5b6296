// The bitmap cache, the tiler, the one-bitmap border skin and the DC state guard, drawn from
// test bitmaps whose parts have colours of their own.

#include "CAutoDCRestorer.h"
#include "CBitmapCache.h"
#include "COneBorderSkin.h"
#include "CTiler.h"
#include "NWDraw.h"
#include "NWTestHost.h"
#include "TestCanvas.h"

#include <vector>

namespace
{
class SkinFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWindowlessTests(); }
};
using BitmapCache = SkinFixture;
using Skins = SkinFixture;
}  // namespace

TEST_F(BitmapCache, SharesFreesAndReloads)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    ASSERT_EQ(pCache, CBitmapCache::GetInstance());
    EXPECT_FALSE(pCache->Release(IDB_T_TILE));  // never added: nothing changes
    EXPECT_EQ(nullptr, pCache->Lookup(IDB_T_TILE));
    EXPECT_TRUE(pCache->AddRef(IDB_T_TILE));
    CBitmap* pFirst = pCache->Lookup(IDB_T_TILE);
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(CSize(10, 10), GetBitmapSize(pFirst));
    EXPECT_TRUE(pCache->AddRef(IDB_T_TILE));
    EXPECT_EQ(pFirst, pCache->Lookup(IDB_T_TILE));  // shared
    EXPECT_EQ(2, pCache->GetRefCount(IDB_T_TILE));
    EXPECT_TRUE(pCache->Release(IDB_T_TILE));
    EXPECT_EQ(pFirst, pCache->Lookup(IDB_T_TILE));  // one user left
    EXPECT_TRUE(pCache->Release(IDB_T_TILE));
    EXPECT_EQ(nullptr, pCache->Lookup(IDB_T_TILE));  // freed
    EXPECT_TRUE(pCache->AddRef(IDB_T_TILE));         // loaded again
    ASSERT_NE(nullptr, pCache->Lookup(IDB_T_TILE));
    EXPECT_NE(nullptr, pCache->Lookup(IDB_T_TILE)->GetSafeHandle());
    EXPECT_TRUE(pCache->Release(IDB_T_TILE));

    // A resource that cannot be loaded still has an entry, whose bitmap has no handle.
    EXPECT_TRUE(pCache->AddRef(IDB_T_MISSING));
    ASSERT_NE(nullptr, pCache->Lookup(IDB_T_MISSING));
    EXPECT_EQ(nullptr, pCache->Lookup(IDB_T_MISSING)->GetSafeHandle());
    EXPECT_EQ(CSize(0, 0), GetBitmapSize(pCache->Lookup(IDB_T_MISSING)));
    EXPECT_TRUE(pCache->Release(IDB_T_MISSING));
    EXPECT_EQ(0, pCache->GetCount());
}

TEST_F(Skins, TilerFillsRowsOfWholeAndClippedTiles)
{
    CTestCanvas canvas(40, 20);
    {
        CTiler tiler;
        tiler.SetBitmap(IDB_T_TILE);
        EXPECT_EQ(1, CBitmapCache::GetInstance()->GetRefCount(IDB_T_TILE));
        // A 25 x 12 rectangle given upside down: normalised first.
        tiler.Tile(canvas.DC(), RECT{30, 14, 5, 2});
        canvas.SavePng("tiler");
    }
    EXPECT_EQ(0, CBitmapCache::GetInstance()->GetRefCount(IDB_T_TILE));
    // Tiles start at x 5, 15, 25 (the last 5 wide) and y 2, 12 (the last 2 high).
    struct
    {
        int x, y;
        COLORREF colour;
    } probes[] = {{5, 2, kRed},     {10, 2, kBlue},    {15, 2, kRed},    {25, 2, kRed},   {29, 6, kRed},
                  {30, 2, kWhite},  {5, 7, kGreen},    {14, 11, kYellow}, {5, 12, kRed},  {20, 13, kBlue},
                  {5, 14, kWhite},  {4, 2, kWhite},    {27, 13, kRed}};
    for (const auto& p : probes)
        EXPECT_EQ(p.colour, canvas.At(p.x, p.y)) << p.x << "," << p.y;
}

namespace
{
// The pixels of a memory DC's bitmap, row by row.
std::vector<DWORD> PixelsOf(CBitmap& bitmap, int cx, int cy)
{
    std::vector<DWORD> pixels(static_cast<size_t>(cx) * cy);
    bitmap.GetBitmapBits(static_cast<DWORD>(pixels.size() * sizeof(DWORD)), pixels.data());
    return pixels;
}
}  // namespace

// A band tiled along a long row or column (laid side by side in a scratch bitmap first when it
// is narrow) writes exactly what copying it piece by piece writes: through a clip with a hole,
// with the target's origin moved, for bands inside the bitmap and one running past its edge.
TEST_F(Skins, TilingALongRunWritesWhatCopyingPieceByPieceWrites)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    ASSERT_TRUE(pCache->AddRef(IDB_T_BORDER));
    {
        CNWBitmapDC source(nullptr, IDB_T_BORDER);
        ASSERT_TRUE(source.Ok());
        const int W = source.Size().cx, H = source.Size().cy;
        struct
        {
            bool bRow;
            int srcX, srcY, cx, cy;
        } const cases[] = {
            {true, 0, 0, W, 2},           // a whole row band
            {true, 1, 0, 1, H},           // one pixel wide, the bitmap's height
            {true, 2, 1, 2, H - 2},       // inside the bitmap
            {true, W - 1, 0, 3, 2},       // running past the bitmap's right edge
            {false, 0, 0, 2, H},          // a whole column band
            {false, 0, 1, W, 1},          // one pixel high
            {false, 1, 2, W - 2, 2},      // inside the bitmap
            {false, 0, H - 1, 2, 3},      // running past the bitmap's foot
        };
        constexpr int kLong = 700, kShort = 24;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (c.bRow ? "row " : "column ") << c.srcX << "," << c.srcY << " " << c.cx << "x"
                                            << c.cy);
            const int cxCanvas = c.bRow ? kLong : kShort, cyCanvas = c.bRow ? kShort : kLong;
            std::vector<DWORD> drawn[2];
            for (int nWay = 0; nWay < 2; ++nWay)
            {
                CDC dc;
                ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
                CBitmap bitmap;
                ASSERT_TRUE(bitmap.CreateBitmap(cxCanvas, cyCanvas, 1, 32, nullptr));
                CBitmap* pOld = dc.SelectObject(&bitmap);
                dc.FillSolidRect(0, 0, cxCanvas, cyCanvas, RGB(255, 255, 255));
                dc.SetWindowOrg(-3, -2);
                dc.IntersectClipRect(c.bRow ? 5 : 1, c.bRow ? 1 : 5, c.bRow ? 650 : 20, c.bRow ? 20 : 650);
                dc.ExcludeClipRect(c.bRow ? 300 : 4, c.bRow ? 3 : 300, c.bRow ? 333 : 9, c.bRow ? 9 : 333);
                const int nFrom = 7, nTo = 640;
                if (nWay == 0)
                {
                    if (c.bRow)
                        NWTileRow(&dc, source.DC(), nFrom, nTo, 4, c.srcX, c.srcY, c.cx, c.cy);
                    else
                        NWTileColumn(&dc, source.DC(), 4, nFrom, nTo, c.srcX, c.srcY, c.cx, c.cy);
                }
                else if (c.bRow)
                    for (int x = nFrom; x < nTo; x += c.cx)
                        dc.BitBlt(x, 4, std::min(c.cx, nTo - x), c.cy, source.DC(), c.srcX, c.srcY, SRCCOPY);
                else
                    for (int y = nFrom; y < nTo; y += c.cy)
                        dc.BitBlt(4, y, c.cx, std::min(c.cy, nTo - y), source.DC(), c.srcX, c.srcY, SRCCOPY);
                dc.SelectObject(pOld);
                drawn[nWay] = PixelsOf(bitmap, cxCanvas, cyCanvas);
            }
            EXPECT_NE(drawn[1], std::vector<DWORD>(drawn[1].size(), drawn[1][0])) << "the band drew something";
            EXPECT_TRUE(drawn[0] == drawn[1]);
        }
    }
    EXPECT_TRUE(pCache->Release(IDB_T_BORDER));
}

TEST_F(Skins, BorderSkinDrawsCornersAndTiledEdgesButNeverTheCentre)
{
    CTestCanvas canvas(40, 30);
    COneBorderSkin skin;
    skin.SetBitmap(IDB_T_BORDER, 2, 3, 2, 3);
    skin.Draw(canvas.DC(), RECT{5, 5, 25, 22});
    canvas.SavePng("border-skin");
    struct
    {
        int x, y;
        COLORREF colour;
    } probes[] = {
        {5, 5, kBlack},    {6, 6, kBlack},      // top-left corner
        {7, 5, kTeal},     {20, 6, kTeal},      // top edge, tiled
        {22, 5, kBlue},    {24, 6, kBlue},      // top-right corner at right - 3
        {5, 7, RGB(128, 0, 128)}, {6, 18, RGB(128, 0, 128)},  // left edge
        {22, 7, kRed},     {24, 18, kRed},      // right edge
        {5, 19, kDarkGreen}, {6, 21, kDarkGreen},  // bottom-left corner at bottom - 3
        {7, 19, kOrange},  {21, 21, kOrange},   // bottom edge
        {22, 19, kYellow}, {24, 21, kYellow},   // bottom-right corner
        {12, 12, kWhite},                       // the centre stays the caller's
        {25, 10, kWhite},  {10, 22, kWhite},
    };
    for (const auto& p : probes)
        EXPECT_EQ(p.colour, canvas.At(p.x, p.y)) << p.x << "," << p.y;

    // Only some edges.
    CTestCanvas partial(20, 20);
    skin.DrawEdges(partial.DC(), RECT{0, 0, 20, 20}, OBS_TOP | OBS_BOTTOMRIGHT);
    EXPECT_EQ(kTeal, partial.At(0, 0));  // the top edge runs from the left
    EXPECT_EQ(kYellow, partial.At(19, 19));
    EXPECT_EQ(kWhite, partial.At(0, 10));
    EXPECT_EQ(kWhite, partial.At(0, 19));

    // Narrower than the two side bands: the right column at the left edge, no right corners.
    CTestCanvas narrow(20, 20);
    skin.DrawEdges(narrow.DC(), RECT{10, 0, 13, 20}, OBS_RIGHT | OBS_TOPRIGHT | OBS_BOTTOMRIGHT);
    EXPECT_EQ(kRed, narrow.At(10, 0));
    EXPECT_EQ(kRed, narrow.At(12, 19));
    EXPECT_EQ(kWhite, narrow.At(13, 5));

    // A skin over a missing bitmap draws nothing.
    COneBorderSkin missing;
    missing.SetBitmap(IDB_T_MISSING, 2, 2, 2, 2);
    CTestCanvas empty(10, 10);
    missing.Draw(empty.DC(), RECT{0, 0, 10, 10});
    EXPECT_EQ(kWhite, empty.At(0, 0));
}

TEST_F(Skins, DCRestorerPutsBackOnlyWhatItWasAskedFor)
{
    CTestCanvas canvas(10, 10);
    CDC* pDC = canvas.DC();
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = 12;
    font.CreateFontIndirect(&lf);
    CPen pen(PS_SOLID, 1, kRed);
    pDC->SetTextColor(kBlue);
    pDC->SetBkColor(kGreen);
    HGDIOBJ hOldFont = ::GetCurrentObject(pDC->m_hDC, OBJ_FONT);
    HGDIOBJ hOldPen = ::GetCurrentObject(pDC->m_hDC, OBJ_PEN);
    {
        CAutoDCRestorer keep(pDC, ADR_TEXTCOLOR | ADR_FONT);
        pDC->SetTextColor(kYellow);
        pDC->SetBkColor(kCyan);
        pDC->SelectObject(&font);
        pDC->SelectObject(&pen);
    }
    EXPECT_EQ(kBlue, pDC->GetTextColor());
    EXPECT_EQ(hOldFont, ::GetCurrentObject(pDC->m_hDC, OBJ_FONT));
    EXPECT_EQ(kCyan, pDC->GetBkColor());                              // not asked for
    EXPECT_EQ(pen.m_hObject, ::GetCurrentObject(pDC->m_hDC, OBJ_PEN));  // not asked for
    {
        CAutoDCRestorer keep(pDC, ADR_BKCOLOR | ADR_BKMODE | ADR_PEN | ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE);
        pDC->SetBkColor(kRed);
        pDC->SetBkMode(TRANSPARENT);
        pDC->SelectObject(CPen::FromHandle(static_cast<HPEN>(hOldPen)));
        pDC->SetROP2(R2_XORPEN);
        pDC->SetStretchBltMode(HALFTONE);
        pDC->SetMapMode(MM_ISOTROPIC);
    }
    EXPECT_EQ(kCyan, pDC->GetBkColor());
    EXPECT_EQ(OPAQUE, pDC->GetBkMode());
    EXPECT_EQ(pen.m_hObject, ::GetCurrentObject(pDC->m_hDC, OBJ_PEN));
    EXPECT_EQ(R2_COPYPEN, pDC->GetROP2());
    EXPECT_EQ(MM_TEXT, pDC->GetMapMode());
    EXPECT_NE(HALFTONE, pDC->GetStretchBltMode());
    pDC->SelectObject(CPen::FromHandle(static_cast<HPEN>(hOldPen)));
}
