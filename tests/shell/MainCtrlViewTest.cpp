// The transport bar's geometry and editing rules: the panels at wide and narrow widths (the
// group never nearer than 10 pixels to a panel, controls that do not fit hidden), the loop a
// short selection gives, the tempo steps at their limits, the position steps in
// measure:beat:tick over a meter change and in hours:minutes:seconds, and the snap-size menu.

#include "CMainCtrlView.h"
#include "CMeterKeySigMap.h"

#include "AfxWin.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <ostream>
#include <string>

namespace
{
const CSize kLeftPanel(345, 40), kRightPanel(340, 40);
// Comes to 58 + 39 = 97 pixels.
const int kGroupWidth = 29 * 2 + 13 * 3, kGroupHeight = 40;
}  // namespace

TEST(TransportBarLayout, AWideBarCentresTheGroupAndPutsTheRightPanelAtTheEdge)
{
    const int cx = 1200;
    CMainCtrlView::CPanels p = CMainCtrlView::LayoutPanels(cx, kLeftPanel, kGroupWidth, kGroupHeight, kRightPanel, FALSE);
    // The space left over is split evenly: (1200 - 340 - 97 - 345) / 2 = 209. The group then spans
    // 554 to 651, and the right panel starts at 860, again 209 pixels on.
    const int nFree = (cx - 340 - kGroupWidth - 345) / 2;
    EXPECT_EQ(CRect(0, 0, 345, 40), p.left);
    EXPECT_EQ(CRect(345 + nFree, 0, 345 + nFree + kGroupWidth, 40), p.group);
    EXPECT_EQ(CRect(cx - 340, 0, cx, 40), p.right);
    // Show Transport At Left: the group 10 pixels after the left panel.
    p = CMainCtrlView::LayoutPanels(cx, kLeftPanel, kGroupWidth, kGroupHeight, kRightPanel, TRUE);
    EXPECT_EQ(355, p.group.left);
    // The flag moves only the group; the right panel stays at the bar's edge.
    EXPECT_EQ(cx - 340, p.right.left);
}

TEST(TransportBarLayout, ANarrowBarKeepsTenPixelsAroundTheGroupAndHidesWhatDoesNotFit)
{
    // The panels, the group and two gaps of 10 need 345 + 10 + 97 + 10 + 340 = 802 pixels, so none
    // of these widths can hold them all.
    for (int cx : {700, 760, 500})
    {
        CMainCtrlView::CPanels p = CMainCtrlView::LayoutPanels(cx, kLeftPanel, kGroupWidth, kGroupHeight, kRightPanel, FALSE);
        EXPECT_GE(p.group.left - p.left.right, 10) << cx;
        EXPECT_GE(p.right.left - p.group.right, 10) << cx;
        // The right panel gives up the bar's edge and follows the group at exactly 10 pixels, so
        // its far end runs out of the client area instead of covering the group.
        EXPECT_EQ(p.group.right + 10, p.right.left) << cx;
        const CRect client(0, 0, cx, 40);
        // The CPU button at the right panel's end no longer fits; the tempo field does.
        CPoint cpu = CMainCtrlView::GetControlOrigin(CMainCtrlView::kCpu, p);
        // The CPU button starts 312 pixels into the right panel. With the left panel at its full
        // width that panel starts at 462, so the button would end at 462 + 312 + 24 = 798, beyond
        // even the 760 bar.
        EXPECT_FALSE(CMainCtrlView::ControlFits(CRect(cpu, CSize(24, 15)), client)) << cx;
        CPoint tempo = CMainCtrlView::GetControlOrigin(CMainCtrlView::kTempo, p);
        EXPECT_TRUE(CMainCtrlView::ControlFits(CRect(tempo, CSize(70, 15)), client)) << cx;
    }
}

TEST(TransportBarLayout, ControlsSitAtTheirPlaces)
{
    CMainCtrlView::CPanels p = CMainCtrlView::LayoutPanels(1200, kLeftPanel, kGroupWidth, kGroupHeight, kRightPanel, FALSE);
    struct Place
    {
        int nId;
        CPoint origin;
    };
    // Controls of the right panel are placed relative to its left edge and move with it; those of
    // the left panel have fixed positions. At this width r is 860, which puts the CPU button at x
    // = 1172. The play button gets no place from GetControlOrigin, which answers (-1, -1).
    const int r = p.right.left;
    for (Place pl : {Place{CMainCtrlView::kTempo, {6, 13}}, Place{CMainCtrlView::kTap, {85, 13}},
                     Place{CMainCtrlView::kTimeField3, {255, 13}}, Place{CMainCtrlView::kGlobalMute, {327, 13}},
                     Place{CMainCtrlView::kSelectionTool, {r + 3, 13}}, Place{CMainCtrlView::kMasterFader, {r + 193, 15}},
                     Place{CMainCtrlView::kCpu, {r + 312, 13}}, Place{CMainCtrlView::kPlay, {-1, -1}}})
        EXPECT_EQ(pl.origin, CMainCtrlView::GetControlOrigin(pl.nId, p)) << pl.nId;
}

