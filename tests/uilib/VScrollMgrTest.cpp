// The vertical scroll manager: rows and zoom, the zoom steps, the scroll codes, EnsureVisible
// and ScrollBy, and the scroll information pushed into every linked window; the base's set of
// linked windows.

#include "CVScrollMgr.h"
#include "NWTestHost.h"

namespace
{
class VScrollFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWindowlessTests(); }
    void SetUp() override
    {
        for (CWnd* pWnd : {&m_headers, &m_lanes})
            ASSERT_TRUE(pWnd->CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 160, nullptr, nullptr));
    }
    void TearDown() override
    {
        m_headers.DestroyWindow();
        m_lanes.DestroyWindow();
        HeadlessPumpMessages();
    }
    static SCROLLINFO Info(CWnd& wnd)
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        ::GetScrollInfo(wnd.m_hWnd, SB_VERT, &si);
        return si;
    }
    static int Scroll(CVScrollMgr& mgr, int nCode, int nThumb = 0)
    {
        return mgr.OnScroll(&nCode, nThumb, mgr.GetVisibleExtent(), mgr.GetRange());
    }
    CWnd m_headers;
    CWnd m_lanes;
};
using VScrollMgr = VScrollFixture;
using ScrollMgr = VScrollFixture;
}  // namespace

TEST_F(ScrollMgr, LinksEachWindowOnce)
{
    CVScrollMgr mgr(16, 10, 5, 40);
    EXPECT_EQ(0, mgr.AddWindow(&m_headers));
    EXPECT_EQ(1, mgr.AddWindow(&m_headers));
    EXPECT_EQ(1u, mgr.GetWindows().size());
    EXPECT_EQ(S_OK, mgr.RemoveWindow(&m_headers));
    EXPECT_EQ(E_UNEXPECTED, mgr.RemoveWindow(&m_headers));
    EXPECT_EQ(E_UNEXPECTED, mgr.RemoveWindow(&m_lanes));
}

TEST_F(VScrollMgr, RowsZoomStepsAndFits)
{
    CVScrollMgr mgr(16, 10, 5, 40);
    EXPECT_EQ(16, mgr.UnitsToPixels(1));
    EXPECT_EQ(2, mgr.PixelsToUnits(47));
    mgr.SetZoom(15.2);
    EXPECT_EQ(15, mgr.GetZoom());
    EXPECT_EQ(24, mgr.UnitsToPixels(1));
    mgr.SetZoom(100);
    EXPECT_EQ(40, mgr.GetZoom());
    EXPECT_FALSE(mgr.CanZoomIn());
    mgr.SetZoom(10);
    std::vector<int> in;
    while (mgr.CanZoomIn())
    {
        mgr.ZoomIn();
        in.push_back(mgr.GetZoom());
    }
    EXPECT_EQ((std::vector<int>{13, 17, 22, 28, 35, 40}), in);
    mgr.SetZoom(10);
    std::vector<int> out;
    while (mgr.CanZoomOut())
    {
        mgr.ZoomOut();
        out.push_back(mgr.GetZoom());
    }
    EXPECT_EQ((std::vector<int>{8, 6, 5}), out);
    // With Shift: straight to the limits.
    SyntheticInput input;
    input.Key(VK_SHIFT, true).After(10).Do([&] {
        mgr.ZoomIn();
        EXPECT_EQ(40, mgr.GetZoom());
        mgr.ZoomOut();
        EXPECT_EQ(5, mgr.GetZoom());
    });
    input.Key(VK_SHIFT, false);
    input.Run();
    // Fit: 160 pixels for 4 rows of 16 is zoom 25; no rows is the maximum.
    mgr.AddWindow(&m_lanes);
    EXPECT_EQ(160, mgr.GetVisibleExtent());
    EXPECT_EQ(25, mgr.ZoomToFit(4));
    EXPECT_EQ(40, mgr.ZoomToFit(1));
    EXPECT_EQ(5, mgr.ZoomToFit(1000));
    EXPECT_EQ(40, mgr.ZoomToFit(0));
    EXPECT_EQ(40, mgr.ZoomToFit(-3));
}

