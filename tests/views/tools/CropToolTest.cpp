// The crop tool against a scripted tool view: the edge zones, the hover cursor, the edge drag
// with snapping and the cursor coming back.

#include "CCropTool.h"
#include "FakeToolView.h"

#include <gtest/gtest.h>

namespace
{
struct CropFixture : ::testing::Test
{
    // The test program carries the cursors of the resource library.
    static HINSTANCE OwnResources()
    {
        AfxSetResourceHandle(GetModuleHandle(nullptr));
        return AfxGetResourceHandle();
    }
    HINSTANCE hResources = OwnResources();
    FakeToolView view;
    CCropTool crop{&view};
    HCURSOR hArrow = ::LoadCursor(nullptr, IDC_ARROW);

    void SetUp() override
    {
        crop.Enable(TRUE);
        view.AppendTool(&crop);
        ::SetCursor(hArrow);
    }
    int Send(UINT msg, UINT flags, int x, int y) { return view.RouteMouseMessage(msg, flags, x, y); }
};
}

TEST_F(CropFixture, EdgeZonesFollowTheClipWidthAndTheEndEdgeWinsWhereTheyMeet)
{
    struct Case
    {
        int width;
        int x;  // offset from the start
        int zone;
    };
    const Case cases[] = {
        {17, 0, 1}, {17, 6, 1}, {17, 7, 0}, {17, 11, 2}, {17, 17, 2}, {17, -1, 0}, {17, 18, 0},
        {10, 2, 1}, {10, 3, 0}, {10, 8, 2}, {10, 7, 0},
        {5, 0, 1}, {5, 1, 0}, {5, 5, 2}, {5, 4, 0},
        {3, 0, 0}, {3, 3, 0},
        {40, 6, 1}, {40, 7, 0}, {40, 34, 2}, {40, 33, 0},
    };
    for (const Case& c : cases)
    {
        view.items = {{100, 100 + c.width, 0}};
        crop.TrackHover(0, 100 + c.x, view.RowY(0));
        EXPECT_EQ(c.zone, crop.GetEdgeZone(100 + c.x)) << c.width << " wide, at " << c.x;
        EXPECT_EQ(c.zone != 0, view.GetCapturingTool() == &crop) << c.width << " wide, at " << c.x;
    }
    // An item of 6 pixels: its two edge pixels are zones; where they could meet, the end wins.
    view.items = {{100, 106, 0}};
    crop.TrackHover(0, 106, view.RowY(0));
    EXPECT_EQ(2, crop.GetEdgeZone(106));
}

TEST_F(CropFixture, HoverShowsTheEdgeCursorAndPutsBackTheOldOneOnLeaving)
{
    view.items = {{100, 200, 0}, {300, 400, 1, false, false, 1}};
    Send(WM_MOUSEMOVE, 0, 102, view.RowY(0));
    EXPECT_EQ(crop.GetStartCursor(), ::GetCursor());
    EXPECT_NE(nullptr, crop.GetStartCursor());  // loaded by name from the resources
    Send(WM_MOUSEMOVE, 0, 198, view.RowY(0));
    EXPECT_EQ(crop.GetEndCursor(), ::GetCursor());
    Send(WM_MOUSEMOVE, 0, 150, view.RowY(0));
    EXPECT_EQ(hArrow, ::GetCursor());
    EXPECT_EQ(nullptr, view.GetCapturingTool());
    // An automation point never shows the edge cursor.
    Send(WM_MOUSEMOVE, 0, 300, view.RowY(1));
    EXPECT_EQ(hArrow, ::GetCursor());
    EXPECT_EQ(nullptr, view.GetCapturingTool());
}

TEST_F(CropFixture, AnEdgeDragMovesTheSelectedEdgesSnappedOrRawAndEndsInOneEdit)
{
    view.snap = 10;
    view.items = {{100, 200, 0}, {300, 400, 1, true}};
    const int y = view.RowY(0);
    Send(WM_MOUSEMOVE, 0, 103, y);
    EXPECT_EQ(1, Send(WM_LBUTTONDOWN, 0, 103, y));
    EXPECT_TRUE(view.items[0].selected);  // selected alone
    EXPECT_FALSE(view.items[1].selected);
    EXPECT_EQ(CCropTool::kStartEdge, crop.GetEdge());
    Send(WM_MOUSEMOVE, 0, 108, y);  // threshold
    Send(WM_MOUSEMOVE, 0, 117, y);  // 17 asked, 10 applied
    EXPECT_EQ(110, view.items[0].start);
    Send(WM_MOUSEMOVE, 0, 121, y);  // asked again from the current edge: 11, 10 applied
    EXPECT_EQ(120, view.items[0].start);
    Send(WM_MOUSEMOVE, MK_SHIFT, 124, y);  // raw
    EXPECT_EQ(124, view.items[0].start);
    EXPECT_EQ(1, Send(WM_LBUTTONUP, 0, 124, y));
    EXPECT_EQ((std::vector<std::string>{"begin", "select-exclusive", "starts 10", "starts 10", "starts 4", "end"}),
              view.log);
    EXPECT_EQ(nullptr, view.GetCapturingTool());
    EXPECT_EQ(hArrow, ::GetCursor());

    // The end edge, then a cancel: the view is told once and the cursor comes back.
    view.log.clear();
    Send(WM_MOUSEMOVE, 0, 198, y);
    Send(WM_LBUTTONDOWN, 0, 198, y);
    Send(WM_MOUSEMOVE, 0, 230, y);
    Send(WM_MOUSEMOVE, 0, 240, y);
    EXPECT_EQ(240, view.items[0].end);
    crop.Cancel();
    EXPECT_EQ((std::vector<std::string>{"begin", "select-exclusive", "ends 40", "end"}), view.log);
    EXPECT_EQ(hArrow, ::GetCursor());
    EXPECT_EQ(nullptr, view.GetCapturingTool());
}

TEST_F(CropFixture, ARefusedEditOrAPressOffTheEdgesFallsThrough)
{
    view.items = {{100, 200, 0}};
    const int y = view.RowY(0);
    EXPECT_EQ(0, Send(WM_LBUTTONDOWN, 0, 150, y));
    Send(WM_LBUTTONUP, 0, 150, y);
    view.bBeginEditAllowed = false;
    Send(WM_MOUSEMOVE, 0, 102, y);
    EXPECT_EQ(0, crop.OnLButtonDown(0, 102, y));
    EXPECT_EQ(CCropTool::kNoEdge, crop.GetEdge());
    EXPECT_EQ(nullptr, view.GetCapturingTool());
    EXPECT_FALSE(crop.IsCapturing());
}
