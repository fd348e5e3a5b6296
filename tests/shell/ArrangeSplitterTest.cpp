// The arrangement splitter: the row rule (the track row absorbs every change of height), its
// nine panes, the groove matrix column and the bus row shown and hidden at the sizes they had,
// the header row that cannot be dragged, and a dragged bar sizing the row below it.

#include "BarPainting.h"
#include "CArrangeSplitterWnd.h"
#include "CNWMultiBtn.h"
#include "COurScrollBar.h"
#include "SkinColors.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CBusView.h"
#include "CGrooveHeaderView.h"
#include "CGrooveViewBuses.h"
#include "CGrooveViewTracks.h"
#include "CTrackHeaderView.h"
#include "CTrackView.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "SplitterPanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <ostream>
#include <vector>

namespace
{
using Split = CArrangeSplitterWnd;

struct RowCase
{
    const char* name;
    int nInside;
    int nHeaderIdeal;
    int nBusIdeal;
    int nBusMin;
    int nHeaderEntry, nTracks, nBus;
};

void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArrangeRowRule : public ::testing::TestWithParam<RowCase>
{
};
}  // namespace

TEST_P(ArrangeRowRule, GivesTheTrackRowWhatIsLeft)
{
    const RowCase& c = GetParam();
    CSplitterWnd::CRowColInfo rows[4];
    rows[0].nIdealSize = c.nHeaderIdeal;
    rows[1].nIdealSize = 999;  // the track row's own ideal plays no part
    rows[2].nIdealSize = c.nBusIdeal;
    rows[2].nMinSize = c.nBusMin;
    Split::LayoutArrangeRows(rows, c.nInside);
    EXPECT_EQ(c.nHeaderEntry, rows[0].nCurSize);
    EXPECT_EQ(c.nTracks, rows[1].nCurSize);
    EXPECT_EQ(c.nBus, rows[2].nCurSize);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ArrangeRowRule,
    ::testing::Values(
        // The header's entry is its height less the gap (its pane reaches over the gap).
        RowCase{"BusShown", 500, 26, 150, 0, 18, 500 - 26 - 8 - 150, 150},
        RowCase{"BusHidden", 500, 26, 0, 0, 18, 500 - 26 - 8, 0},
        // With too little height the track row gets nothing and the bus row the rest.
        RowCase{"TooLowForTheBusRow", 150, 26, 216, 0, 18, 0, 150 - 26 - 8},
        RowCase{"NoHeightAtAll", 10, 26, 216, 0, 18, 0, 0},
        // A bus ideal below its minimum counts as hidden.
        RowCase{"BusBelowItsMinimum", 400, 26, 20, 40, 18, 400 - 26 - 8, 0}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

namespace
{
class ArrangeSplitter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"parent", WS_POPUP | WS_VISIBLE, 50, 50, 900, 700,
                                      nullptr, nullptr));
        m_pSplitter = std::make_unique<Split>();
        ASSERT_TRUE(m_pSplitter->CreateArrangement(&m_parent, nullptr));
        Size(800, 600);
    }
    void TearDown() override { splittertest::Destroy(m_pSplitter, m_parent); }
    void Size(int cx, int cy) { splittertest::Size(m_pSplitter.get(), cx, cy); }
    CRect PaneRect(int row, int col) { return splittertest::PaneRect(m_pSplitter.get(), row, col); }
    // The parent's pixels as they are on the screen now; *pcbStride: the bytes of a row.
    std::vector<BYTE> Surface(int* pcbStride)
    {
        const BYTE* pPixels = nullptr;
        int cx = 0, cy = 0;
        EXPECT_TRUE(HeadlessGetSurface(m_parent.m_hWnd, &pPixels, &cx, &cy, pcbStride));
        return std::vector<BYTE>(pPixels, pPixels + static_cast<size_t>(*pcbStride) * cy);
    }
    int Inside()
    {
        CRect inside;
        m_pSplitter->GetInsideRect(inside);
        return inside.Height();
    }
    CWnd m_parent;
    std::unique_ptr<Split> m_pSplitter;
};
}  // namespace

