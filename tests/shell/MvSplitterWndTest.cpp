// The program's splitter: the stretch row and column rule (a table over the layout function and
// a live frame resize), margins, touching panes without gaps, the skinned flat scroll bars and
// their border when squeezed, the layout hook, and the flat split bars.

#include "CMvSplitterWnd.h"
#include "COurFlatScrollBar.h"
#include "Headless.h"
#include "SplitterPanes.h"
#include "SkinColors.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace
{
class CPane : public CView
{
    DECLARE_DYNCREATE(CPane)
public:
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, RGB(255, 255, 255));
    }
};
IMPLEMENT_DYNCREATE(CPane, CView)

class CCountingHook : public CSplitterWndEx::IRecalcLayoutHook
{
public:
    int m_nLayouts = 0;
    void OnRecalcLayout(CSplitterWndEx*) override { ++m_nLayouts; }
};

struct LayoutCase
{
    const char* name;
    std::vector<int> ideal;
    std::vector<int> minimum;
    int nSize;
    int nStretch;
    std::vector<int> expected;
};

// Cases print as their names.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class StretchRule : public ::testing::TestWithParam<LayoutCase>
{
};
}  // namespace

TEST_P(StretchRule, GivesEachItemItsSize)
{
    const LayoutCase& c = GetParam();
    std::vector<CSplitterWnd::CRowColInfo> info(c.ideal.size() + 1);
    for (size_t i = 0; i < c.ideal.size(); ++i)
    {
        info[i].nIdealSize = c.ideal[i];
        info[i].nMinSize = c.minimum[i];
    }
    CMvSplitterWnd::LayoutStretch(info.data(), static_cast<int>(c.ideal.size()), c.nSize, 7, c.nStretch, 2);
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(c.expected[i], info[i].nCurSize) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Items, StretchRule,
    ::testing::Values(
        // Without a stretch item the last one takes the rest.
        LayoutCase{"LastTakesTheRest", {80, 80, 80}, {0, 0, 0}, 400, -1, {80, 80, 226}},
        // The stretch item takes the rest, less its own split gap; the others keep their size.
        LayoutCase{"StretchTakesTheRest", {80, 80, 80}, {0, 0, 0}, 400, 1, {80, 226, 80}},
        LayoutCase{"StretchFirst", {80, 80, 80}, {0, 0, 0}, 300, 0, {126, 80, 80}},
        LayoutCase{"StretchLastHasNoGap", {80, 80, 80}, {0, 0, 0}, 300, 2, {80, 80, 126}},
        // Too little space: the item that runs out keeps room for its gap, the rest get nothing.
        LayoutCase{"OutOfSpace", {80, 80, 80}, {0, 0, 0}, 100, -1, {80, 8, 0}},
        // A stretch item with nothing left keeps its ideal size.
        LayoutCase{"StretchWithNothingLeft", {80, 80, 80}, {0, 0, 0}, 174, 1, {80, 80, 80}},
        // An item that cannot get its minimum gives the rest to the one before it.
        LayoutCase{"BelowMinimumGivesToThePrevious", {80, 80}, {0, 60}, 120, -1, {115, 0}},
        // An ideal below its minimum counts as 0.
        LayoutCase{"IdealBelowMinimumIsZero", {10, 80}, {20, 0}, 200, -1, {0, 193}},
        // A negative size counts as nothing.
        LayoutCase{"NegativeSize", {80, 80}, {0, 0}, -50, -1, {0, 0}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

namespace
{
class MvSplitter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"parent", WS_POPUP | WS_VISIBLE, 50, 50, 500, 500, nullptr, nullptr));
    }
    void TearDown() override { splittertest::Destroy(m_pSplitter, m_parent); }
    CMvSplitterWnd* Make(int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE, CCountingHook* pHook = nullptr)
    {
        m_pSplitter = std::make_unique<CMvSplitterWnd>(pHook);
        EXPECT_TRUE(m_pSplitter->CreateStatic(&m_parent, nRows, nCols, dwStyle));
        for (int r = 0; r < nRows; ++r)
            for (int c = 0; c < nCols; ++c)
                EXPECT_TRUE(m_pSplitter->CreateView(r, c, RUNTIME_CLASS(CPane), CSize(120, 80), nullptr));
        return m_pSplitter.get();
    }
    void Size(int cx, int cy) { splittertest::Size(m_pSplitter.get(), cx, cy); }
    CRect PaneRect(int row, int col) { return splittertest::PaneRect(m_pSplitter.get(), row, col); }
    CWnd m_parent;
    std::unique_ptr<CMvSplitterWnd> m_pSplitter;
};
}  // namespace

