// The selection and lasso tools against a scripted tool view: clicks, Ctrl-clicks, right
// clicks, drags with snapping carried, copy-drags, cancel and the lasso's anchor.

#include "CLassoTool.h"
#include "CSelectionTool.h"
#include "FakeToolView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Three items of 100 ticks lie on rows 0 to 2, the first and last with the same time span. The
// view is declared before the tools because they are built with its address, and so it also
// outlives them.
struct SelectionFixture : ::testing::Test
{
    FakeToolView view;
    CSelectionTool selection{&view};
    CLassoTool lasso{&view};

    void SetUp() override
    {
        view.items = {{100, 200, 0}, {300, 400, 1}, {100, 200, 2}};
        selection.Enable(TRUE);
        lasso.Enable(TRUE);
        // The list order matters: a press is offered to the selection tool first and reaches the
        // lasso when that tool declines it.
        view.AppendTool(&selection);
        view.AppendTool(&lasso);
    }
    int Send(UINT msg, UINT flags, int x, int y) { return view.RouteMouseMessage(msg, flags, x, y); }
    void Click(UINT flags, int x, int y)
    {
        Send(WM_LBUTTONDOWN, flags, x, y);
        Send(WM_LBUTTONUP, flags, x, y);
    }
    // Matches whole log entries, so it can count "begin" or "duplicate" but not an entry with
    // numbers, such as "commit 20,1".
    int Count(const char* what) const { return static_cast<int>(std::count(view.log.begin(), view.log.end(), what)); }
};
}

TEST_F(SelectionFixture, ClicksSelectAloneToggleWithCtrlAndRightClicksKeepASelection)
{
    struct Case
    {
        const char* name;
        std::vector<bool> before;
        UINT msgDown, msgUp, flags;
        int item;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {"click on one of several", {true, true, false}, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, {true, false, false}},
        {"ctrl-click a selected one", {true, true, false}, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_CONTROL, 1, {true, false, false}},
        {"ctrl-click an unselected one", {true, false, false}, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_CONTROL, 2, {true, false, true}},
        {"right click a selected one", {true, true, false}, WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 1, {true, true, false}},
        {"right click an unselected one", {true, true, false}, WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 2, {false, false, true}},
        {"ctrl right click an unselected one", {true, false, false}, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_CONTROL, 2, {true, false, true}},
    };
    // The cases share one view, so the selection is set afresh each time. The items need no reset,
    // since a press and release without a move leave them in place.
    for (const Case& c : cases)
    {
        for (size_t i = 0; i < c.before.size(); ++i)
            view.items[i].selected = c.before[i];
        const FakeItem& it = view.items[c.item];
        const int x = (it.start + it.end) / 2, y = view.RowY(it.row);
        Send(c.msgDown, c.flags, x, y);
        Send(c.msgUp, c.flags, x, y);
        EXPECT_EQ(c.after, view.Selection()) << c.name;
        EXPECT_EQ(nullptr, view.GetCapturingTool()) << c.name;
        EXPECT_EQ(0, view.nCommits) << c.name;
    }
}