TEST_F(ArrangeSplitter, NinePanesWithTheHeaderRowTouchingTheTrackRowThatTakesTheRest)
{
    CRuntimeClass* expected[3][3] = {
        {RUNTIME_CLASS(CTrackHeaderView), RUNTIME_CLASS(CGrooveHeaderView), RUNTIME_CLASS(CArrangeTimeScaleView)},
        {RUNTIME_CLASS(CTrackView), RUNTIME_CLASS(CGrooveViewTracks), RUNTIME_CLASS(CArrangeViewTracks)},
        {RUNTIME_CLASS(CBusView), RUNTIME_CLASS(CGrooveViewBuses), RUNTIME_CLASS(CArrangeViewBuses)}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            CWnd* pPane = m_pSplitter->GetPane(row, col);
            ASSERT_NE(nullptr, pPane) << row << "," << col;
            EXPECT_TRUE(pPane->IsKindOf(expected[row][col])) << row << "," << col;
        }
    // The groove matrix column and the bus row start hidden; the header column is 280 wide.
    EXPECT_EQ(280, PaneRect(1, 0).Width());
    EXPECT_EQ(0, m_pSplitter->GetGrooveColumnWidth());
    EXPECT_FALSE(m_pSplitter->IsBusPaneShown(FALSE));

    m_pSplitter->SetBusRowHeight(120);
    for (int cy : {600, 450, 700})
    {
        Size(800, cy);
        EXPECT_EQ(Split::kHeaderHeight, PaneRect(0, 2).Height()) << cy;
        EXPECT_EQ(PaneRect(0, 2).bottom, PaneRect(1, 2).top) << cy;
        EXPECT_EQ(120, PaneRect(2, 2).Height()) << cy;
        EXPECT_EQ(Inside() - Split::kHeaderHeight - Split::kGap - 120, PaneRect(1, 2).Height()) << cy;
    }
}

// The header column's and the header row's shared bars stay hidden through every layout (the
// bus-pane button sits where the first one would be); the arrangement's own bars show.
TEST_F(ArrangeSplitter, TheHeaderBarsStayHiddenThroughLayouts)
{
    auto visible = [this](UINT nId) { return ::IsWindowVisible(::GetDlgItem(m_pSplitter->GetSafeHwnd(), nId)) != FALSE; };
    const std::function<void()> layouts[] = {
        [this]() { Size(820, 610); },
        [this]() { m_pSplitter->ShowBusPane(TRUE); },
        [this]() { m_pSplitter->ShowGrooveMatrix(TRUE); },
        [this]() { Size(700, 500); },
        [this]() { m_pSplitter->ShowBusPane(FALSE); },
    };
    for (size_t i = 0; i < std::size(layouts); ++i)
    {
        layouts[i]();
        EXPECT_FALSE(visible(AFX_IDW_HSCROLL_FIRST)) << i;
        EXPECT_FALSE(visible(AFX_IDW_VSCROLL_FIRST)) << i;
        EXPECT_TRUE(visible(AFX_IDW_HSCROLL_FIRST + Split::kArrangeColumn)) << i;
        EXPECT_TRUE(visible(AFX_IDW_VSCROLL_FIRST + Split::kTrackRow)) << i;
    }
}

TEST_F(ArrangeSplitter, TheGrooveColumnAndTheBusRowComeBackAtTheSizesTheyHad)
{
    // Shown for the first time: 216.
    m_pSplitter->ShowGrooveMatrix(TRUE);
    EXPECT_EQ(216, m_pSplitter->GetGrooveColumnWidth());
    EXPECT_TRUE(m_pSplitter->CheckGrooveColumnWide());
    m_pSplitter->SetGrooveColumnWidth(150);
    m_pSplitter->ShowGrooveMatrix(FALSE);
    EXPECT_EQ(0, m_pSplitter->GetGrooveColumnWidth());
    EXPECT_FALSE(m_pSplitter->CheckGrooveColumnWide());
    m_pSplitter->ShowGrooveMatrix(TRUE);
    EXPECT_EQ(150, m_pSplitter->GetGrooveColumnWidth());
    m_pSplitter->SetGrooveColumnWidth(0);
    EXPECT_FALSE(m_pSplitter->IsGrooveColumnShown());

    m_pSplitter->ShowBusPane(TRUE);
    EXPECT_EQ(216, m_pSplitter->GetBusRowHeight());
    m_pSplitter->SetBusRowHeight(90);
    EXPECT_TRUE(m_pSplitter->IsBusPaneShown(TRUE));  // saves 90
    m_pSplitter->ShowBusPane(FALSE);
    EXPECT_FALSE(m_pSplitter->IsBusPaneShown(TRUE));
    m_pSplitter->ShowBusPane(TRUE);
    EXPECT_EQ(90, m_pSplitter->GetBusRowHeight());
}

