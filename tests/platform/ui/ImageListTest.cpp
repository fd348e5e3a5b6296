// Image lists: images cut from a strip bitmap with a colour key or a mask, drawn transparently
// or on their background colour, from a bitmap resource too.

#include "ModuleApi.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const COLORREF kKey = RGB(255, 0, 255);
const COLORREF kRed = RGB(200, 0, 0);
const COLORREF kBlue = RGB(0, 0, 200);
const COLORREF kWhite = RGB(255, 255, 255);

uint32_t Pixel(COLORREF c)
{
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// A strip of two 4 x 2 images: the first red with a key pixel at (0, 0), the second blue with
// key pixels in its right column.
HBITMAP Strip()
{
    std::vector<uint32_t> px(8 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            px[static_cast<size_t>(y * 8 + x)] = Pixel(x < 4 ? kRed : kBlue);
    px[0] = Pixel(kKey);
    px[7] = px[15] = Pixel(kKey);
    return CreateBitmap(8, 2, 1, 32, px.data());
}

// A 10 x 4 white canvas in a memory DC.
struct CCanvas
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(10, 4, 1, 32, nullptr);
    HGDIOBJ old = nullptr;
    CCanvas()
    {
        old = SelectObject(dc, bmp);
        RECT r{0, 0, 10, 4};
        HBRUSH white = CreateSolidBrush(kWhite);
        FillRect(dc, &r, white);
        DeleteObject(white);
    }
    ~CCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};
}  // namespace

TEST(ImageList, KeyedImagesDrawTransparentlyOrOnTheirBackground)
{
    HIMAGELIST list = ImageList_Create(4, 2, ILC_COLOR32 | ILC_MASK, 2, 1);
    ASSERT_NE(nullptr, list);
    HBITMAP strip = Strip();
    EXPECT_EQ(0, ImageList_AddMasked(list, strip, kKey));
    EXPECT_EQ(2, ImageList_GetImageCount(list));
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(4, cx);
    EXPECT_EQ(2, cy);
    {
        CCanvas c;
        ASSERT_TRUE(ImageList_Draw(list, 0, c.dc, 1, 1, ILD_TRANSPARENT));
        ASSERT_TRUE(ImageList_Draw(list, 1, c.dc, 5, 1, ILD_NORMAL));  // background CLR_NONE: transparent too
        EXPECT_EQ(kWhite, GetPixel(c.dc, 1, 1));  // the key pixel
        EXPECT_EQ(kRed, GetPixel(c.dc, 2, 1));
        EXPECT_EQ(kRed, GetPixel(c.dc, 4, 2));
        EXPECT_EQ(kBlue, GetPixel(c.dc, 5, 1));
        EXPECT_EQ(kWhite, GetPixel(c.dc, 8, 1));
        EXPECT_EQ(kWhite, GetPixel(c.dc, 0, 0));
    }
    {
        CCanvas c;
        EXPECT_EQ(CLR_NONE, ImageList_SetBkColor(list, RGB(0, 200, 0)));
        ASSERT_TRUE(ImageList_Draw(list, 0, c.dc, 0, 0, ILD_NORMAL));
        EXPECT_EQ(RGB(0, 200, 0), GetPixel(c.dc, 0, 0));
        ASSERT_TRUE(ImageList_Draw(list, 1, c.dc, 4, 0, ILD_TRANSPARENT));
        EXPECT_EQ(kWhite, GetPixel(c.dc, 7, 0));
    }
    {
        CCanvas c;
        EXPECT_FALSE(ImageList_Draw(list, 2, c.dc, 0, 0, ILD_NORMAL));
    }
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(1, ImageList_GetImageCount(list));
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(0, ImageList_GetImageCount(list));
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(0, ImageList_GetImageCount(list));
    DeleteObject(strip);
}

TEST(ImageList, AMaskBitmapOrNoMask)
{
    HBITMAP strip = Strip();
    // Mask: white (transparent) only at (1, 0).
    std::vector<BYTE> maskBits(2 * 2, 0);
    maskBits[0] = 0x40;
    HBITMAP mask = CreateBitmap(8, 2, 1, 1, maskBits.data());
    HIMAGELIST masked = ImageList_Create(4, 2, ILC_MASK, 2, 1);
    EXPECT_EQ(0, ImageList_Add(masked, strip, mask));
    HIMAGELIST plain = ImageList_Create(4, 2, ILC_COLOR32, 2, 1);
    EXPECT_EQ(0, ImageList_AddMasked(plain, strip, kKey));
    CCanvas c;
    ImageList_Draw(masked, 0, c.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(kKey, GetPixel(c.dc, 0, 0));    // not masked: drawn
    EXPECT_EQ(kWhite, GetPixel(c.dc, 1, 0));  // masked
    ImageList_Draw(plain, 1, c.dc, 4, 0, ILD_TRANSPARENT);
    EXPECT_EQ(kKey, GetPixel(c.dc, 7, 0));  // a list without a mask draws every pixel
    ImageList_Destroy(masked);
    ImageList_Destroy(plain);
    DeleteObject(mask);
    DeleteObject(strip);
}

TEST(ImageList, LoadsAStripFromABitmapResource)
{
    // Resource 300 of this program: three 3 x 2 images, magenta keyed (PopupTests.mvrc).
    HIMAGELIST list = ImageList_LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(300), 3, 1, kKey);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(3, ImageList_GetImageCount(list));
    CCanvas c;
    ImageList_Draw(list, 2, c.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(c.dc, 0, 0));
    EXPECT_EQ(kWhite, GetPixel(c.dc, 2, 1));
    ImageList_Destroy(list);
    EXPECT_EQ(nullptr, ImageList_LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(30000), 3, 1, kKey));
}