TEST_F(VScrollMgr, ScrollCodesAndTheClampToTheLastPage)
{
    CVScrollMgr mgr(16, 10, 5, 40);
    mgr.AddWindow(&m_headers);
    mgr.AddWindow(&m_lanes);
    EXPECT_EQ(1, mgr.OnScroll(nullptr, 0, 160, 100));  // a new range: 100 rows, a page of 10
    EXPECT_EQ(10, mgr.GetPage());
    EXPECT_EQ(0, mgr.OnScroll(nullptr, 0, 160, 100));  // nothing changed
    EXPECT_EQ(1, Scroll(mgr, SB_LINEDOWN));
    EXPECT_EQ(1, mgr.GetTop());
    EXPECT_EQ(1, Scroll(mgr, SB_PAGEDOWN));
    EXPECT_EQ(11, mgr.GetTop());
    EXPECT_EQ(1, Scroll(mgr, SB_PAGEUP));
    EXPECT_EQ(1, mgr.GetTop());
    EXPECT_EQ(1, Scroll(mgr, SB_PAGEUP));  // less than a page: to the top
    EXPECT_EQ(0, mgr.GetTop());
    EXPECT_EQ(0, Scroll(mgr, SB_LINEUP));
    EXPECT_EQ(1, Scroll(mgr, SB_THUMBTRACK, 42));
    EXPECT_EQ(42, mgr.GetTop());
    EXPECT_EQ(1, Scroll(mgr, SB_THUMBPOSITION, -5));
    EXPECT_EQ(0, mgr.GetTop());
    EXPECT_EQ(1, Scroll(mgr, SB_BOTTOM));
    EXPECT_EQ(90, mgr.GetTop());  // the range, clamped to the last page
    EXPECT_EQ(0, Scroll(mgr, SB_PAGEDOWN));  // at the end: to the bottom, clamped: no change
    EXPECT_EQ(0, Scroll(mgr, SB_LINEDOWN));
    EXPECT_EQ(1, Scroll(mgr, SB_TOP));
    // Every linked window got the scroll information.
    mgr.OnScroll(nullptr, 0, 160, 100);
    Scroll(mgr, SB_THUMBTRACK, 30);
    for (CWnd* pWnd : {&m_headers, &m_lanes})
    {
        SCROLLINFO si = Info(*pWnd);
        EXPECT_EQ(30, si.nPos);
        EXPECT_EQ(10u, si.nPage);
        EXPECT_EQ(0, si.nMin);
        EXPECT_EQ(100, si.nMax);
    }
    // A page holding every row: the top is 0.
    EXPECT_EQ(1, mgr.OnScroll(nullptr, 0, 160, 4));
    EXPECT_EQ(0, mgr.GetTop());
}

TEST_F(VScrollMgr, EnsureVisibleScrollByAndZoomAnchors)
{
    CVScrollMgr mgr(16, 10, 5, 40);
    mgr.AddWindow(&m_lanes);
    mgr.OnScroll(nullptr, 0, 160, 100);
    EXPECT_EQ(0, mgr.EnsureVisible(10, FALSE));  // top 0, page 10: row 10 counts as visible
    EXPECT_EQ(1, mgr.EnsureVisible(15, FALSE));
    EXPECT_EQ(5, mgr.GetTop());
    EXPECT_EQ(1, mgr.EnsureVisible(2, FALSE));
    EXPECT_EQ(2, mgr.GetTop());
    EXPECT_EQ(1, mgr.EnsureVisible(500, FALSE));  // limited to the range
    EXPECT_EQ(90, mgr.GetTop());
    // Growing: the range takes the new page.
    EXPECT_EQ(1, mgr.EnsureVisible(150, TRUE));
    EXPECT_EQ(140, mgr.GetTop());
    EXPECT_EQ(150, mgr.GetRange());
    EXPECT_EQ(1, mgr.ScrollBy(-40, FALSE));
    EXPECT_EQ(100, mgr.GetTop());
    EXPECT_EQ(1, mgr.ScrollBy(5, FALSE));
    EXPECT_EQ(105, mgr.GetTop());
    EXPECT_EQ(1, mgr.ScrollBy(40, TRUE));  // the page's bottom row 115 moves to 155
    EXPECT_EQ(145, mgr.GetTop());
    EXPECT_EQ(155, mgr.GetRange());
    // Zoom with the row just past the page kept at the bottom, and anchored zooms.
    mgr.OnScroll(nullptr, 0, 160, 100);
    int nCode = SB_THUMBTRACK;
    mgr.OnScroll(&nCode, 20, 160, 100);
    mgr.SetZoomKeepPosition(20);  // rows of 32: a page of 5, bottom row 30
    EXPECT_EQ(25, mgr.GetTop());
    mgr.SetZoomAt(10, 50, 0.5, TRUE);  // row 50 in the middle of a page of 10
    EXPECT_EQ(45, mgr.GetTop());
    mgr.SetZoomAt(40, 0, 0.5, FALSE);
    EXPECT_EQ(0, mgr.GetTop());
}
