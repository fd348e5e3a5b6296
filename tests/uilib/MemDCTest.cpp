// CMemDC: drawing goes to an off-screen copy of the target's clip box, in the target's
// coordinates, and only the clip box comes back to the target.

#include "CMemDC.h"

#include <gtest/gtest.h>

TEST(MemDC, DrawsOffScreenAndCopiesOnlyTheClipBoxBack)
{
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 100, 60));
    CBitmap* pOld = target.SelectObject(&bitmap);
    target.FillSolidRect(0, 0, 100, 60, RGB(0, 0, 255));
    target.IntersectClipRect(20, 10, 70, 40);
    {
        CMemDC memDC(&target);
        ASSERT_TRUE(memDC.IsOffScreen());
        EXPECT_EQ(CRect(20, 10, 70, 40), memDC.GetClipBox());
        // Drawn over the whole area in the target's coordinates; nothing shows yet.
        memDC.FillSolidRect(0, 0, 100, 60, RGB(255, 0, 0));
        EXPECT_EQ(RGB(0, 0, 255), target.GetPixel(30, 20));
    }
    target.SelectClipRgn(nullptr);
    EXPECT_EQ(RGB(255, 0, 0), target.GetPixel(20, 10));
    EXPECT_EQ(RGB(255, 0, 0), target.GetPixel(69, 39));
    EXPECT_EQ(RGB(0, 0, 255), target.GetPixel(19, 10)) << "outside the clip box stays";
    EXPECT_EQ(RGB(0, 0, 255), target.GetPixel(70, 39));
    target.SelectObject(pOld);
    ::ReleaseDC(nullptr, screen.Detach());
}
