// Painting: update regions, WM_PAINT only for invalid windows, erasing, clipping of children,
// scrolling, redraw control, and a rendered window saved as a PNG.

#include "UiInternal.h"
#include "UiTestSupport.h"

#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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
        {0, 0, true, {20, 10, 160, 90}, false, {}},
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

    std::string path = PicturePath("paint-window");
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(m_top, path.c_str()));
    std::ifstream png(path, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(magic, 8));
    EXPECT_EQ(E_INVALIDARG, HeadlessSaveWindowPng(nullptr, path.c_str()));
    EXPECT_EQ(E_FAIL, HeadlessSaveWindowPng(m_top, "/nonexistent-folder/x.png"));
    DeleteObject(bmp);
}

// The message fetch looks for a window to paint only while its thread has a paint pending:
// every way of making a paint due counts the window (and the paint arrives), every way of
// settling it, or destroying the window, takes it off the count again.
TEST_F(PaintTest, EveryDuePaintIsCountedAndArrivesAndTheCountReturnsToZero)
{
    CMessageLog& log = CMessageLog::Get();
    const DWORD thread = GetCurrentThreadId();
    HeadlessPumpMessages();
    ASSERT_EQ(0, UiPendingPaintCount(thread));
    const RECT part{5, 5, 15, 15};
    struct Case
    {
        const char* what;
        std::function<void(HWND top, HWND child)> make;
        bool child;   // the child paints, else the top window
    };
    const std::vector<Case> cases = {
        {"InvalidateRect", [&](HWND top, HWND) { InvalidateRect(top, &part, TRUE); }, false},
        {"InvalidateRect of a child", [&](HWND, HWND child) { InvalidateRect(child, nullptr, FALSE); }, true},
        {"RedrawWindow without children", [&](HWND top, HWND) { RedrawWindow(top, &part, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN); }, false},
        {"RDW_INTERNALPAINT", [](HWND top, HWND) { RedrawWindow(top, nullptr, nullptr, RDW_INTERNALPAINT); }, false},
        {"RDW_FRAME", [](HWND top, HWND) { RedrawWindow(top, nullptr, nullptr, RDW_FRAME); }, false},
        {"a child resized", [](HWND, HWND child) { SetWindowPos(child, nullptr, 0, 0, 70, 50, SWP_NOMOVE | SWP_NOZORDER); }, true},
        {"a child shown", [](HWND, HWND child) { ShowWindow(child, SW_HIDE); ShowWindow(child, SW_SHOW); }, true},
        {"ScrollWindowEx", [](HWND top, HWND) { ScrollWindowEx(top, 0, -10, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessPumpMessages();
        log.Clear();
        c.make(m_top, m_child);
        EXPECT_GT(UiPendingPaintCount(thread), 0);
        HeadlessPumpMessages();
        EXPECT_GE(log.Count(WM_PAINT, c.child ? m_child : m_top), 1);
        EXPECT_EQ(0, UiPendingPaintCount(thread));
    }

    // Settled without a paint: validated, or its flags taken back.
    InvalidateRect(m_top, nullptr, FALSE);
    InvalidateRect(m_child, nullptr, FALSE);
    EXPECT_EQ(2, UiPendingPaintCount(thread));
    ValidateRect(m_top, nullptr);
    ValidateRect(m_child, nullptr);
    EXPECT_EQ(0, UiPendingPaintCount(thread));
    RedrawWindow(m_top, nullptr, nullptr, RDW_FRAME | RDW_INTERNALPAINT);
    EXPECT_EQ(1, UiPendingPaintCount(thread));
    RedrawWindow(m_top, nullptr, nullptr, RDW_NOFRAME | RDW_NOINTERNALPAINT);
    EXPECT_EQ(0, UiPendingPaintCount(thread));
    HDC hdc = GetDCEx(m_child, nullptr, DCX_VALIDATE);
    ReleaseDC(m_child, hdc);
    InvalidateRect(m_child, nullptr, FALSE);
    hdc = GetDCEx(m_child, nullptr, DCX_VALIDATE | DCX_INTERSECTUPDATE);
    ReleaseDC(m_child, hdc);
    EXPECT_EQ(0, UiPendingPaintCount(thread));

    // A paint due where it cannot be painted (a hidden window, one whose redraw is off) waits
    // without being found, however often the queue is asked, and arrives once the window can
    // be painted.
    ShowWindow(m_child, SW_HIDE);
    HeadlessPumpMessages();
    InvalidateRect(m_child, nullptr, FALSE);
    log.Clear();
    for (int i = 0; i < 3; ++i)
        HeadlessPumpMessages();
    EXPECT_EQ(0, log.Count(WM_PAINT, m_child));
    ShowWindow(m_child, SW_SHOW);
    HeadlessPumpMessages();
    EXPECT_GE(log.Count(WM_PAINT, m_child), 1);
    SendMessage(m_child, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(m_child, nullptr, FALSE);
    log.Clear();
    HeadlessPumpMessages();
    HeadlessPumpMessages();
    EXPECT_EQ(0, log.Count(WM_PAINT, m_child));
    SendMessage(m_child, WM_SETREDRAW, TRUE, 0);
    HeadlessPumpMessages();
    EXPECT_GE(log.Count(WM_PAINT, m_child), 1);
    EXPECT_EQ(0, UiPendingPaintCount(thread));

    // A child moved to another parent with its paint due takes it along: it paints there, and
    // neither parent keeps it counted.
    HWND other = CreateTestWindow(WS_POPUP | WS_VISIBLE, 210, 0, 100, 100);
    HeadlessPumpMessages();
    InvalidateRect(m_child, nullptr, FALSE);
    log.Clear();
    SetParent(m_child, other);
    HeadlessPumpMessages();
    EXPECT_GE(log.Count(WM_PAINT, m_child), 1);
    EXPECT_EQ(0, UiPendingPaintCount(thread));
    SetParent(m_child, m_top);
    HeadlessPumpMessages();
    DestroyWindow(other);
    HeadlessPumpMessages();
    EXPECT_EQ(0, UiPendingPaintCount(thread));

    // A window destroyed with a paint due leaves the count (what it uncovers in its parent is
    // painted there).
    InvalidateRect(m_child, nullptr, FALSE);
    EXPECT_EQ(1, UiPendingPaintCount(thread));
    log.Clear();
    DestroyWindow(m_child);
    HeadlessPumpMessages();
    EXPECT_EQ(0, log.Count(WM_PAINT, m_child));
    EXPECT_EQ(0, UiPendingPaintCount(thread));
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

// A window's DC keeps the area it may draw on between calls (a skin is tiled by many small
// blits); every change of the window tree must drop it. A panel at (10,10) holds a window that
// clips its siblings and children at the panel's (0,0), 100 x 60, a sibling above it at (120,0),
// 40 x 40, a hidden sibling above it at (0,0), 30 x 20, and a child at (70,40), 20 x 10. The
// window's DC is taken once and filled red across its whole client area; the tree changes; the
// same DC fills blue. A point is blue after the change exactly when the window may draw there
// then: a kept area gone stale paints where it must not, or leaves out what it now may.
class DrawAreaTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_top = CreateTestWindow(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 120);
        m_panel = CreateTestWindow(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 180, 100, m_top, 1);
        // Children made first are above those made after.
        m_sibling = CreateTestWindow(WS_CHILD | WS_VISIBLE, 120, 0, 40, 40, m_panel, 2);
        m_hidden = CreateTestWindow(WS_CHILD, 0, 0, 30, 20, m_panel, 3);
        m_window = CreateTestWindow(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 100, 60, m_panel, 4);
        m_child = CreateTestWindow(WS_CHILD | WS_VISIBLE, 70, 40, 20, 10, m_window, 5);
        HeadlessPumpMessages();
    }
    void TearDown() override
    {
        if (IsWindow(m_top))
            DestroyWindow(m_top);
        HeadlessPumpMessages();
    }
    static void Fill(HDC hdc, COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{-1000, -1000, 1000, 1000};
        FillRect(hdc, &all, brush);
        DeleteObject(brush);
    }
    void Overlap()  // the sibling above, moved over the window's middle
    {
        SetWindowPos(m_sibling, nullptr, 50, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND m_top = nullptr, m_panel = nullptr, m_sibling = nullptr, m_hidden = nullptr, m_window = nullptr, m_child = nullptr;
};

TEST_F(DrawAreaTest, EveryChangeOfTheWindowTreeRenewsTheAreaADcDrawsOn)
{
    struct Point
    {
        int x, y;  // in the top-level window
        bool before, after;
    };
    struct Case
    {
        const char* name;
        std::function<void(DrawAreaTest&)> prepare;
        std::function<void(DrawAreaTest&)> change;
        std::vector<Point> points;
    };
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    const UINT keep = SWP_NOZORDER | SWP_NOACTIVATE;
    const std::vector<Case> cases = {
        {"a sibling above moved over it", nullptr, [](DrawAreaTest& t) { t.Overlap(); }, {{65, 15, true, false}}},
        {"a sibling above moved off it", [](DrawAreaTest& t) { t.Overlap(); },
         [&](DrawAreaTest& t) { SetWindowPos(t.m_sibling, nullptr, 120, 0, 0, 0, SWP_NOSIZE | keep); }, {{65, 15, false, true}}},
        {"a sibling above grown over it", nullptr,
         [&](DrawAreaTest& t) { SetWindowPos(t.m_sibling, nullptr, 90, 0, 70, 40, keep); }, {{105, 15, true, false}}},
        {"a sibling above shown", nullptr, [](DrawAreaTest& t) { ShowWindow(t.m_hidden, SW_SHOWNA); }, {{15, 15, true, false}}},
        {"a sibling above hidden", [](DrawAreaTest& t) { t.Overlap(); },
         [](DrawAreaTest& t) { ShowWindow(t.m_sibling, SW_HIDE); }, {{65, 15, false, true}}},
        {"a sibling above destroyed", [](DrawAreaTest& t) { t.Overlap(); },
         [](DrawAreaTest& t) { DestroyWindow(t.m_sibling); }, {{65, 15, false, true}}},
        {"a sibling put below it", [](DrawAreaTest& t) { t.Overlap(); },
         [](DrawAreaTest& t) { SetWindowPos(t.m_sibling, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {{65, 15, false, true}}},
        {"it raised above its siblings", [](DrawAreaTest& t) { t.Overlap(); },
         [](DrawAreaTest& t) { SetWindowPos(t.m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {{65, 15, false, true}}},
        {"a child made in it", nullptr,
         [](DrawAreaTest& t) { CreateTestWindow(WS_CHILD | WS_VISIBLE, 0, 0, 30, 20, t.m_window, 6); }, {{15, 15, true, false}}},
        {"its child moved", nullptr,
         [&](DrawAreaTest& t) { SetWindowPos(t.m_child, nullptr, 0, 0, 0, 0, SWP_NOSIZE | keep); },
         {{85, 55, false, true}, {15, 15, true, false}}},
        {"its child hidden", nullptr, [](DrawAreaTest& t) { ShowWindow(t.m_child, SW_HIDE); }, {{85, 55, false, true}}},
        {"its child destroyed", nullptr, [](DrawAreaTest& t) { DestroyWindow(t.m_child); }, {{85, 55, false, true}}},
        {"it moved", nullptr, [&](DrawAreaTest& t) { SetWindowPos(t.m_window, nullptr, 20, 0, 0, 0, SWP_NOSIZE | keep); },
         {{15, 15, true, false}, {125, 15, false, true}}},
        {"it grew", nullptr, [&](DrawAreaTest& t) { SetWindowPos(t.m_window, nullptr, 0, 0, 120, 60, SWP_NOMOVE | keep); },
         {{115, 15, false, true}, {135, 15, false, false}}},
        {"its parent moved", nullptr, [&](DrawAreaTest& t) { SetWindowPos(t.m_panel, nullptr, 40, 10, 0, 0, SWP_NOSIZE | keep); },
         {{15, 15, true, false}, {125, 15, false, true}}},
        {"its parent shrank", nullptr, [&](DrawAreaTest& t) { SetWindowPos(t.m_panel, nullptr, 0, 0, 30, 100, SWP_NOMOVE | keep); },
         {{45, 15, true, false}, {25, 15, true, true}}},
        {"it moved to another parent", nullptr, [](DrawAreaTest& t) { SetParent(t.m_window, t.m_top); },
         {{5, 5, false, true}, {105, 65, true, false}}},
        {"its clipping of siblings ended", [](DrawAreaTest& t) { t.Overlap(); },
         [&](DrawAreaTest& t) { SetWindowLongPtr(t.m_window, GWL_STYLE, style & ~WS_CLIPSIBLINGS); }, {{65, 15, false, true}}},
        {"its clipping of children ended", nullptr,
         [&](DrawAreaTest& t) { SetWindowLongPtr(t.m_window, GWL_STYLE, style & ~WS_CLIPCHILDREN); }, {{85, 55, false, true}}},
        {"its client area narrowed by a scroll bar", nullptr, [](DrawAreaTest& t) { ShowScrollBar(t.m_window, SB_VERT, TRUE); },
         {{108, 15, true, false}}},
        {"its top-level window narrowed", nullptr,
         [&](DrawAreaTest& t) { SetWindowPos(t.m_top, nullptr, 0, 0, 60, 120, SWP_NOMOVE | keep); },
         {{55, 15, true, true}, {5, 16, false, false}}},
        {"it hidden", nullptr, [](DrawAreaTest& t) { ShowWindow(t.m_window, SW_HIDE); }, {{15, 15, true, false}}},
        {"its parent's redraw turned off", nullptr, [](DrawAreaTest& t) { SendMessage(t.m_panel, WM_SETREDRAW, FALSE, 0); },
         {{15, 15, true, false}}},
        {"its parent locked", nullptr, [](DrawAreaTest& t) { LockWindowUpdate(t.m_panel); }, {{15, 15, true, false}}},
    };
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.prepare)
            c.prepare(*this);
        HDC hdc = GetDC(m_window);
        Fill(hdc, red);
        for (const Point& p : c.points)
            EXPECT_EQ(p.before, HeadlessGetPixel(m_top, p.x, p.y) == red) << "before, at " << p.x << "," << p.y;
        c.change(*this);
        Fill(hdc, blue);
        for (const Point& p : c.points)
            EXPECT_EQ(p.after, HeadlessGetPixel(m_top, p.x, p.y) == blue) << "after, at " << p.x << "," << p.y;
        ReleaseDC(m_window, hdc);
        LockWindowUpdate(nullptr);
    }
}

// The area is kept per kind of DC: the client area and the whole window, with and without
// clipping of siblings and children asked by the DC.
TEST_F(DrawAreaTest, EachKindOfDcKeepsItsOwnArea)
{
    SetWindowLongPtr(m_window, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_BORDER);
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Overlap();
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
    struct Kind
    {
        const char* name;
        bool window;
        DWORD flags;
        COLORREF colour;
        bool border, underSibling, underChild;
    };
    const Kind kinds[] = {
        {"client", false, 0, red, false, true, true},
        {"client, clipping siblings", false, DCX_CLIPSIBLINGS, blue, false, false, true},
        {"client, clipping children", false, DCX_CLIPCHILDREN, green, false, true, false},
        {"whole window", true, 0, RGB(255, 255, 0), true, true, true},
    };
    // Twice: the second round draws through the areas the first one kept.
    for (int round = 0; round < 2; ++round)
        for (const Kind& k : kinds)
        {
            SCOPED_TRACE(k.name);
            HDC hdc = k.window ? GetWindowDC(m_window) : GetDCEx(m_window, nullptr, k.flags);
            Fill(hdc, k.colour);
            ReleaseDC(m_window, hdc);
            EXPECT_EQ(k.border, HeadlessGetPixel(m_top, 10, 10) == k.colour);
            EXPECT_EQ(k.underSibling, HeadlessGetPixel(m_top, 65, 15) == k.colour);
            EXPECT_EQ(k.underChild, HeadlessGetPixel(m_top, 85, 55) == k.colour);
            EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(m_top, 5, 5));  // outside, untouched
        }
}
}  // namespace
