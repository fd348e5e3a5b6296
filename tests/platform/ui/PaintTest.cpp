// Painting: update regions, WM_PAINT only for invalid windows, erasing, clipping of children,
// scrolling, redraw control, and a rendered window saved as a PNG.

#include "UiTestSupport.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace
{
class PaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        CMessageLog::Get().handler = nullptr;
        m_top = CreateTestWindow(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 120);
        m_child = CreateTestWindow(WS_CHILD | WS_VISIBLE, 20, 20, 60, 40, m_top, 1);
        HeadlessPumpMessages();
        CMessageLog::Get().Clear();
    }
    void TearDown() override
    {
        CMessageLog::Get().handler = nullptr;
        if (IsWindow(m_top))
            DestroyWindow(m_top);
        HeadlessPumpMessages();
    }
    HWND m_top = nullptr;
    HWND m_child = nullptr;
};

TEST_F(PaintTest, PaintOnlyForInvalidWindowsAndEndPaintClearsTheRegion)
{
    CMessageLog& log = CMessageLog::Get();
    HeadlessPumpMessages();
    EXPECT_EQ(0, log.Count(WM_PAINT));
    RECT r;
    EXPECT_FALSE(GetUpdateRect(m_top, &r, FALSE));

    RECT bad{100, 10, 150, 30};
    InvalidateRect(m_top, &bad, TRUE);
    ASSERT_TRUE(GetUpdateRect(m_top, &r, FALSE));
    EXPECT_TRUE(EqualRect(&bad, &r));
    RECT rcPaint{};
    bool erased = false;
    log.handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* res) {
        if (msg == WM_ERASEBKGND)
            erased = true;
        if (msg != WM_PAINT || hwnd != m_top)
            return false;
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        rcPaint = ps.rcPaint;
        EndPaint(hwnd, &ps);
        *res = 0;
        return true;
    };
    HeadlessPumpMessages();
    EXPECT_EQ(1, log.Count(WM_PAINT, m_top));
    EXPECT_EQ(0, log.Count(WM_PAINT, m_child));  // the child was not under the rectangle
    EXPECT_TRUE(EqualRect(&bad, &rcPaint));
    EXPECT_TRUE(erased);
    EXPECT_FALSE(GetUpdateRect(m_top, &r, FALSE));
    HeadlessPumpMessages();
    EXPECT_EQ(1, log.Count(WM_PAINT, m_top));

    // ValidateRect removes what is pending; hidden windows do not paint.
    InvalidateRect(m_top, nullptr, FALSE);
    ValidateRect(m_top, nullptr);
    HeadlessPumpMessages();
    EXPECT_EQ(1, log.Count(WM_PAINT, m_top));
    ShowWindow(m_child, SW_HIDE);
    InvalidateRect(m_child, nullptr, TRUE);
    HeadlessPumpMessages();
    EXPECT_EQ(0, log.Count(WM_PAINT, m_child));

    // UpdateWindow paints at once, WM_SETREDRAW FALSE holds painting back.
    ShowWindow(m_child, SW_SHOW);
    HeadlessPumpMessages();
    log.Clear();
    SendMessage(m_top, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(m_top, nullptr, TRUE);
    HeadlessPumpMessages();
    EXPECT_EQ(0, log.Count(WM_PAINT, m_top));
    SendMessage(m_top, WM_SETREDRAW, TRUE, 0);
    UpdateWindow(m_top);
    EXPECT_EQ(1, log.Count(WM_PAINT, m_top));
}

TEST_F(PaintTest, EraseUsesTheClassBrushAndChildrenAreClipped)
{
    CMessageLog::Get().handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* res) {
        if (msg == WM_ERASEBKGND && hwnd == m_top)
        {
            RECT rc;
            GetClientRect(hwnd, &rc);
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(reinterpret_cast<HDC>(wParam), &rc, b);  // WS_CLIPCHILDREN keeps the child intact
            DeleteObject(b);
            *res = 1;
            return true;
        }
        return false;
    };
    RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(m_top, 5, 5));
    EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_top, 30, 30));  // the child's white background
    EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_child, 0, 0));
    EXPECT_EQ(CLR_INVALID, HeadlessGetPixel(m_child, 60, 0));

    // A child DC never draws outside the child.
    HDC hdc = GetDC(m_child);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT big{-50, -50, 500, 500};
    FillRect(hdc, &big, red);
    ReleaseDC(m_child, hdc);
    DeleteObject(red);
    EXPECT_EQ(RGB(255, 0, 0), HeadlessGetPixel(m_child, 59, 39));
    EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(m_top, 80, 30));
    EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(m_top, 19, 19));
}

