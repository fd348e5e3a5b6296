// The arrangement splitter: the row rule (the track row absorbs every change of height), its
// nine panes, the groove matrix column and the bus row shown and hidden at the sizes they had,
// the header row that cannot be dragged, and a dragged bar sizing the row below it.

#include "CArrangeSplitterWnd.h"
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
#include "SplitterPanes.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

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
