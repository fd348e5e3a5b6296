// An owner-drawn item with a resource bitmap: the bitmap centred with magenta left out, and the
// push-button frame following the pressed state.
#include "OwnerDrawnBitmap.h"

#include "GdiDc.h"
#include "GdiObjects.h"
#include "ModuleApi.h"
#include "PaintApi.h"

#include <gtest/gtest.h>

namespace
{
    const COLORREF kBack = RGB(0, 128, 0);
    const COLORREF kCross = RGB(0xA0, 0x10, 0x10);   // the delete button's cross (148)

    // A 21 x 19 item on a green background, drawn once.
    struct CItem
    {
        CItem()
        {
            HDC hScreen = ::GetDC(nullptr);
            hdc = CreateCompatibleDC(hScreen);
            hBitmap = CreateCompatibleBitmap(hScreen, 21, 19);
            ::ReleaseDC(nullptr, hScreen);
            hOld = SelectObject(hdc, hBitmap);
            HBRUSH hBrush = CreateSolidBrush(kBack);
            RECT rc = {0, 0, 21, 19};
            FillRect(hdc, &rc, hBrush);
            DeleteObject(hBrush);
        }
        ~CItem()
        {
            SelectObject(hdc, hOld);
            DeleteObject(hBitmap);
            DeleteDC(hdc);
        }
        BOOL Draw(HINSTANCE hModule, UINT nId, UINT uState, BOOL bButton)
        {
            DRAWITEMSTRUCT item = {};
            item.CtlType = ODT_BUTTON;
            item.itemState = uState;
            item.hDC = hdc;
            item.rcItem = {0, 0, 21, 19};
            return DrawOwnerDrawnMenuBitmap(hModule, nId, &item, bButton);
        }
        HDC hdc = nullptr;
        HBITMAP hBitmap = nullptr;
        HGDIOBJ hOld = nullptr;
    };
}

TEST(OwnerDrawnBitmapTest, TheBitmapIsCentredWithoutItsMagentaAndTheButtonFrameFollowsThePress)
{
    static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
    const HINSTANCE hModule = static_cast<HINSTANCE>(s_hLibrary);

    COLORREF corner[2] = {};
    const struct
    {
        UINT uState;
        BOOL bButton;
    } cases[] = {{0, FALSE}, {0, TRUE}, {ODS_SELECTED, TRUE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.uState << ", button " << c.bButton);
        CItem item;
        ASSERT_TRUE(item.Draw(hModule, 148, c.uState, c.bButton));
        // The 9 x 9 cross sits at (6, 5): its centre is drawn, its magenta corners are not.
        EXPECT_EQ(kCross, GetPixel(item.hdc, 10, 9));
        EXPECT_EQ(kCross, GetPixel(item.hdc, 6, 5));
        EXPECT_EQ(kBack, GetPixel(item.hdc, 7, 5));
        EXPECT_EQ(kBack, GetPixel(item.hdc, 10, 5));
        if (!c.bButton)
            EXPECT_EQ(kBack, GetPixel(item.hdc, 0, 0)) << "a menu item has no frame";
        else
        {
            EXPECT_NE(kBack, GetPixel(item.hdc, 0, 0));
            corner[c.uState == ODS_SELECTED ? 1 : 0] = GetPixel(item.hdc, 0, 0);
        }
    }
    EXPECT_NE(corner[0], corner[1]) << "raised and pressed frames differ";

    // A bitmap the module lacks: nothing but the frame.
    CItem missing;
    EXPECT_FALSE(missing.Draw(hModule, 59999, 0, TRUE));
    EXPECT_EQ(kBack, GetPixel(missing.hdc, 10, 9));
    EXPECT_FALSE(DrawOwnerDrawnMenuBitmap(hModule, 148, nullptr, TRUE));
}