// With a grid of 10, SnapDelta drops the remainder of each step, so the tool has to carry it. The
// moves from the press at 150 are 7, 6 and 7 ticks; taken singly, each would snap to 0 and the
// item would stay at 100.
TEST_F(SelectionFixture, ADragPreviewsSnappedStepsCarriesTheRestAndCommitsTheWholeMoveOnce)
{
    view.snap = 10;
    const int y = view.RowY(0);
    Send(WM_LBUTTONDOWN, 0, 150, y);
    EXPECT_EQ(&selection, view.GetCapturingTool());
    Send(WM_MOUSEMOVE, 0, 154, y);  // past the threshold: the drag begins at the press point
    EXPECT_EQ(CSelectionTool::kMoving, selection.GetState());
    EXPECT_EQ(1, Count("begin"));
    Send(WM_MOUSEMOVE, 0, 157, y);  // 7 ticks pending: nothing applied yet
    EXPECT_EQ(100, view.items[0].start);
    Send(WM_MOUSEMOVE, 0, 163, y);  // 13 pending: 10 applied, 3 carried
    EXPECT_EQ(110, view.items[0].start);
    Send(WM_MOUSEMOVE, 0, 170, view.RowY(1));  // 10 pending, one row down
    EXPECT_EQ(120, view.items[0].start);
    EXPECT_EQ(1, view.items[0].row);
    Send(WM_LBUTTONUP, 0, 170, view.RowY(1));
    // The preview went back and the whole distance was committed once.
    EXPECT_EQ(1, view.nCommits);
    EXPECT_EQ(20, view.nCommitTime);
    EXPECT_EQ(1, view.nCommitRows);
    // A preview left in place would add to the commit and give 140 and row 2.
    EXPECT_EQ(120, view.items[0].start);
    EXPECT_EQ(1, view.items[0].row);
    EXPECT_EQ(nullptr, view.GetCapturingTool());
    EXPECT_EQ(CSelectionTool::kIdle, selection.GetState());
}

TEST_F(SelectionFixture, ShiftDragsRawAndThePointerLeftOfZeroMovesAsIfAtZero)
{
    view.snap = 10;
    view.items[0] = {5, 50, 0};
    const int y = view.RowY(0);
    Send(WM_LBUTTONDOWN, MK_SHIFT, 20, y);
    Send(WM_MOUSEMOVE, MK_SHIFT, 27, y);  // threshold
    // The threshold move at 27 leaves the current point at the press, so this step is 34 - 20 =
    // 14; snapping would cut it to 10.
    Send(WM_MOUSEMOVE, MK_SHIFT, 34, y);
    EXPECT_EQ(19, view.items[0].start);   // 14 raw ticks from the press point
    Send(WM_MOUSEMOVE, MK_SHIFT, -40, y);  // left of 0: as if at 0
    EXPECT_EQ(-15, view.items[0].start);   // moved by 0 - 34
    // The commit counts from the press point with the pointer again taken as 0, so 0 - 20 = -20
    // brings the item from 5 to -15, where the preview had it.
    Send(WM_LBUTTONUP, MK_SHIFT, -40, y);
    EXPECT_EQ(-20, view.nCommitTime);
}

TEST_F(SelectionFixture, ACtrlDragCopiesTheSelectionAndMovesTheCopies)
{
    view.items[0].selected = true;
    const int y = view.RowY(0);
    Send(WM_LBUTTONDOWN, MK_CONTROL, 150, y);
    Send(WM_MOUSEMOVE, MK_CONTROL, 160, y);
    // The copy has taken over the selection, so the drag of 200 - 150 = 50 ticks moves it and not
    // the original. It was appended after the three items, hence index 3 below.
    Send(WM_MOUSEMOVE, MK_CONTROL, 200, y);
    Send(WM_LBUTTONUP, MK_CONTROL, 200, y);
    ASSERT_EQ(4u, view.items.size());
    EXPECT_EQ(100, view.items[0].start);  // the original stays
    EXPECT_FALSE(view.items[0].selected);
    EXPECT_EQ(150, view.items[3].start);  // the copy moved by 50, measured from the press
    EXPECT_EQ(1, Count("duplicate"));
    EXPECT_EQ(1, view.nCommits);
}

TEST_F(SelectionFixture, CancelMidDragPutsThePreviewBackWithoutACommit)
{
    const int y = view.RowY(0);
    Send(WM_LBUTTONDOWN, 0, 150, y);
    Send(WM_MOUSEMOVE, 0, 160, y);
    // This takes the item 40 ticks and two rows from the press, so Cancel has both a time and a
    // row to put back.
    Send(WM_MOUSEMOVE, 0, 190, view.RowY(2));
    EXPECT_EQ(140, view.items[0].start);
    selection.Cancel();
    EXPECT_EQ(100, view.items[0].start);
    EXPECT_EQ(0, view.items[0].row);
    EXPECT_EQ(0, view.nCommits);
    EXPECT_EQ(nullptr, view.GetCapturingTool());
    EXPECT_EQ(Count("begin"), 1);
    EXPECT_GE(Count("end"), 1);
    // The release after the cancel does nothing.
    Send(WM_LBUTTONUP, 0, 190, y);
    EXPECT_EQ(0, view.nCommits);
}