TEST(TransportBarLoop, ASelectionShorterThanAQuarterNoteLoopsExactly960Ticks)
{
    struct Case
    {
        int nStart, nEnd, nLoopStart, nLoopEnd;
    };
    // 1920 to 2000 is only 80 ticks, so the end moves to 1920 + 960 = 2880, and an empty selection
    // is treated alike. 100 to 1060 is exactly 960 and stays as it is. Near INT_MAX the sum would
    // overflow, so the end stops at INT_MAX and the loop is shorter than 960.
    for (Case c : {Case{1920, 2000, 1920, 2880}, Case{1920, 1920, 1920, 2880}, Case{0, 3840, 0, 3840}, Case{100, 1060, 100, 1060},
                   Case{INT_MAX - 100, INT_MAX - 50, INT_MAX - 100, INT_MAX}})
    {
        // No case expects -1, so an output that was never written shows up as a failure.
        int nStart = -1, nEnd = -1;
        CMainCtrlView::LoopRangeForSelection(c.nStart, c.nEnd, &nStart, &nEnd);
        EXPECT_EQ(c.nLoopStart, nStart) << c.nStart << ".." << c.nEnd;
        EXPECT_EQ(c.nLoopEnd, nEnd) << c.nStart << ".." << c.nEnd;
    }
}

TEST(TransportBarTempo, StepsStopAt8And1000Bpm)
{
    struct Case
    {
        int nTempo;
        BOOL bUp;
        int nExpected;
    };
    // Tempos are in hundredths of a BPM and a step is 100, or 1 BPM. 850 down would be 750 and is
    // held at 800, while 901 reaches 801 untouched by the limit. 99950 up would be 100050 and is
    // held at 100000.
    for (Case c : {Case{850, FALSE, 800}, Case{899, FALSE, 800}, Case{900, FALSE, 800}, Case{901, FALSE, 801},
                   Case{12000, FALSE, 11900}, Case{12000, TRUE, 12100}, Case{99950, TRUE, 100000}, Case{100000, TRUE, 100000}})
        EXPECT_EQ(c.nExpected, CMainCtrlView::StepTempo(c.nTempo, c.bUp)) << c.nTempo << (c.bUp ? " up" : " down");
}

namespace
{
struct MbtCase
{
    const char* name;
    int nMeasure, nBeat, nTick;  // the position
    // Field 0 is the measure, 1 the beat and 2 the tick.
    int nField, nDelta;
    int eMeasure, eBeat, eTick;  // the result
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case's name instead of
// its raw bytes.
void PrintTo(const MbtCase& c, std::ostream* os)
{
    *os << c.name;
}

class PositionSteps : public ::testing::TestWithParam<MbtCase>
{
protected:
    void SetUp() override
    {
        // 4/4, then 3/4 from measure 3.
        ASSERT_EQ(S_OK, m_map.Insert(1, CMeterKey(3, 3, 2, 0)));
    }
    // Each case gets a new fixture and so a new map, which keeps the inserted meter from piling
    // up.
    CMeterKeySigMap m_map;
};
}  // namespace

TEST_P(PositionSteps, BorrowFromTheFieldAbove)
{
    const MbtCase& c = GetParam();
    int nTick = m_map.MbtToTicks(c.nMeasure, c.nBeat, c.nTick);
    int nResult = CMainCtrlView::StepMbtPosition(m_map, nTick, c.nField, c.nDelta);
    // Comparing ticks alone could miss a wrong conversion, so the result is also split back into
    // its parts. For example, 4:1:0 is tick 10560; one beat less is 9600, which must read as 3:3:0
    // because measure 3 has three beats.
    EXPECT_EQ(m_map.MbtToTicks(c.eMeasure, c.eBeat, c.eTick), nResult);
    int nMeasure = 0;
    short nBeat = 0, nTickInBeat = 0;
    ASSERT_EQ(S_OK, m_map.TicksToMbt(nResult, &nMeasure, &nBeat, &nTickInBeat));
    EXPECT_EQ(c.eMeasure, nMeasure);
    EXPECT_EQ(c.eBeat, nBeat);
    EXPECT_EQ(c.eTick, nTickInBeat);
}

// A step that would pass the start is refused whole, not cut to zero: a beat down from 1:1:480
// stays at 480. A measure step keeps beat and tick, as 2:2:5 to 3:2:5 shows. The names also become
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    MeasuresBeatsTicks, PositionSteps,
    ::testing::Values(MbtCase{"TickDownAtTheStartStays", 1, 1, 0, 2, -1, 1, 1, 0},
                      MbtCase{"TickDownBorrowsABeat", 1, 2, 0, 2, -1, 1, 1, 959},
                      MbtCase{"TickDownBorrowsAMeasure", 2, 1, 0, 2, -1, 1, 4, 959},
                      MbtCase{"BeatDownIntoAShorterMeasure", 4, 1, 0, 1, -1, 3, 3, 0},
                      MbtCase{"BeatDownIntoALongerMeasure", 3, 1, 0, 1, -1, 2, 4, 0},
                      MbtCase{"BeatDownAtTheStartStays", 1, 1, 480, 1, -1, 1, 1, 480},
                      MbtCase{"MeasureDownAtTheStartStays", 1, 3, 0, 0, -1, 1, 3, 0},
                      MbtCase{"TickUpRunsIntoTheNextBeat", 1, 1, 959, 2, 1, 1, 2, 0},
                      MbtCase{"MeasureUp", 2, 2, 5, 0, 1, 3, 2, 5}),
    [](const ::testing::TestParamInfo<MbtCase>& info) { return std::string(info.param.name); });

