// The mouse-tool protocol: the drag threshold, the routing rule, the modifier sampling and the
// tool view's defaults.

#include "CMouseTool.h"
#include "FakeToolView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A tool that logs the messages it is offered and answers as the test scripts it.
class ScriptedTool : public CMouseTool
{
public:
    ScriptedTool(CToolView* pView, std::string name, std::vector<std::string>* pLog)
        : CMouseTool(pView, nullptr), m_name(std::move(name)), m_pLog(pLog)
    {
        Enable(TRUE);
    }
    int answer = 0;
    int OnLButtonDown(UINT nFlags, int x, int y) override
    {
        m_pLog->push_back(m_name);
        CMouseTool::OnLButtonDown(nFlags, x, y);
        return answer;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_pLog;
};
}

TEST(MouseToolTest, DragStartsOnlyBeyondThreePixelsFromThePressPoint)
{
    struct Case
    {
        int dx, dy;
        bool drags;
    };
    const Case cases[] = {{3, 0, false}, {0, 3, false}, {-3, -3, false}, {4, 0, true}, {0, -4, true}, {-4, 2, true}};
    for (const Case& c : cases)
    {
        FakeToolView view;
        CMouseTool tool(&view, nullptr);
        tool.OnLButtonDown(0, 100, 50);
        tool.OnMouseMove(0, 100 + c.dx, 50 + c.dy);
        EXPECT_EQ(c.drags, tool.IsDragging() != FALSE) << c.dx << "," << c.dy;
        // The first drag step is measured from the press point.
        const POINT expected = c.drags ? POINT{100, 50} : POINT{100 + c.dx, 50 + c.dy};
        EXPECT_EQ(expected.x, tool.GetCurrentPoint().x);
        EXPECT_EQ(expected.y, tool.GetCurrentPoint().y);
    }
}

TEST(MouseToolTest, RoutingSkipsDisabledToolsAndOffersTheListAfterACapturingToolDeclines)
{
    FakeToolView view;
    std::vector<std::string> log;
    ScriptedTool a(&view, "a", &log), b(&view, "b", &log), c(&view, "c", &log);
    view.AppendTool(&a);
    view.AppendTool(&b);
    view.AppendTool(&c);

    a.Enable(FALSE);
    b.answer = 1;
    EXPECT_EQ(1, view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"b"}), log);  // the disabled first tool never sees it

    // The capturing tool is offered it first; declining, the list gets it, itself included.
    log.clear();
    view.SetCapturingTool(&c);
    b.answer = 0;
    EXPECT_EQ(0, view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"c", "b", "c"}), log);

    // A capturing tool that takes it ends the routing, even when disabled.
    log.clear();
    c.Enable(FALSE);
    c.answer = 1;
    EXPECT_EQ(1, view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"c"}), log);
}

TEST(MouseToolTest, ModifiersAreSampledOnEveryMoveButAtAPressOnlyWhenNotCapturing)
{
    FakeToolView view;
    CMouseTool tool(&view, nullptr);
    tool.OnLButtonDown(MK_SHIFT, 0, 0);
    EXPECT_TRUE(tool.IsShiftDown());
    tool.OnMouseMove(MK_CONTROL, 1, 0);
    EXPECT_FALSE(tool.IsShiftDown());
    EXPECT_TRUE(tool.IsCtrlDown());

    view.SetCapturingTool(&tool);
    tool.OnLButtonDown(MK_SHIFT, 0, 0);
    EXPECT_FALSE(tool.IsShiftDown());  // kept from the move
    EXPECT_TRUE(tool.IsCtrlDown());
    EXPECT_EQ(1, tool.OnLButtonDown(0, 0, 0));  // answers that it is the capturing tool
    tool.OnLButtonUp(0, 0, 0);
    EXPECT_FALSE(tool.IsCtrlDown());
    EXPECT_FALSE(tool.IsArmed());
}

TEST(MouseToolTest, CapturedMovesScrollTheViewAndTheCaptureSwitchesAutoscroll)
{
    struct ScrollLog : FakeToolView
    {
        std::vector<int> times, rows;
        void EnsureTimeVisible(int nViewX, BOOL) override { times.push_back(nViewX); }
        void EnsureLaneVisible(int nRow, BOOL) override { rows.push_back(nRow); }
    } view;
    view.originX = 1000;
    view.originYRows = 2;
    CMouseTool tool(&view, nullptr);
    tool.OnMouseMove(0, 10, 10);
    EXPECT_TRUE(view.times.empty());
    tool.BeginCapture();
    EXPECT_TRUE(view.bAutoScroll);
    tool.OnMouseMove(0, 30, 45);
    EXPECT_EQ(std::vector<int>{1030}, view.times);
    EXPECT_EQ(std::vector<int>{4}, view.rows);
    tool.EndCapture();
    EXPECT_FALSE(view.bAutoScroll);
    EXPECT_FALSE(tool.IsCapturing());
}

TEST(MouseToolTest, TheDefaultLassoRectangleIsEmptyWhenOffAndIgnoresToggle)
{
    FakeToolView view;
    RECT rc = {1, 2, 30, 40};
    view.CToolView::SetLassoRect(TRUE, &rc, TRUE);
    EXPECT_TRUE(view.IsLassoShown());
    EXPECT_EQ(30, view.GetLassoRect().right);
    view.CToolView::SetLassoRect(FALSE, &rc, FALSE);
    EXPECT_FALSE(view.IsLassoShown());
    const RECT& off = view.GetLassoRect();
    EXPECT_TRUE(off.left == 0 && off.top == 0 && off.right == 0 && off.bottom == 0);
    EXPECT_EQ(123, view.CToolView::SnapTime(123, 1));
    EXPECT_EQ(-5, view.CToolView::ClampRow(-5));
}