TEST_F(PaintTest, ScrollWindowMovesPixelsAndInvalidatesTheRest)
{
    HeadlessPumpMessages();
    HDC hdc = GetDC(m_top);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT block{100, 80, 110, 90};
    FillRect(hdc, &block, green);
    ReleaseDC(m_top, hdc);
    DeleteObject(green);
    ShowWindow(m_child, SW_HIDE);
    HeadlessPumpMessages();
    ValidateRect(m_top, nullptr);
    RECT update;
    ScrollWindowEx(m_top, 0, -20, nullptr, nullptr, nullptr, &update, SW_INVALIDATE);
    EXPECT_EQ(RGB(0, 255, 0), HeadlessGetPixel(m_top, 105, 65));
    EXPECT_EQ(100, update.top);
    EXPECT_EQ(120, update.bottom);
    RECT r;
    ASSERT_TRUE(GetUpdateRect(m_top, &r, FALSE));
    EXPECT_EQ(100, r.top);
}

// Every pixel of the window read back after a scroll: a pixel moves where both its place and
// its target are inside the scroll's clip and the window's visible part (the child clips its
// parent), and every other pixel stays as it was.
TEST_F(PaintTest, ScrollWindowMovesExactlyThePixelsInsideTheClipAndTheVisiblePart)
{
    RECT client;
    GetClientRect(m_top, &client);
    const int cx = client.right;
    const int cy = client.bottom;
    RECT childRect;
    GetWindowRect(m_child, &childRect);
    const struct
    {
        int dx;
        int dy;
        bool bScroll;
        RECT scroll;
        bool bClip;
        RECT clip;
    } cases[] = {
        {0, -20, false, {}, false, {}},
        {13, 7, false, {}, false, {}},
        {-9, 5, true, {30, 10, 170, 100}, false, {}},
        {6, -4, true, {0, 0, 200, 120}, true, {10, 15, 150, 90}},
        {-3, -11, true, {5, 5, 120, 70}, true, {0, 30, 190, 110}},
        {250, 0, false, {}, false, {}},
    };
    // A colour of its own for every pixel.
    std::vector<uint32_t> pattern(static_cast<size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            pattern[static_cast<size_t>(y) * cx + x] = (static_cast<uint32_t>(x) << 16) | (y << 8) | ((x * 7 + y * 13) & 255);
    HBITMAP hPattern = CreateBitmap(cx, cy, 1, 32, pattern.data());
    ASSERT_NE(nullptr, hPattern);
    for (const auto& c : cases)
    {
        HeadlessPumpMessages();
        HDC hdc = GetDC(m_top);
        HDC hdcPattern = CreateCompatibleDC(hdc);
        HGDIOBJ hOld = SelectObject(hdcPattern, hPattern);
        BitBlt(hdc, 0, 0, cx, cy, hdcPattern, 0, 0, SRCCOPY);
        SelectObject(hdcPattern, hOld);
        DeleteDC(hdcPattern);
        ReleaseDC(m_top, hdc);
        std::vector<COLORREF> before(static_cast<size_t>(cx) * cy);
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                before[static_cast<size_t>(y) * cx + x] = HeadlessGetPixel(m_top, x, y);
        ValidateRect(m_top, nullptr);
        ScrollWindowEx(m_top, c.dx, c.dy, c.bScroll ? &c.scroll : nullptr, c.bClip ? &c.clip : nullptr, nullptr, nullptr, 0);
        RECT clip = client;
        if (c.bClip)
            IntersectRect(&clip, &clip, &c.clip);
        RECT src;
        IntersectRect(&src, c.bScroll ? &c.scroll : &client, &clip);
        auto visible = [&](int x, int y) {
            const POINT pt{x, y};
            return PtInRect(&clip, pt) && !PtInRect(&childRect, pt);
        };
        int nWrong = 0;
        for (int y = 0; y < cy && nWrong < 5; ++y)
            for (int x = 0; x < cx && nWrong < 5; ++x)
            {
                const int sx = x - c.dx;
                const int sy = y - c.dy;
                const bool bMoved = visible(x, y) && PtInRect(&src, POINT{sx, sy}) && visible(sx, sy);
                const COLORREF expected = bMoved ? before[static_cast<size_t>(sy) * cx + sx] : before[static_cast<size_t>(y) * cx + x];
                const COLORREF got = HeadlessGetPixel(m_top, x, y);
                if (got != expected)
                {
                    ++nWrong;
                    ADD_FAILURE() << "scroll by " << c.dx << "," << c.dy << ": pixel " << x << "," << y << " is " << std::hex
                                  << got << ", not " << expected;
                }
            }
    }
    // The pattern reached the window: the scrolls above moved distinct pixels.
    EXPECT_EQ(RGB(150, 3, (150 * 7 + 3 * 13) & 255), HeadlessGetPixel(m_top, 150, 3));
    DeleteObject(hPattern);
}

TEST_F(PaintTest, RenderedWindowSavedAsPng)
{
    HBITMAP bmp = nullptr;
    CMessageLog::Get().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* res) {
        if (msg != WM_PAINT || hwnd != m_top)
            return false;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        // Text.
        LOGFONT lf{};
        lf.lfHeight = -14;
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ oldFont = SelectObject(hdc, font);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, RGB(0, 0, 0));
        RECT textRect{100, 0, 200, 20};
        DrawText(hdc, u"Morvane", -1, &textRect, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
        SelectObject(hdc, oldFont);
        DeleteObject(font);
        // Lines.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HGDIOBJ oldPen = SelectObject(hdc, pen);
        MoveToEx(hdc, 0, 100, nullptr);
        LineTo(hdc, 200, 100);
        SelectObject(hdc, oldPen);
        DeleteObject(pen);
        // A bitmap through a memory DC, then alpha blended at half strength.
        HDC mem = CreateCompatibleDC(hdc);
        bmp = CreateCompatibleBitmap(hdc, 10, 10);
        HGDIOBJ oldBmp = SelectObject(mem, bmp);
        RECT all{0, 0, 10, 10};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
        FillRect(mem, &all, blue);
        DeleteObject(blue);
        BitBlt(hdc, 100, 40, 10, 10, mem, 0, 0, SRCCOPY);
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
        AlphaBlend(hdc, 150, 40, 10, 10, mem, 0, 0, 10, 10, bf);
        SelectObject(mem, oldBmp);
        DeleteDC(mem);
        EndPaint(hwnd, &ps);
        *res = 0;
        return true;
    };
    InvalidateRect(m_top, nullptr, TRUE);
    HeadlessPumpMessages();

    EXPECT_EQ(RGB(255, 0, 0), HeadlessGetPixel(m_top, 50, 100));
    EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_top, 50, 101));
    EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_top, 200 - 1, 99));
    EXPECT_EQ(RGB(0, 0, 200), HeadlessGetPixel(m_top, 105, 45));
    COLORREF blended = HeadlessGetPixel(m_top, 155, 45);
    EXPECT_NEAR(127, GetRValue(blended), 2);
    EXPECT_NEAR(227, GetBValue(blended), 2);
    // Some dark text pixels inside the text rectangle, none below it.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 100; x < 200; ++x)
            if (GetRValue(HeadlessGetPixel(m_top, x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 20);
    for (int x = 100; x < 200; ++x)
        EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_top, x, 25));

    std::string path = TestEnvironment::ScratchDir() + "/window.png";
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(m_top, path.c_str()));
    std::ifstream png(path, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(magic, 8));
    EXPECT_EQ(E_INVALIDARG, HeadlessSaveWindowPng(nullptr, path.c_str()));
    EXPECT_EQ(E_FAIL, HeadlessSaveWindowPng(m_top, "/nonexistent-folder/x.png"));
    DeleteObject(bmp);
}

TEST_F(PaintTest, LockWindowUpdateHoldsDrawingBack)
{
    HeadlessPumpMessages();
    ASSERT_TRUE(LockWindowUpdate(m_top));
    EXPECT_FALSE(LockWindowUpdate(m_child));
    HDC hdc = GetDC(m_top);
    RECT rc{0, 0, 10, 10};
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(m_top, hdc);
    EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_top, 5, 5));
    hdc = GetDCEx(m_top, nullptr, DCX_LOCKWINDOWUPDATE);
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(m_top, hdc);
    EXPECT_EQ(RGB(0, 0, 0), HeadlessGetPixel(m_top, 5, 5));
    ASSERT_TRUE(LockWindowUpdate(nullptr));
    RECT r;
    EXPECT_TRUE(GetUpdateRect(m_top, &r, FALSE));  // unlocking invalidates
}
}  // namespace