TEST(TransportBarPosition, AMeasureFarPastTheEndIsClampedNotWrapped)
{
    CMeterKeySigMap map;
    // The tick count of this measure does not fit an int, so the map must saturate at INT_MAX; a
    // further step up must stay there and not turn negative.
    int nLast = map.MbtToTicks(INT_MAX, 1, 0);
    EXPECT_EQ(INT_MAX, nLast);
    int nResult = CMainCtrlView::StepMbtPosition(map, nLast, 0, 1);
    EXPECT_GE(nResult, 0);
    EXPECT_EQ(INT_MAX, nResult);
}

TEST(TransportBarPosition, HoursMinutesSecondsBorrowAndStopAtZero)
{
    struct Case
    {
        int h, m, s, nField, nDelta;
        int eh, em, es;
    };
    // Fields 0, 1 and 2 are hours, minutes and seconds. Going down borrows from the fields above,
    // so 1:00:00 less a second is 0:59:59, and with nothing to borrow the time stays. Going up
    // does not carry: 0:00:59 becomes 0:00:60, which callers must be able to take.
    for (Case c : {Case{0, 1, 0, 2, -1, 0, 0, 59}, Case{0, 0, 0, 2, -1, 0, 0, 0}, Case{1, 0, 0, 2, -1, 0, 59, 59},
                   Case{0, 0, 30, 1, -1, 0, 0, 30}, Case{2, 0, 10, 1, -1, 1, 59, 10}, Case{0, 5, 0, 0, -1, 0, 5, 0},
                   Case{0, 0, 59, 2, 1, 0, 0, 60}})
    {
        // StepHmsParts changes its arguments in place; the copies leave the starting time for the
        // failure messages.
        int h = c.h, m = c.m, s = c.s;
        CMainCtrlView::StepHmsParts(&h, &m, &s, c.nField, c.nDelta);
        EXPECT_EQ(c.eh, h) << c.h << ":" << c.m << ":" << c.s << " field " << c.nField;
        EXPECT_EQ(c.em, m) << c.h << ":" << c.m << ":" << c.s << " field " << c.nField;
        EXPECT_EQ(c.es, s) << c.h << ":" << c.m << ":" << c.s << " field " << c.nField;
    }
}

