// The bar painting objects (grip, two-pixel edges, etched lines, drop-down triangle) drawn into
// memory bitmaps, and the view bar's non-client frame: its margins with and without the grip
// and the right margin, its painting around the hosted view, and the main window repainted
// when a floating bar is resized.

#include "BarPainting.h"
#include "CMvViewBar.h"
#include "DockingFrame.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "SkinColors.h"
#include "TestCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
const COLORREF kWhite = RGB(255, 255, 255);

class BarPainting : public ::testing::Test
{
protected:
    void SetUp() override { CreateBarPaintingObjects(); }
};

// The run of non-white pixels in row y: first x and count.
std::pair<int, int> RunInRow(CTestCanvas& canvas, int y, int cx)
{
    int first = -1, count = 0;
    for (int x = 0; x < cx; ++x)
        if (canvas.At(x, y) != kWhite)
        {
            if (first < 0)
                first = x;
            ++count;
        }
    return {first, count};
}
}  // namespace

TEST_F(BarPainting, ADropDownArrowOfWidthSevenIsFourRowsOfSevenFiveThreeAndOne)
{
    CTestCanvas canvas(40, 40);
    // Centre (10 + 30) / 2 = 20, rows from the bottom 10 plus the offset 2.
    DrawDropDownArrow(canvas.DC(), CRect(10, 0, 30, 10), 2, 7, RGB(0, 0, 0));
    EXPECT_EQ(std::make_pair(-1, 0), RunInRow(canvas, 11, 40));
    EXPECT_EQ(std::make_pair(17, 7), RunInRow(canvas, 12, 40));
    EXPECT_EQ(std::make_pair(18, 5), RunInRow(canvas, 13, 40));
    EXPECT_EQ(std::make_pair(19, 3), RunInRow(canvas, 14, 40));
    EXPECT_EQ(std::make_pair(20, 1), RunInRow(canvas, 15, 40));
    EXPECT_EQ(std::make_pair(-1, 0), RunInRow(canvas, 16, 40));
    EXPECT_EQ(RGB(0, 0, 0), canvas.At(20, 15));
}

TEST_F(BarPainting, EdgesUseTheirPensOnTheSidesTheFlagsName)
{
    const COLORREF dark = GetSkinColor(150), shadow = GetSkinColor(151), light = GetSkinColor(148),
                   halfLight = GetSkinColor(149);
    struct Probe
    {
        UINT nFlags;
        int x, y;
        COLORREF expected;
    };
    const CRect rc(10, 10, 50, 40);
    const Probe probes[] = {
        {BAR_EDGE_TOP, 30, 10, light},         {BAR_EDGE_TOP, 30, 11, halfLight},   {BAR_EDGE_TOP, 30, 12, kWhite},
        {BAR_EDGE_BOTTOM, 30, 38, shadow},     {BAR_EDGE_BOTTOM, 30, 39, dark},     {BAR_EDGE_BOTTOM, 30, 37, kWhite},
        {BAR_EDGE_LEFT, 10, 25, light},        {BAR_EDGE_LEFT, 11, 25, halfLight},  {BAR_EDGE_RIGHT, 48, 25, shadow},
        {BAR_EDGE_RIGHT, 49, 25, dark},        {BAR_EDGE_TOP, 10, 25, kWhite},      {BAR_EDGE_LEFT, 30, 10, kWhite},
    };
    for (const Probe& p : probes)
    {
        CTestCanvas canvas(60, 50);
        DrawBarEdges(canvas.DC(), rc, p.nFlags);
        EXPECT_EQ(p.expected, canvas.At(p.x, p.y)) << "flags " << p.nFlags << " at " << p.x << "," << p.y;
    }
}

TEST_F(BarPainting, EtchedLinesSwapTheirPensWhenSunken)
{
    CTestCanvas canvas(40, 20);
    DrawEtchedLine(canvas.DC(), 2, 3, 30, 5, TRUE);
    DrawEtchedLine(canvas.DC(), 2, 10, 30, 12, FALSE);
    EXPECT_EQ(GetSkinColor(148), canvas.At(10, 3));
    EXPECT_EQ(GetSkinColor(150), canvas.At(10, 5));
    EXPECT_EQ(GetSkinColor(150), canvas.At(10, 10));
    EXPECT_EQ(GetSkinColor(148), canvas.At(10, 12));
    EXPECT_EQ(kWhite, canvas.At(10, 4));
    EXPECT_EQ(kWhite, canvas.At(30, 3));  // x2 is left out
}

TEST_F(BarPainting, TheGripRepeatsDownTheRectangleCentredWithMagentaTransparent)
{
    // The grip picture is 5 x 4: its top row is all magenta, its last row has dark pixels at
    // x 2 and 3; copies step by 3 rows.
    ASSERT_EQ(5, GetBarBitmapWidth());
    CTestCanvas canvas(30, 30);
    DrawBarGrip(canvas.DC(), CRect(0, 2, 20, 14));
    const int x0 = 10 - 5 / 2;
    EXPECT_EQ(kWhite, canvas.At(x0, 2));       // magenta stays transparent
    for (int top : {2, 5, 8, 11})
    {
        EXPECT_EQ(RGB(0x34, 0x34, 0x34), canvas.At(x0 + 2, top + 3)) << top;
        EXPECT_EQ(RGB(0x9A, 0x9E, 0xAD), canvas.At(x0 + 1, top + 1)) << top;
    }
    // The copy at 14 would start at the bottom: none is drawn there.
    EXPECT_EQ(kWhite, canvas.At(x0 + 1, 15));
    canvas.SavePng("bar-grip");
}

