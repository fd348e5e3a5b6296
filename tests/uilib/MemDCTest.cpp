// CMemDC: drawing goes to an off-screen copy of the target's clip box, in the target's
// coordinates, and only the clip box comes back to the target.

#include "CMemDC.h"

#include "Headless.h"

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

namespace
{
// A plain top-level window of the given client size, destroyed with the fixture.
class CPlainWindow
{
public:
    CPlainWindow(int cx, int cy)
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = u"MemDCTestWindow";
        ::RegisterClass(&wc);
        m_hWnd = ::CreateWindowEx(0, u"MemDCTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr, nullptr, nullptr,
                                  nullptr);
    }
    ~CPlainWindow() { ::DestroyWindow(m_hWnd); }
    CPlainWindow(const CPlainWindow&) = delete;
    CPlainWindow& operator=(const CPlainWindow&) = delete;

    HWND m_hWnd = nullptr;
};

// One paint through a CMemDC over the window's DC, clipped to rcClip (empty: the client area),
// filling the whole client area in one colour; gives the memory DC's own clip box.
CRect Paint(HWND hWnd, const CRect& rcClip, COLORREF cr)
{
    CDC target;
    target.Attach(::GetDC(hWnd));
    if (!rcClip.IsRectEmpty())
        target.IntersectClipRect(&rcClip);
    CRect rcClient;
    ::GetClientRect(hWnd, &rcClient);
    CRect rcMem;
    {
        CMemDC memDC(&target);
        EXPECT_TRUE(memDC.IsOffScreen());
        static_cast<CDC&>(memDC).GetClipBox(&rcMem);
        memDC.FillSolidRect(&rcClient, cr);
    }
    ::ReleaseDC(hWnd, target.Detach());
    return rcMem;
}
}  // namespace

// A window's paints keep their bitmap for the next paint of the same size: each paint still
// copies only its clip box, a resized window gets a bitmap of its new size, a paint inside
// another paint never draws into the outer one's bitmap, and the thread keeps a few at most.
TEST(MemDC, WindowPaintsReuseABitmapOfTheirSizeWithoutMixingThemUp)
{
    CPlainWindow window(400, 300);
    ASSERT_TRUE(window.m_hWnd);
    HWND hWnd = window.m_hWnd;

    EXPECT_EQ(CRect(0, 0, 400, 300), Paint(hWnd, CRect(), RGB(255, 0, 0)));
    EXPECT_EQ(CRect(10, 10, 310, 260), Paint(hWnd, CRect(10, 10, 310, 260), RGB(0, 0, 255)));
    EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(hWnd, 10, 10));
    EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(hWnd, 309, 259));
    EXPECT_EQ(RGB(255, 0, 0), HeadlessGetPixel(hWnd, 310, 259)) << "outside the clip box stays";
    EXPECT_EQ(RGB(255, 0, 0), HeadlessGetPixel(hWnd, 399, 299));
    // The full size again, with the kept bitmap.
    EXPECT_EQ(CRect(0, 0, 400, 300), Paint(hWnd, CRect(), RGB(0, 255, 0)));
    EXPECT_EQ(RGB(0, 255, 0), HeadlessGetPixel(hWnd, 200, 150));
    EXPECT_EQ(RGB(0, 255, 0), HeadlessGetPixel(hWnd, 399, 299));

    // Resized: the memory DC covers the new client area whole.
    ::SetWindowPos(hWnd, nullptr, 0, 0, 500, 350, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(CRect(0, 0, 500, 350), Paint(hWnd, CRect(), RGB(255, 255, 0)));
    EXPECT_EQ(RGB(255, 255, 0), HeadlessGetPixel(hWnd, 0, 0));
    EXPECT_EQ(RGB(255, 255, 0), HeadlessGetPixel(hWnd, 499, 349));

    // A paint inside a paint of the same window and size.
    {
        CDC outerTarget;
        outerTarget.Attach(::GetDC(hWnd));
        {
            CMemDC outer(&outerTarget);
            outer.FillSolidRect(0, 0, 500, 350, RGB(255, 0, 0));
            Paint(hWnd, CRect(), RGB(0, 0, 255));
            EXPECT_EQ(RGB(0, 0, 255), HeadlessGetPixel(hWnd, 250, 175));
        }
        EXPECT_EQ(RGB(255, 0, 0), HeadlessGetPixel(hWnd, 250, 175)) << "the outer paint drew into its own bitmap";
        ::ReleaseDC(hWnd, outerTarget.Detach());
    }

    // Many sizes: a few kept at most, and painting goes on right.
    for (int i = 0; i < 10; ++i)
    {
        const CRect rc(0, 0, 300 + 10 * i, 300);
        EXPECT_EQ(rc, Paint(hWnd, rc, RGB(0, 20 * i, 0)));
        EXPECT_LE(CMemDC::GetKeptBitmapCount(), CMemDC::kMaxKeptBitmaps);
    }
    EXPECT_EQ(RGB(0, 180, 0), HeadlessGetPixel(hWnd, 389, 299));
    // Small clip boxes are not kept.
    const int nKept = CMemDC::GetKeptBitmapCount();
    Paint(hWnd, CRect(0, 0, 40, 30), RGB(1, 2, 3));
    EXPECT_EQ(nKept, CMemDC::GetKeptBitmapCount());
}

// The steps of a live resize: a window a few pixels narrower paints on the bitmap it already
// keeps, clipped to its new clip box, and one a little wider gets a bitmap with room for the next
// steps; the thread keeps no more bitmaps for it, and each paint covers exactly its client area.
TEST(MemDC, ALiveResizesStepsPaintOnTheWindowsKeptBitmapClippedToTheirSize)
{
    CPlainWindow window(400, 300);
    ASSERT_TRUE(window.m_hWnd);
    HWND hWnd = window.m_hWnd;
    EXPECT_EQ(CRect(0, 0, 400, 300), Paint(hWnd, CRect(), RGB(255, 0, 0)));
    const int nKept = CMemDC::GetKeptBitmapCount();
    struct
    {
        int cx, cy;
    } const steps[] = {{392, 300}, {400, 300}, {392, 296}, {408, 300}, {416, 304}, {400, 300}, {360, 300}};
    int i = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.cx << " x " << step.cy);
        ::SetWindowPos(hWnd, nullptr, 0, 0, step.cx, step.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        ++i;
        const COLORREF cr = RGB(0, 30 * i, 255 - 30 * i);
        EXPECT_EQ(CRect(0, 0, step.cx, step.cy), Paint(hWnd, CRect(), cr));
        EXPECT_EQ(cr, HeadlessGetPixel(hWnd, 0, 0));
        EXPECT_EQ(cr, HeadlessGetPixel(hWnd, step.cx - 1, step.cy - 1));
        EXPECT_EQ(nKept, CMemDC::GetKeptBitmapCount());
    }
    // A partial repaint on the larger bitmap copies back only its clip box.
    EXPECT_EQ(CRect(10, 20, 310, 260), Paint(hWnd, CRect(10, 20, 310, 260), RGB(1, 2, 3)));
    EXPECT_EQ(RGB(1, 2, 3), HeadlessGetPixel(hWnd, 309, 259));
    EXPECT_EQ(RGB(0, 210, 45), HeadlessGetPixel(hWnd, 310, 259));
    EXPECT_EQ(RGB(0, 210, 45), HeadlessGetPixel(hWnd, 9, 20));
    EXPECT_EQ(nKept, CMemDC::GetKeptBitmapCount());
}