TEST(TransportBarSnapMenu, ChecksTheNoteAndItsFlag)
{
    using V = CMainCtrlView;
    struct Case
    {
        LONG lKind;
        BOOL bSnapOn;
        UINT nNote;
        BOOL bDotted, bTriplet, bGrayed;
    };
    // Kind numbers follow no simple order: the quarter is 2 plain, 3 triplet and 17 dotted. Kinds
    // 0 and 13 both check Measure and gray the flags. With snapping off no note is checked, yet
    // the flags stay available.
    for (Case c : {Case{0, TRUE, V::ID_SNAP_MEASURE, FALSE, FALSE, TRUE}, Case{13, TRUE, V::ID_SNAP_MEASURE, FALSE, FALSE, TRUE},
                   Case{2, TRUE, V::ID_SNAP_QUARTER, FALSE, FALSE, FALSE}, Case{17, TRUE, V::ID_SNAP_QUARTER, TRUE, FALSE, FALSE},
                   Case{3, TRUE, V::ID_SNAP_QUARTER, FALSE, TRUE, FALSE}, Case{16, TRUE, V::ID_SNAP_EIGHTH, TRUE, FALSE, FALSE},
                   Case{23, TRUE, V::ID_SNAP_ONETWENTYEIGHTH, FALSE, TRUE, FALSE}, Case{17, FALSE, 0, FALSE, FALSE, FALSE}})
    {
        V::CSnapMenuState s = V::GetSnapMenuState(c.lKind, c.bSnapOn);
        EXPECT_EQ(c.nNote, s.nCheckedNote) << c.lKind;
        EXPECT_EQ(c.bDotted, s.bDotted) << c.lKind;
        EXPECT_EQ(c.bTriplet, s.bTriplet) << c.lKind;
        EXPECT_EQ(c.bGrayed, s.bFlagsGrayed) << c.lKind;
    }
}

TEST(TransportBarSnapMenu, ChoicesGiveTheKindOfTheNoteWithTheFlags)
{
    using V = CMainCtrlView;
    struct Case
    {
        LONG lKind;
        BOOL bSnapOn;
        UINT nChoice;
        LONG lExpected;
    };
    // Dotted and Triplet exclude each other, and choosing the one already set clears it. The
    // answer for no choice or an unknown id is -1, since 0 is already the kind for Measure.
    for (Case c : {Case{16, TRUE, V::ID_SNAP_TRIPLET, 5},            // dotted eighth: Triplet gives the triplet eighth
                   Case{3, TRUE, V::ID_SNAP_DOTTED, 17},             // triplet quarter: Dotted gives the dotted quarter
                   Case{17, TRUE, V::ID_SNAP_DOTTED, 2},             // Dotted again: the plain quarter
                   Case{5, TRUE, V::ID_SNAP_TRIPLET, 4},             // Triplet again: the plain eighth
                   Case{5, TRUE, V::ID_SNAP_SIXTEENTH, 7},           // a note keeps the flags
                   Case{14, TRUE, V::ID_SNAP_ONETWENTYEIGHTH, 22},   // dotted stays dotted
                   Case{14, TRUE, V::ID_SNAP_MEASURE, 0},            // Measure has no flags
                   Case{0, TRUE, V::ID_SNAP_TRIPLET, 0},             // a flag on Measure: Measure
                   Case{17, FALSE, V::ID_SNAP_TRIPLET, 0},           // a flag with no note checked
                   Case{17, FALSE, V::ID_SNAP_HALF, 1},              // snapping off: flags are not kept
                   Case{2, TRUE, 0, -1},                             // no choice
                   Case{2, TRUE, 12345, -1}})
        EXPECT_EQ(c.lExpected, V::SnapKindForChoice(c.lKind, c.bSnapOn, c.nChoice)) << c.lKind << " " << c.nChoice;
}

TEST(TransportBarSnapMenu, TheMenuResourceHoldsTheNotesThenTheFlags)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(133));
    CMenu* pPopup = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, pPopup);
    using V = CMainCtrlView;
    // The 0 stands for the separator, for which GetMenuItemID returns 0.
    const UINT expected[] = {V::ID_SNAP_MEASURE,   V::ID_SNAP_HALF,        V::ID_SNAP_QUARTER,
                             V::ID_SNAP_EIGHTH,    V::ID_SNAP_SIXTEENTH,   V::ID_SNAP_THIRTYSECOND,
                             V::ID_SNAP_SIXTYFOURTH, V::ID_SNAP_ONETWENTYEIGHTH, 0,
                             V::ID_SNAP_DOTTED,    V::ID_SNAP_TRIPLET};
    // This must stop the test on a mismatch, because the loop indexes the expected ids by the
    // menu's own count.
    ASSERT_EQ(static_cast<int>(std::size(expected)), pPopup->GetMenuItemCount());
    for (int i = 0; i < pPopup->GetMenuItemCount(); ++i)
        EXPECT_EQ(expected[i], pPopup->GetMenuItemID(i)) << i;
    CString text;
    pPopup->GetMenuString(V::ID_SNAP_TRIPLET, text, MF_BYCOMMAND);
    EXPECT_EQ(CString(u"Trip&let"), text);
    CString tempo;
    // The format takes a floating-point value in BPM, whereas StepTempo counts in hundredths:
    // 12000 there has to be passed as 120.0 here.
    ASSERT_TRUE(tempo.LoadString(33043));
    EXPECT_EQ(CString(u"%.2f BPM"), tempo);
}
