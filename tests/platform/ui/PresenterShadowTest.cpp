// What the presenter sends the display: the copy of a window's pixels finds the rectangles that
// changed (nothing for a repaint of the same pixels), and every kind of drawing marks a box
// around what it changed, so that comparing only inside it misses nothing.

#include "Headless.h"
#include "PresenterShadow.h"
#include "UiTestSupport.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Rectangles are compared as text so that a failed check prints the coordinates themselves. An
// empty list gives an empty string, which is what the tests compare with when they expect no
// changes.
std::string Text(const std::vector<RECT>& rects)
{
    std::string s;
    for (const RECT& r : rects)
        s += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + "}";
    return s;
}

// A surface of 80 x 48 pixels (wider than the 64 x 48 window it backs) in a copy taken in full.
TEST(PresenterShadow, OnlyTheRectanglesThatChangedAreFound)
{
    // Each row of the surface holds 80 pixels (320 bytes), of which columns 64 to 79 lie outside
    // the window.
    constexpr int kW = 80, kH = 48, kWindowW = 64;
    struct Write
    {
        int x, y;
        uint32_t px;
    };
    struct
    {
        const char* what;
        std::vector<Write> writes;
        // Right and bottom are exclusive: the pixel at 10,5 gives {10,5,11,6}. A joined rectangle
        // spans the untouched rows between its changes too, so writes in rows 5 and 7 over columns
        // 10 to 12 give {10,5,13,8}.
        std::vector<RECT> expected;
    } cases[] = {
        {"nothing drawn", {}, {}},
        {"the same pixels drawn again", {{5, 5, 0xFF102030u}, {6, 5, 0xFF102030u}}, {}},
        {"one pixel", {{10, 5, 1}}, {{10, 5, 11, 6}}},
        {"a run as wide as its changes", {{10, 5, 1}, {12, 5, 1}, {11, 7, 1}}, {{10, 5, 13, 8}}},
        {"rows a few apart join", {{3, 10, 1}, {30, 18, 1}}, {{3, 10, 31, 19}}},
        {"rows far apart stay apart", {{3, 2, 1}, {30, 40, 1}}, {{3, 2, 4, 3}, {30, 40, 31, 41}}},
        {"beyond the window's width is not shown", {{70, 20, 1}, {63, 21, 1}}, {{63, 21, 64, 22}}},
        {"the window's corners", {{0, 0, 1}, {kWindowW - 1, kH - 1, 1}}, {{0, 0, 1, 1}, {63, 47, 64, 48}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Surface and copy are new for each case, so no case sees the writes of another.
        std::vector<uint32_t> surface(kW * kH, 0xFF102030u);
        CPresenterShadow shadow;
        shadow.Reset(kWindowW, kH);
        std::vector<RECT> changes;
        const RECT all{0, 0, kW, kH};
        // The empty area shows that the first call after Reset ignores it. This call also fills
        // the copy with the background, without which the writes below could not be told from the
        // rest.
        shadow.TakeChanges(reinterpret_cast<const BYTE*>(surface.data()), kW, kH, kW * 4, RECT{}, &changes);
        ASSERT_EQ(Text({{0, 0, kWindowW, kH}}), Text(changes)) << "after a reset the whole window, whatever the area";
        // The index steps by the surface's width, not the window's: 63,21 is element 21 * 80 + 63
        // = 1743.
        for (const Write& w : c.writes)
            surface[w.y * kW + w.x] = w.px;
        // The area passed is 80 wide on purpose: the write at column 70 must be left out because
        // of the window's width, not because of the area.
        shadow.TakeChanges(reinterpret_cast<const BYTE*>(surface.data()), kW, kH, kW * 4, all, &changes);
        EXPECT_EQ(Text(c.expected), Text(changes));
        shadow.TakeChanges(reinterpret_cast<const BYTE*>(surface.data()), kW, kH, kW * 4, all, &changes);
        EXPECT_EQ("", Text(changes)) << "the copy was brought up to date";
    }
}

// A window of the layer drawn with each kind of drawing call: the box its surface reports holds
// every pixel that changed, and stays inside the child drawn into; the copy compared inside that
// box alone finds the change, and nothing more once it is taken.
TEST(PresenterShadow, EveryKindOfDrawingMarksABoxAroundWhatItChanged)
{
    HWND top = CreateTestWindow(WS_POPUP | WS_VISIBLE, 0, 0, 240, 160);
    HWND child = CreateTestWindow(WS_CHILD | WS_VISIBLE, 100, 60, 80, 50, top, 7);
    ASSERT_NE(nullptr, child);
    // Painting still due from creating the windows is finished here, so that it is not counted as
    // a change made by the first case.
    Pump();
    UpdateWindow(top);
    // The child's place in the top window's surface: its origin 100,60 plus its size 80 x 50.
    const RECT rcChild{100, 60, 180, 110};
    const BYTE* pPixels = nullptr;
    int cx = 0, cy = 0, stride = 0;
    ASSERT_TRUE(HeadlessGetSurface(top, &pPixels, &cx, &cy, &stride));
    CPresenterShadow shadow;
    shadow.Reset(cx, cy);
    std::vector<RECT> changes;
    RECT rcChanged{};
    // Takes the box left by creation and first painting; the copy is then filled from the same
    // pixels, so both start level.
    HeadlessTakeSurfaceChanges(top, &rcChanged);
    shadow.TakeChanges(pPixels, cx, cy, stride, rcChanged, &changes);

    HDC hdcMem = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(hdcMem, 16, 16);
    HGDIOBJ old = SelectObject(hdcMem, hbm);
    RECT rcMem{0, 0, 16, 16};
    FillRect(hdcMem, &rcMem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    struct
    {
        const char* what;
        std::function<void(HDC)> draw;
    } cases[] = {
        {"FillRect", [](HDC dc) { RECT r{5, 5, 20, 15}; FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }},
        {"TextOut", [](HDC dc) { TextOut(dc, 2, 2, u"12:04", 5); }},
        {"TextOut without its background", [](HDC dc) { SetBkMode(dc, TRANSPARENT); TextOut(dc, 2, 20, u"3:59", 4); }},
        {"LineTo", [](HDC dc) { MoveToEx(dc, 0, 40, nullptr); LineTo(dc, 70, 3); }},
        {"SetPixel", [](HDC dc) { SetPixel(dc, 60, 30, RGB(255, 0, 0)); }},
        {"Ellipse", [](HDC dc) { Ellipse(dc, 10, 10, 60, 45); }},
        {"DrawFocusRect", [](HDC dc) { RECT r{3, 3, 40, 30}; DrawFocusRect(dc, &r); }},
        {"BitBlt", [&](HDC dc) { BitBlt(dc, 30, 20, 16, 16, hdcMem, 0, 0, SRCCOPY); }},
        {"a fill past the child's edge", [](HDC dc) { RECT r{-50, -50, 500, 500}; FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))); }},
    };
    // The cases draw over one another in the same child with no repaint between them, so each must
    // change something in what the earlier ones left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A full copy is needed because pPixels points at the surface, not at a snapshot of it.
        const std::vector<BYTE> before(pPixels, pPixels + static_cast<size_t>(stride) * cy);
        HDC dc = GetDC(child);
        c.draw(dc);
        ReleaseDC(child, dc);
        ASSERT_TRUE(HeadlessGetSurface(top, &pPixels, &cx, &cy, &stride));
        ASSERT_TRUE(HeadlessTakeSurfaceChanges(top, &rcChanged));
        int nChanged = 0;
        // The changed pixels are found by comparing the whole surface byte by byte, independently
        // of both the box and the copy. SetPixel at 60,30 in the child, for example, shows up at
        // 160,90 here.
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                if (std::memcmp(&before[y * stride + x * 4], pPixels + y * stride + x * 4, 4) != 0)
                {
                    ++nChanged;
                    ASSERT_TRUE(x >= rcChanged.left && x < rcChanged.right && y >= rcChanged.top && y < rcChanged.bottom)
                        << "pixel " << x << "," << y << " changed outside the box " << Text({rcChanged});
                }
        // Without this, a call that drew nothing would pass the loop above unnoticed.
        EXPECT_GT(nChanged, 0);
        // The last case's fill would span 50,10 to 600,560 on the surface if it were not clipped
        // to the child.
        EXPECT_TRUE(rcChanged.left >= rcChild.left && rcChanged.top >= rcChild.top && rcChanged.right <= rcChild.right &&
                    rcChanged.bottom <= rcChild.bottom)
            << Text({rcChanged}) << " reaches past the child";
        shadow.TakeChanges(pPixels, cx, cy, stride, rcChanged, &changes);
        EXPECT_FALSE(changes.empty());
        // Now the whole surface is compared: a pixel the box had missed would still be old in the
        // copy and would be reported here.
        shadow.TakeChanges(pPixels, cx, cy, stride, RECT{0, 0, cx, cy}, &changes);
        EXPECT_EQ("", Text(changes)) << "the box held every change";
    }
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(hdcMem, old);
    DeleteObject(hbm);
    DeleteDC(hdcMem);
    // Destroying the top window destroys its child too.
    DestroyWindow(top);
}
}  // namespace