TEST_F(ArrangeSplitter, TheHeaderBarCannotBeDraggedAndTheBusBarSizesTheBusRow)
{
    m_pSplitter->SetBusRowHeight(100);
    const CRect headerBar = m_pSplitter->GetRowBarRect(0);
    const CRect busBar = m_pSplitter->GetRowBarRect(1);
    EXPECT_EQ(CSplitterWnd::noHit, m_pSplitter->HitTest(headerBar.CenterPoint()));
    EXPECT_EQ(CSplitterWnd::vSplitterBar1 + 1, m_pSplitter->HitTest(busBar.CenterPoint()));

    // The bar let go 30 pixels higher than the bus pane's top: the bus row grows by 30.
    const int nTop = PaneRect(2, 0).top;
    m_pSplitter->TrackRowSize(nTop - 30, 1);
    m_pSplitter->RecalcLayout();
    EXPECT_EQ(130, m_pSplitter->GetBusRowHeight());
}

TEST_F(ArrangeSplitter, TheButtonUnderTheHeaderColumnShowsAndHidesTheBusRow)
{
    CNWMultiBtn* pButton = m_pSplitter->GetBusButton();
    ASSERT_NE(nullptr, pButton);
    // Centred in the strip of the header column's scroll bar, two pixels down.
    CRect client;
    m_pSplitter->GetClientRect(&client);
    const CRect button = pButton->GetRect();
    const CRect header = PaneRect(1, 0);
    EXPECT_EQ(client.bottom - Split::kScrollBarSize + 2, button.top);
    EXPECT_EQ(client.left + (header.right - client.left - button.Width()) / 2, button.left);

    auto click = [&] {
        const CPoint pt = pButton->GetRect().CenterPoint();
        m_pSplitter->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pSplitter->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    };
    struct
    {
        int nBusHeight;
        BOOL bLit;
        const char16_t* pszTip;
    } steps[] = {{216, TRUE, u"Hide Aux/Master/Tempo"},
                 {0, FALSE, u"Show Aux/Master/Tempo"},
                 {216, TRUE, u"Hide Aux/Master/Tempo"}};
    CString tip;
    pButton->GetToolTipText(&tip);
    EXPECT_EQ(CString(u"Show Aux/Master/Tempo"), tip);
    EXPECT_FALSE(pButton->GetCheck());
    for (const auto& step : steps)
    {
        click();
        EXPECT_EQ(step.nBusHeight, m_pSplitter->GetBusRowHeight());
        EXPECT_EQ(step.bLit, pButton->GetCheck());
        pButton->GetToolTipText(&tip);
        EXPECT_EQ(CString(step.pszTip), tip);
    }
    // The row shown from the View menu lights the button too.
    m_pSplitter->ShowBusPane(FALSE);
    EXPECT_FALSE(pButton->GetCheck());
}

TEST_F(ArrangeSplitter, TheHeaderColumnsBarMovesWithin280PixelsAndTheOthersAcrossTheInside)
{
    CreateBarPaintingObjects();
    m_pSplitter->ShowGrooveMatrix(TRUE);
    CRect inside;
    m_pSplitter->GetInsideRect(inside);
    const int nLeft = inside.left + 2 * GetBarBitmapWidth();
    struct
    {
        int ht;
        int nRight;
    } cases[] = {{CSplitterWnd::hSplitterBar1, nLeft + 280}, {CSplitterWnd::hSplitterBar1 + 1, inside.right}};
    for (const auto& c : cases)
    {
        m_pSplitter->StartTracking(c.ht);
        ASSERT_TRUE(m_pSplitter->IsTracking()) << c.ht;
        EXPECT_EQ(CRect(nLeft, inside.top, c.nRight, inside.bottom), m_pSplitter->GetTrackLimit()) << c.ht;
        m_pSplitter->StopTracking(FALSE);
    }
}