TEST_F(MvSplitter, ResizingChangesOnlyTheStretchRow)
{
    CCountingHook hook;
    Make(3, 1, WS_CHILD | WS_VISIBLE, &hook);
    m_pSplitter->SetStretchRow(1);
    EXPECT_EQ(1, m_pSplitter->GetStretchRow());
    for (int cy : {400, 300, 250, 420})
    {
        Size(300, cy);
        EXPECT_EQ(80, PaneRect(0, 0).Height()) << cy;
        EXPECT_EQ(80, PaneRect(2, 0).Height()) << cy;
        CRect inside;
        m_pSplitter->GetInsideRect(inside);
        // The three rows and their two gaps fill the inside exactly.
        EXPECT_EQ(inside.bottom, PaneRect(2, 0).bottom) << cy;
        EXPECT_EQ(inside.Height() - 160 - 2 * m_pSplitter->m_cySplitterGap, PaneRect(1, 0).Height()) << cy;
    }
    EXPECT_GE(hook.m_nLayouts, 4);
}

TEST_F(MvSplitter, AStretchIndexNotBelowTheCountIsIgnored)
{
    Make(3, 2);
    m_pSplitter->SetStretchRow(1);
    m_pSplitter->SetStretchRow(3);
    m_pSplitter->SetStretchColumn(2);
    EXPECT_EQ(1, m_pSplitter->GetStretchRow());
    EXPECT_EQ(-1, m_pSplitter->GetStretchColumn());
    m_pSplitter->SetStretchColumn(0);
    Size(400, 400);
    EXPECT_EQ(120, PaneRect(0, 1).Width());  // the last column keeps its ideal width
}

TEST_F(MvSplitter, WithoutGapsNeighbouringPanesShareTheirEdges)
{
    Make(2, 2);
    m_pSplitter->RemoveSplitterGaps();
    Size(300, 200);
    EXPECT_EQ(PaneRect(0, 0).right, PaneRect(0, 1).left);
    EXPECT_EQ(PaneRect(0, 0).bottom, PaneRect(1, 0).top);
    EXPECT_EQ(CPoint(0, 0), PaneRect(0, 0).TopLeft());
    EXPECT_EQ(CPoint(300, 200), PaneRect(1, 1).BottomRight());
}

TEST_F(MvSplitter, MarginsMoveTheInsideRectangleIn)
{
    Make(1, 1);
    m_pSplitter->RemoveSplitterGaps();
    m_pSplitter->SetMargins(CRect(5, 6, 7, 8));
    Size(200, 100);
    EXPECT_EQ(CRect(5, 6, 193, 92), PaneRect(0, 0));
}