TEST_F(SelectionFixture, ALockedItemIsNotPickedAndAFailedDuplicateMovesTheSelectionItself)
{
    view.items[1].locked = true;
    EXPECT_EQ(1, Send(WM_LBUTTONDOWN, 0, 350, view.RowY(1)));
    Send(WM_LBUTTONUP, 0, 350, view.RowY(1));
    EXPECT_FALSE(view.items[1].selected);

    // DuplicateSelection now fails before it changes anything, so item 0 stays selected and the
    // drag of 190 - 150 = 40 ticks moves it to 140.
    view.nDuplicateResult = 1;
    view.items[0].selected = true;
    Send(WM_LBUTTONDOWN, MK_CONTROL, 150, view.RowY(0));
    Send(WM_MOUSEMOVE, MK_CONTROL, 170, view.RowY(0));
    Send(WM_MOUSEMOVE, MK_CONTROL, 190, view.RowY(0));
    Send(WM_LBUTTONUP, MK_CONTROL, 190, view.RowY(0));
    EXPECT_EQ(3u, view.items.size());
    EXPECT_EQ(140, view.items[0].start);
}

TEST_F(SelectionFixture, ALassoOnEmptySpaceClearsTheSelectionAndSpansANormalisedRectangle)
{
    view.items[0].selected = true;
    // Called directly, since routing would offer this press to the selection tool first.
    EXPECT_EQ(0, lasso.OnLButtonDown(0, 150, view.RowY(0)));  // an item: the selection tool's
    Send(WM_LBUTTONDOWN, 0, 600, 70);
    EXPECT_EQ(&lasso, view.GetCapturingTool());
    EXPECT_EQ((std::vector<bool>{false, false, false}), view.Selection());
    // The pointer goes up and left of the press, so left and top must come from the pointer, right
    // and bottom from the anchor.
    Send(WM_MOUSEMOVE, 0, 500, 30);
    EXPECT_TRUE(view.IsLassoShown());
    EXPECT_EQ(500, view.lastLasso.left);
    EXPECT_EQ(600, view.lastLasso.right);
    EXPECT_EQ(30, view.lastLasso.top);
    EXPECT_EQ(70, view.lastLasso.bottom);
    EXPECT_FALSE(view.lastToggle);
    Send(WM_LBUTTONUP, 0, 500, 30);
    EXPECT_FALSE(view.IsLassoShown());
    EXPECT_EQ(nullptr, view.GetCapturingTool());
}

TEST_F(SelectionFixture, ACtrlLassoTogglesAndKeepsItsAnchorOnTheContentWhileTheViewScrolls)
{
    view.items[0].selected = true;
    Send(WM_LBUTTONDOWN, MK_CONTROL, 600, 90);
    EXPECT_TRUE(view.items[0].selected);  // Ctrl keeps the selection
    // EnsureLaneVisible uses this up during the next captured move, so the origin changes between
    // the press and the rectangle.
    view.nScrollToRows = 2;               // the captured move scrolls two rows down
    Send(WM_MOUSEMOVE, MK_CONTROL, 620, 150);
    EXPECT_TRUE(view.lastToggle);
    // Two rows of 20 pixels have scrolled by, so the anchor goes from 90 to 90 - 40 = 50; kept in
    // client pixels it would still be 90.
    EXPECT_EQ(50, view.lastLasso.top);  // the anchor moved up with its content
    EXPECT_EQ(150, view.lastLasso.bottom);
    lasso.Cancel();
    EXPECT_FALSE(view.IsLassoShown());
    EXPECT_EQ(nullptr, view.GetCapturingTool());
    EXPECT_EQ(CLassoTool::kIdle, lasso.GetMode());
}