namespace
{
    // The messages sent to one window, as a thread hook sees them.
    struct Seen
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct SentTo
    {
        static inline HWND s_hWnd = nullptr;
        static inline std::vector<Seen> s_seen;
        static LRESULT CALLBACK Hook(int nCode, WPARAM wParam, LPARAM lParam)
        {
            const auto* pMsg = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (nCode >= 0 && pMsg != nullptr && pMsg->hwnd == s_hWnd)
                s_seen.push_back(Seen{pMsg->message, pMsg->wParam, pMsg->lParam});
            return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
        }
    };
}

TEST_F(ArrangeSplitter, AScrollBarsZoomDragReachesTheTrackLanesUnchanged)
{
    SentTo::s_hWnd = m_pSplitter->GetPane(1, 2)->m_hWnd;
    SentTo::s_seen.clear();
    HHOOK hHook = ::SetWindowsHookEx(WH_CALLWNDPROC, &SentTo::Hook, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(nullptr, hHook);
    EXPECT_EQ(0, m_pSplitter->SendMessage(g_uOurScrollBarZoomModeOnMsg, 0x1234, 0x5678));
    EXPECT_EQ(0, m_pSplitter->SendMessage(g_uOurScrollBarZoomModeOffMsg, 0, 0x9A));
    ::UnhookWindowsHookEx(hHook);
    ASSERT_EQ(2u, SentTo::s_seen.size());
    EXPECT_EQ(g_uOurScrollBarZoomModeOnMsg, SentTo::s_seen[0].message);
    EXPECT_EQ(static_cast<WPARAM>(0x1234), SentTo::s_seen[0].wParam);
    EXPECT_EQ(static_cast<LPARAM>(0x5678), SentTo::s_seen[0].lParam);
    EXPECT_EQ(g_uOurScrollBarZoomModeOffMsg, SentTo::s_seen[1].message);
    EXPECT_EQ(static_cast<LPARAM>(0x9A), SentTo::s_seen[1].lParam);
}

TEST_F(ArrangeSplitter, TheArrangementPanesAreFramedAndTheCornerAndHeaderStripArePainted)
{
    m_pSplitter->ShowBusPane(TRUE);
    m_pSplitter->Invalidate(TRUE);
    HeadlessPumpMessages();
    auto pixel = [this](int x, int y) {
        CPoint pt(x, y);
        m_pSplitter->ClientToScreen(&pt);
        m_parent.ScreenToClient(&pt);
        return HeadlessGetPixel(m_parent.m_hWnd, pt.x, pt.y);
    };
    CRect client;
    m_pSplitter->GetClientRect(&client);
    CRect inside;
    m_pSplitter->GetInsideRect(inside);
    // The frame's dark line left of the track lanes and of the bus lanes.
    const CRect tracks = PaneRect(1, 2), buses = PaneRect(2, 2);
    EXPECT_EQ(RGB(0x34, 0x34, 0x34), pixel(tracks.left - 1, tracks.CenterPoint().y));
    EXPECT_EQ(RGB(0x34, 0x34, 0x34), pixel(buses.left - 1, buses.CenterPoint().y));
    // Above the header row's hidden scroll bar the header strip is tiled, not the panel.
    EXPECT_NE(GetSkinColor(146), pixel(client.right - 2, 2));
    // The corner right of and below the inside.
    EXPECT_EQ(GetSkinColor(39), pixel(inside.right + 2, inside.bottom + 2));
}

// Live-resize steps of the whole splitter (narrower, wider, lower, higher) leave on the screen
// what a full repaint of every pane paints there: a pane or the splitter whose drawing follows
// its size is repainted, though the panes that neither move nor change size are not.
TEST_F(ArrangeSplitter, ALiveResizeStepLeavesWhatAFullRepaintPaints)
{
    m_pSplitter->ShowBusPane(TRUE);
    m_pSplitter->SetBusRowHeight(120);
    m_parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    int cbStride = 0;
    auto surface = [this, &cbStride] { return Surface(&cbStride); };
    for (CSize size : {CSize(792, 600), CSize(800, 600), CSize(800, 560), CSize(840, 640)})
    {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        m_pSplitter->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        HeadlessPumpMessages();
        const std::vector<BYTE> afterStep = surface();
        m_parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const std::vector<BYTE> repainted = surface();
        ASSERT_EQ(repainted.size(), afterStep.size());
        size_t nDifferent = 0, nFirst = 0;
        for (size_t i = 0; i < repainted.size(); ++i)
            if (repainted[i] != afterStep[i] && nDifferent++ == 0)
                nFirst = i;
        EXPECT_EQ(0u, nDifferent) << "first at x " << (nFirst % cbStride) / 4 << ", y " << nFirst / cbStride;
    }
}

// A splitter drag (a column's bar left and right, the bus row's bar up and down) leaves on the
// screen what a full repaint paints there: around the flat scroll bars and the panes that moved,
// the frames, the gaps and the strip beside the bars are drawn whole, with no piece of the split
// bars drawn over them or of the old picture left.
TEST_F(ArrangeSplitter, ASplitterDragLeavesWhatAFullRepaintPaints)
{
    CreateBarPaintingObjects();
    m_pSplitter->ShowBusPane(TRUE);
    m_pSplitter->ShowGrooveMatrix(TRUE);
    m_pSplitter->SetBusRowHeight(120);
    m_parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    int cbStride = 0;
    auto surface = [this, &cbStride] { return Surface(&cbStride); };
    auto mouse = [this](UINT message, CPoint pt) {
        m_pSplitter->SendMessage(message, message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        HeadlessPumpMessages();
    };
    // The middle of the gap right of a column's track-row pane, and of the gap above the bus row.
    auto columnGap = [this](int col) {
        const CRect left = PaneRect(1, col), right = PaneRect(1, col + 1);
        return CPoint((left.right + right.left) / 2, left.CenterPoint().y);
    };
    auto busGap = [this] {
        const CRect above = PaneRect(1, 2), below = PaneRect(2, 2);
        return CPoint(above.CenterPoint().x, (above.bottom + below.top) / 2);
    };
    const struct
    {
        const char* what;
        std::function<CPoint()> from;
        CSize by;
    } drags[] = {
        {"the groove column wider", [&] { return columnGap(Split::kGrooveColumn); }, CSize(60, 0)},
        {"the groove column narrower", [&] { return columnGap(Split::kGrooveColumn); }, CSize(-45, 0)},
        {"the header column wider", [&] { return columnGap(Split::kHeaderColumn); }, CSize(30, 0)},
        {"the header column narrower", [&] { return columnGap(Split::kHeaderColumn); }, CSize(-20, 0)},
        {"the bus row taller", busGap, CSize(0, -50)},
        {"the bus row lower", busGap, CSize(0, 35)},
    };
    for (const auto& d : drags)
    {
        SCOPED_TRACE(d.what);
        const CPoint from = d.from();
        mouse(WM_LBUTTONDOWN, from);
        ASSERT_TRUE(m_pSplitter->IsTracking());
        mouse(WM_MOUSEMOVE, from + d.by);
        mouse(WM_LBUTTONUP, from + d.by);
        ASSERT_FALSE(m_pSplitter->IsTracking());
        const std::vector<BYTE> afterDrag = surface();
        m_parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        const std::vector<BYTE> repainted = surface();
        ASSERT_EQ(repainted.size(), afterDrag.size());
        size_t nDifferent = 0;
        CRect stale(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (size_t i = 0; i < repainted.size(); ++i)
            if (repainted[i] != afterDrag[i])
            {
                ++nDifferent;
                const int x = static_cast<int>((i % cbStride) / 4), y = static_cast<int>(i / cbStride);
                stale.SetRect(std::min<int>(stale.left, x), std::min<int>(stale.top, y), std::max<int>(stale.right, x + 1),
                              std::max<int>(stale.bottom, y + 1));
            }
        EXPECT_EQ(0u, nDifferent) << "within " << stale.left << "," << stale.top << " - " << stale.right << "," << stale.bottom;
    }
    const std::string png = PicturePath("arrange-splitter-after-drags");
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_parent.m_hWnd, png.c_str())) << png;
}
