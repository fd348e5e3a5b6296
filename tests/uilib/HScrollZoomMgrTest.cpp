// The horizontal scroll managers: the scroll codes, EnsureVisible, ScrollBy and the tracking
// flag of CHScrollMgr; CHScrollZoomMgr's conversions, zoom steps and limits from a table, and
// the grey pen the managers share.

#include "CHScrollZoomMgr.h"
#include "TestEnvironment.h"
#include "Headless.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

namespace
{
// A linked window that counts its paints.
class CPaintCounter : public CWnd
{
public:
    int m_nPaints = 0;

protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        ++m_nPaints;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaintCounter, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class HScrollFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE | WS_HSCROLL, 0, 0, 960, 100, nullptr, nullptr));
        HeadlessPumpMessages();
    }
    void TearDown() override
    {
        m_wnd.DestroyWindow();
        HeadlessPumpMessages();
    }
    SCROLLINFO Info()
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        ::GetScrollInfo(m_wnd.m_hWnd, SB_HORZ, &si);
        return si;
    }
    static int Scroll(CHScrollMgr<LONG>& mgr, int nCode, LONG nThumb = 0)
    {
        return mgr.OnScroll(&nCode, nThumb, mgr.GetVisibleExtent(), mgr.GetRange());
    }
    CPaintCounter m_wnd;
};
using HScrollMgr = HScrollFixture;
using HScrollZoomMgr = HScrollFixture;
}  // namespace

TEST_F(HScrollMgr, LinksEachWindowOnceAndTakesItsWidth)
{
    CHScrollZoomMgr<LONG> mgr(1.0, 1e-8, 2400);
    EXPECT_EQ(0, mgr.AddWindow(&m_wnd));
    EXPECT_EQ(1, mgr.AddWindow(&m_wnd));
    EXPECT_EQ(1u, mgr.GetWindows().size());
    // The client width (the frame's scroll bar takes none of it horizontally).
    CRect rc;
    m_wnd.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), mgr.GetVisibleExtent());
    EXPECT_EQ(S_OK, mgr.RemoveWindow(&m_wnd));
    EXPECT_EQ(E_UNEXPECTED, mgr.RemoveWindow(&m_wnd));
}

TEST_F(HScrollMgr, ScrollCodesMoveAndLimitThePosition)
{
    // Zoom 1 over 960 pixels: a page is one step of 960 units.
    CHScrollZoomMgr<LONG> mgr(1.0, 1e-8, 2400);
    mgr.AddWindow(&m_wnd);
    mgr.SetRange(10000);
    EXPECT_EQ(960, mgr.GetVisibleExtent());
    EXPECT_EQ(960, mgr.GetPage());
    EXPECT_EQ(1, Scroll(mgr, SB_LINEDOWN));
    EXPECT_EQ(960, mgr.GetPosition());
    EXPECT_EQ(1, Scroll(mgr, SB_LINEUP));
    EXPECT_EQ(0, mgr.GetPosition());
    EXPECT_EQ(0, Scroll(mgr, SB_LINEUP));  // nothing moved: 0
    EXPECT_EQ(1, Scroll(mgr, SB_THUMBTRACK, 8500));
    EXPECT_EQ(8500, mgr.GetPosition());
    // Page down near the end goes to the range, then is kept to range - page.
    EXPECT_EQ(1, Scroll(mgr, SB_PAGEDOWN));
    EXPECT_EQ(10000 - 960, mgr.GetPosition());
    SCROLLINFO si = Info();
    EXPECT_EQ(10000, si.nMax);
    EXPECT_EQ(960u, si.nPage);
    EXPECT_EQ(10000 - 960, si.nPos);
    EXPECT_EQ(1, Scroll(mgr, SB_PAGEUP));
    EXPECT_EQ(10000 - 1920, mgr.GetPosition());
    EXPECT_EQ(1, Scroll(mgr, SB_TOP));
    EXPECT_EQ(0, mgr.GetPosition());
    EXPECT_EQ(1, Scroll(mgr, SB_BOTTOM));
    EXPECT_EQ(10000 - 960, mgr.GetPosition());
    EXPECT_EQ(1, Scroll(mgr, SB_THUMBPOSITION, -50));
    EXPECT_EQ(0, mgr.GetPosition());
    // A new extent alone is a change; the page stays one step at zoom 1, whatever the width.
    EXPECT_EQ(1, mgr.OnScroll(nullptr, 0, 480, 10000));
    EXPECT_EQ(960, mgr.GetPage());
    EXPECT_EQ(0, mgr.OnScroll(nullptr, 0, 480, 10000));
}