namespace
{
class CPaintCountFrame : public CFrameWnd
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
BEGIN_MESSAGE_MAP(CPaintCountFrame, CFrameWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class ViewBarFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateBarPaintingObjects();
        m_pFrame = MakeDockingFrame();
    }
    void TearDown() override
    {
        m_bars.clear();  // while their frame still exists
        m_pFrame->DestroyWindow();
        HeadlessPumpMessages();
    }
    // The client rectangle in the bar's window coordinates.
    static CRect ClientInWindow(CWnd* pBar)
    {
        CRect window, client;
        pBar->GetWindowRect(&window);
        pBar->GetClientRect(&client);
        pBar->ClientToScreen(&client);
        client.OffsetRect(-window.left, -window.top);
        return client;
    }
    CMvViewBar* MakeBar(UINT nID)
    {
        auto* pBar = new CMvViewBar;
        m_bars.emplace_back(pBar);
        EXPECT_TRUE(pBar->Create(m_pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Bar", WS_CHILD | WS_VISIBLE | CBRS_TOP, nID));
        pBar->m_szHorz = CSize(400, 60);
        pBar->EnableDocking(CBRS_ALIGN_ANY);
        m_pFrame->DockControlBar(pBar, AFX_IDW_DOCKBAR_TOP);
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        return pBar;
    }
    CFrameWnd* m_pFrame = nullptr;
    std::vector<std::unique_ptr<CMvViewBar>> m_bars;
};
}  // namespace

TEST_F(ViewBarFrame, TheFrameKeepsItsMarginsAndTheGripOffLeavesFourPixels)
{
    struct Case
    {
        BOOL bGrip, bRightMargin;
        int left, right;
    };
    for (Case c : {Case{TRUE, TRUE, 17, 13}, Case{FALSE, TRUE, 4, 13}, Case{TRUE, FALSE, 17, 6}, Case{FALSE, FALSE, 4, 6}})
    {
        CMvViewBar* pBar = MakeBar(0x300 + static_cast<UINT>(c.bGrip * 2 + c.bRightMargin));
        pBar->m_bShowGrip = c.bGrip;
        pBar->m_bRightMargin = c.bRightMargin;
        pBar->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        CRect window;
        pBar->GetWindowRect(&window);
        CRect client = ClientInWindow(pBar);
        EXPECT_EQ(c.left, client.left) << c.bGrip << c.bRightMargin;
        EXPECT_EQ(8, client.top);
        EXPECT_EQ(c.right, window.Width() - client.right) << c.bGrip << c.bRightMargin;
        EXPECT_EQ(4, window.Height() - client.bottom);
    }
}

TEST_F(ViewBarFrame, TheFrameIsPaintedInThePanelColourWithGripAndEdgesAroundTheView)
{
    CMvViewBar* pBar = MakeBar(0x310);
    pBar->SendMessage(WM_NCPAINT, 1, 0);
    CRect window;
    pBar->GetWindowRect(&window);
    m_pFrame->ScreenToClient(&window);
    auto at = [&](int x, int y) { return HeadlessGetPixel(m_pFrame->m_hWnd, window.left + x, window.top + y); };
    const COLORREF panel = GetSkinColor(146);
    EXPECT_EQ(panel, at(3, 20));                          // left margin, beside the grip
    EXPECT_EQ(panel, at(window.Width() - 5, 20));         // right margin
    EXPECT_EQ(GetSkinColor(148), at(100, 2));             // the top edge, 2 pixels down
    EXPECT_EQ(GetSkinColor(149), at(100, 3));
    // The bottom edge ends 3 pixels up; its upper line lies under the view (the bottom margin
    // is 4 pixels).
    EXPECT_EQ(GetSkinColor(150), at(100, window.Height() - 4));
    EXPECT_EQ(panel, at(100, window.Height() - 3));
    // The grip at x 6 .. 11 from y 8: its dark pixels.
    const int xGrip = (6 + 6 + GetBarBitmapWidth()) / 2 - GetBarBitmapWidth() / 2;
    EXPECT_EQ(RGB(0x34, 0x34, 0x34), at(xGrip + 2, 8 + 3));
    // Nothing is painted over the hosted view.
    CWnd* pView = pBar->GetHostedFrame()->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(nullptr, pView);
    CRect view;
    pView->GetWindowRect(&view);
    m_pFrame->ScreenToClient(&view);
    EXPECT_NE(panel, HeadlessGetPixel(m_pFrame->m_hWnd, view.CenterPoint().x, view.CenterPoint().y));
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pFrame->m_hWnd, PicturePath("view-bar").c_str()));
}

TEST(ViewBarFloating, AFloatingBarRepaintsTheMainWindowWhenResized)
{
    CreateBarPaintingObjects();
    CWinApp app(u"ViewBarFloating");
    auto* pFrame = new CPaintCountFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 740, 580)));
    pFrame->EnableDocking(CBRS_ALIGN_ANY);
    app.m_pMainWnd = pFrame;
    {
        CMvViewBar bar;
        ASSERT_TRUE(bar.Create(pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"Bar", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x320));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
        pFrame->RecalcLayout();
        HeadlessPumpMessages();
        int nDocked = pFrame->m_nPaints;
        bar.SetWindowPos(nullptr, 0, 0, 380, 70, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(nDocked, pFrame->m_nPaints);  // docked: no forced repaint
        pFrame->FloatControlBar(&bar, CPoint(300, 300));
        HeadlessPumpMessages();
        ASSERT_TRUE(bar.IsFloating());
        int nBefore = pFrame->m_nPaints;
        bar.SetWindowPos(nullptr, 0, 0, 300, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_GT(pFrame->m_nPaints, nBefore);  // at once, before any pump
        pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
        HeadlessPumpMessages();
    }
    app.m_pMainWnd = nullptr;
    pFrame->DestroyWindow();
    HeadlessPumpMessages();
}