TEST_F(MvSplitter, ItsScrollBarsAreFlatAndSkinnedAndLoseTheirBorderWhenSqueezed)
{
    m_pSplitter = std::make_unique<CMvSplitterWnd>();
    m_pSplitter->SetSkin(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(m_pSplitter->CreateStatic(&m_parent, 1, 2, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL));
    for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(m_pSplitter->CreateView(0, c, RUNTIME_CLASS(CPane), CSize(120, 80), nullptr));
    auto* pHBar = dynamic_cast<COurFlatScrollBar*>(m_pSplitter->GetPaneScrollBar(0, 1));
    auto* pVBar = dynamic_cast<COurFlatScrollBar*>(m_pSplitter->GetPaneScrollBar(1, 0));
    ASSERT_NE(nullptr, pHBar);
    ASSERT_NE(nullptr, pVBar);
    EXPECT_EQ(COurScrollBar::styleHorz, pHBar->GetBarStyle());
    EXPECT_EQ(COurScrollBar::styleVert, pVBar->GetBarStyle());
    EXPECT_EQ(RGB(1, 2, 3), pHBar->m_crThumb);
    EXPECT_EQ(RGB(4, 5, 6), pHBar->m_crBackground);
    EXPECT_EQ(RGB(7, 8, 9), pHBar->m_crFrame);
    EXPECT_EQ(::GetSystemMetrics(SM_CXHSCROLL) + 2, pHBar->m_nThickness);
    EXPECT_EQ(nullptr, m_pSplitter->GetPaneScrollBar(1, 5));
    // The bar sizes: the fields, or the system's less 2 when 0.
    EXPECT_EQ(::GetSystemMetrics(SM_CYVSCROLL), m_pSplitter->GetHScrollHeight());
    m_pSplitter->SetScrollBarSizes(0, 11);
    EXPECT_EQ(::GetSystemMetrics(SM_CXHSCROLL) - 2, m_pSplitter->GetHScrollHeight());
    EXPECT_EQ(11, m_pSplitter->GetVScrollWidth());

    m_pSplitter->RemoveSplitterGaps();
    m_pSplitter->SetColumnInfo(0, 1000, 0);  // column 1 gets nothing
    Size(300, 200);
    CRect rc;
    pHBar->GetWindowRect(&rc);
    EXPECT_LT(rc.Width(), 2);
    EXPECT_EQ(0u, pHBar->GetStyle() & WS_BORDER);
    m_pSplitter->SetColumnInfo(0, 100, 0);
    Size(300, 200);
    pHBar->GetWindowRect(&rc);
    EXPECT_GE(rc.Width(), 2);
    EXPECT_NE(0u, pHBar->GetStyle() & WS_BORDER);
}

// Laying out places the shared scroll bars and shows none its owner hid; the bar of a column
// that goes is hidden with it and comes back with it.
TEST_F(MvSplitter, ALayoutShowsNoBarItsOwnerHidAndABarFollowsItsColumn)
{
    Make(2, 3, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL);
    Size(400, 300);
    auto visible = [this](UINT nId) { return ::IsWindowVisible(::GetDlgItem(m_pSplitter->GetSafeHwnd(), nId)) != FALSE; };
    ::ShowWindow(::GetDlgItem(m_pSplitter->GetSafeHwnd(), AFX_IDW_HSCROLL_FIRST), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_pSplitter->GetSafeHwnd(), AFX_IDW_VSCROLL_FIRST + 1), SW_HIDE);
    for (CSize size : {CSize(420, 320), CSize(380, 280), CSize(380, 280)})
    {
        Size(size.cx, size.cy);
        EXPECT_FALSE(visible(AFX_IDW_HSCROLL_FIRST)) << size.cx;
        EXPECT_FALSE(visible(AFX_IDW_VSCROLL_FIRST + 1)) << size.cx;
        EXPECT_TRUE(visible(AFX_IDW_HSCROLL_FIRST + 2)) << size.cx;
        EXPECT_TRUE(visible(AFX_IDW_VSCROLL_FIRST)) << size.cx;
    }

    m_pSplitter->HideColumn(1);
    EXPECT_FALSE(visible(AFX_IDW_HSCROLL_FIRST + 2));
    EXPECT_TRUE(visible(AFX_IDW_HSCROLL_FIRST + 1));
    m_pSplitter->ShowColumn();
    EXPECT_TRUE(visible(AFX_IDW_HSCROLL_FIRST + 2));
    EXPECT_FALSE(visible(AFX_IDW_HSCROLL_FIRST));
}

TEST_F(MvSplitter, SplitBarsAreOneFlatColour)
{
    Make(1, 2);
    Size(300, 200);
    HeadlessPumpMessages();
    CRect left = PaneRect(0, 0);
    // The middle of the split bar, in the parent's surface.
    CPoint pt(left.right + m_pSplitter->m_cxBorder + m_pSplitter->m_cxSplitter / 2, 100);
    m_pSplitter->ClientToScreen(&pt);
    m_parent.ScreenToClient(&pt);
    EXPECT_EQ(GetSkinColor(146), HeadlessGetPixel(m_parent.m_hWnd, pt.x, pt.y));
    m_pSplitter->SetBkColor(RGB(10, 200, 30));
    m_pSplitter->Invalidate(TRUE);
    HeadlessPumpMessages();
    EXPECT_EQ(RGB(10, 200, 30), HeadlessGetPixel(m_parent.m_hWnd, pt.x, pt.y));
}