TEST_F(HScrollMgr, WhileTrackingThePositionIsLimitedOnlyWhenPushed)
{
    CHScrollZoomMgr<LONG> mgr(1.0, 1e-8, 2400);
    mgr.AddWindow(&m_wnd);
    mgr.OnScroll(nullptr, 0, 960, 5000);
    mgr.SetTracking(TRUE);
    EXPECT_EQ(1, Scroll(mgr, SB_THUMBTRACK, 4800));
    EXPECT_EQ(5000 - 960, mgr.GetPosition());
    EXPECT_EQ(5000 - 960, Info().nPos);
    // A right edge while tracking puts the position a page before it.
    mgr.UpdateScrollInfo(3000);
    EXPECT_EQ(3000 - 960, mgr.GetPosition());
    mgr.SetTracking(FALSE);
    // Without tracking, UpdateScrollInfo leaves the position alone.
    mgr.SetPosition(4500);
    mgr.UpdateScrollInfo(3000);
    EXPECT_EQ(4500, mgr.GetPosition());
}

TEST_F(HScrollMgr, EnsureVisibleAndScrollBy)
{
    CHScrollZoomMgr<LONG> mgr(1.0, 1e-8, 2400);
    mgr.AddWindow(&m_wnd);
    mgr.OnScroll(nullptr, 0, 960, 10000);
    HeadlessPumpMessages();
    // A unit in view: nothing happens and nothing reaches the window.
    int nPaints = m_wnd.m_nPaints;
    EXPECT_EQ(-1, mgr.PositionToShow(500));
    EXPECT_EQ(0, mgr.EnsureVisible(500, FALSE));
    HeadlessPumpMessages();
    EXPECT_EQ(nPaints, m_wnd.m_nPaints);
    // Beyond the right edge: the unit comes to the right edge.
    EXPECT_EQ(2000 - 960, mgr.PositionToShow(2000));
    EXPECT_EQ(1, mgr.EnsureVisible(2000, FALSE));
    EXPECT_EQ(2000 - 960, mgr.GetPosition());
    EXPECT_GT(m_wnd.m_nPaints, nPaints);
    // Left of the position: it becomes the position (a negative unit gives 0).
    EXPECT_EQ(0, mgr.PositionToShow(-5));
    EXPECT_EQ(1, mgr.EnsureVisible(100, FALSE));
    EXPECT_EQ(100, mgr.GetPosition());
    // ScrollBy moves the right edge by a positive delta, the left edge by a negative one.
    EXPECT_EQ(141, mgr.PositionAfterScroll(41));
    EXPECT_EQ(-1, mgr.PositionAfterScroll(0));
    EXPECT_EQ(1, mgr.ScrollBy(41, FALSE));
    EXPECT_EQ(141, mgr.GetPosition());
    EXPECT_EQ(1, mgr.ScrollBy(-41, FALSE));
    EXPECT_EQ(100, mgr.GetPosition());
    // Past the end of the range with grow: the range grows so the new page fits.
    mgr.OnScroll(nullptr, 0, 960, 10000);
    EXPECT_EQ(1, Scroll(mgr, SB_THUMBTRACK, 9040));
    EXPECT_EQ(1, mgr.ScrollBy(500, TRUE));
    EXPECT_EQ(9540, mgr.GetPosition());
    EXPECT_EQ(9540 + 960, mgr.GetRange());
    EXPECT_EQ(9540 + 960, Info().nMax);
}

// Conversions: pixels = width x zoom x units / step, units = pixels x step / (zoom x
// max(width, 1)), both rounded to the nearest integer.
TEST_F(HScrollZoomMgr, ConvertsUnitsAndPixelsFromATable)
{
    struct Row
    {
        double dZoom;
        int nWidth;
        LONG nStep;
        LONG nUnits;
        LONG nPixels;       // UnitsToPixels(nUnits)
        LONG nPixelsIn;
        LONG nUnitsOut;     // PixelsToUnits(nPixelsIn)
    } rows[] = {
        {1.0, 960, 960, 960, 960, 960, 960},
        {0.015, 1000, 960, 960, 15, 15, 960},       // the main frame's zoom: 15 pixels a beat
        {0.015, 1000, 960, 96000, 1500, 1, 64},
        {2.0, 0, 960, 960, 0, 10, 4800},            // no width: pixels 0, units over a width of 1
        {1.0, 100, 960, 5, 1, 1, 10},               // 0.52 rounds up, 9.6 rounds up
        {1.0, 100, 960, 4, 0, 2, 19},               // 0.42 rounds down, 19.2 down
        {1.0, 7, 1, 3, 21, 21, 3},                  // the groove columns: a unit is a column width
        {2400.0, 1000, 960, 1, 2500, 2500, 1},
    };
    for (const Row& r : rows)
    {
        CHScrollZoomMgr<LONG> mgr(r.dZoom, 1e-8, 2400);
        mgr.SetVisibleExtent(r.nWidth);
        mgr.SetLineStep(r.nStep);
        EXPECT_EQ(r.nPixels, mgr.UnitsToPixels(r.nUnits)) << r.dZoom << " " << r.nWidth << " " << r.nUnits;
        EXPECT_EQ(r.nUnitsOut, mgr.PixelsToUnits(r.nPixelsIn)) << r.dZoom << " " << r.nWidth << " " << r.nPixelsIn;
    }
}

TEST_F(HScrollZoomMgr, ZoomStepsStayWithinTheLimitsAndTheFit)
{
    struct Row
    {
        double dStart;
        bool bIn;
        bool bShift;
        double dExpected;
    } rows[] = {
        {1.0, true, false, 1.05},
        {2300.0, true, false, 2400.0},   // 2415 is past the largest
        {1.0, true, true, 2400.0},       // Shift: straight to the limit
        {1.0, false, false, 0.95},
        {0.102, false, false, 0.1},      // never below the zoom that fits the range (960 / 9600)
        {1.0, false, true, 0.1},         // Shift: straight to that fit
        {0.1, false, false, 0.1},        // at the fit: nothing
    };
    for (const Row& r : rows)
    {
        CHScrollZoomMgr<LONG> mgr(r.dStart, 1e-8, 2400);
        mgr.AddWindow(&m_wnd);
        mgr.SetRange(9600);
        SyntheticInput input;
        if (r.bShift)
            input.Key(VK_SHIFT, true);
        input.After(5).Do([&] {
            if (r.bIn)
                mgr.ZoomIn();
            else
                mgr.ZoomOut();
        });
        if (r.bShift)
            input.Key(VK_SHIFT, false);
        input.Run();
        EXPECT_NEAR(r.dExpected, mgr.GetZoom(), 1e-9) << r.dStart << (r.bIn ? " in" : " out");
        mgr.RemoveWindow(&m_wnd);
    }
    CHScrollZoomMgr<LONG> mgr(0.015, 1e-8, 2400);
    mgr.SetRange(9600);
    mgr.SetZoom(5000);
    EXPECT_EQ(2400, mgr.GetZoom());
    EXPECT_FALSE(mgr.CanZoomIn());
    mgr.SetZoom(0);
    EXPECT_DOUBLE_EQ(1e-8, mgr.GetZoom());
    EXPECT_FALSE(mgr.CanZoomOut());  // below the fit already
    EXPECT_DOUBLE_EQ(0.1, mgr.ZoomToFit(9600));
    EXPECT_EQ(2400, mgr.ZoomToFit(0));
    EXPECT_DOUBLE_EQ(960.0 / 2000000000, mgr.ZoomToFit(2000000000));
}

TEST_F(HScrollZoomMgr, ZoomAtKeepsTheAnchorUnitAtItsFraction)
{
    CHScrollZoomMgr<LONG> mgr(1.0, 1e-8, 2400);
    mgr.AddWindow(&m_wnd);
    mgr.OnScroll(nullptr, 0, 960, 100000);
    // Unit 20000 at a quarter of the window: at zoom 2 the page is 480 units.
    mgr.SetZoomAt(2.0, 20000, 0.25, TRUE);
    EXPECT_EQ(20000 - 120, mgr.GetPosition());
    EXPECT_EQ(240, mgr.UnitsToPixels(20000 - mgr.GetPosition()));
    // Keeping the right edge.
    mgr.SetTracking(TRUE);
    LONG nRight = mgr.GetPosition() + mgr.GetPage();
    mgr.SetZoomKeepPosition(1.0);
    EXPECT_EQ(nRight - 960, mgr.GetPosition());
}

TEST_F(HScrollZoomMgr, AllManagersShareOnePen)
{
    EXPECT_EQ(nullptr, GetHScrollZoomPen());
    {
        CHScrollZoomMgr<LONG> a(1.0, 1e-8, 2400);
        CPen* pPen = GetHScrollZoomPen();
        ASSERT_NE(nullptr, pPen);
        LOGPEN lp{};
        pPen->GetLogPen(&lp);
        EXPECT_EQ(RGB(192, 192, 192), lp.lopnColor);
        {
            CHScrollZoomMgr<LONG> b(1.0, 1.0, 1.0);
            EXPECT_EQ(pPen, GetHScrollZoomPen());
        }
        EXPECT_EQ(pPen, GetHScrollZoomPen());
    }
    EXPECT_EQ(nullptr, GetHScrollZoomPen());
}
