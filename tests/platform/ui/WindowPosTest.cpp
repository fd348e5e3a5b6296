// What a change of a window's position or size leaves invalid: in the window (by its class's
// redraw styles and the flags), in its children and in its parent, read from the update regions
// before anything paints.

#include "UiTestSupport.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
// The recording class again under another name, with the class styles given.
LPCWSTR RecordingClassWithStyle(UINT style)
{
    static std::deque<std::u16string> s_names;  // stays put: names handed out remain valid
    std::u16string name = u"UiPosTest";
    for (char ch : std::to_string(style))
        name += static_cast<char16_t>(ch);
    for (const std::u16string& known : s_names)
        if (known == name)
            return known.c_str();
    WNDCLASS wc{};
    EXPECT_TRUE(GetClassInfo(nullptr, TestWindowClass(), &wc));
    s_names.push_back(name);
    wc.style = style;
    wc.lpszClassName = s_names.back().c_str();
    EXPECT_NE(0, RegisterClass(&wc));
    return s_names.back().c_str();
}

// A region made of rectangles (empty for none).
HRGN RegionOf(const std::vector<RECT>& rects)
{
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects)
    {
        HRGN one = CreateRectRgnIndirect(&r);
        CombineRgn(all, all, one, RGN_OR);
        DeleteObject(one);
    }
    return all;
}

// Whether the window's update region is exactly the rectangles given (client coordinates).
::testing::AssertionResult UpdateIs(HWND hwnd, const std::vector<RECT>& expected)
{
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hwnd, update, FALSE);
    HRGN want = RegionOf(expected);
    const bool same = EqualRgn(update, want) != FALSE;
    RECT box{};
    GetRgnBox(update, &box);
    DeleteObject(update);
    DeleteObject(want);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the update region's bounds are " << box.left << "," << box.top << " - "
                                         << box.right << "," << box.bottom;
}

// A parent 300 x 200 holding the window at (10,10), 100 x 60, and a sibling beside it; inside
// the window a child wholly within it and one reaching past its right edge (from x 95).
class WindowPosTest : public ::testing::Test
{
protected:
    void Make(UINT classStyle)
    {
        LPCWSTR cls = RecordingClassWithStyle(CS_DBLCLKS | classStyle);
        m_parent = CreateTestWindow(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200);
        m_sibling = CreateTestWindow(WS_CHILD | WS_VISIBLE, 200, 10, 40, 40, m_parent, 2);
        m_window = CreateWindowEx(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 100, 60, m_parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
        m_inside = CreateTestWindow(WS_CHILD | WS_VISIBLE, 5, 5, 20, 10, m_window, 3);
        m_across = CreateTestWindow(WS_CHILD | WS_VISIBLE, 95, 20, 20, 10, m_window, 4);
        HeadlessPumpMessages();
    }
    void TearDown() override
    {
        if (IsWindow(m_parent))
            DestroyWindow(m_parent);
        HeadlessPumpMessages();
    }
    HWND m_parent = nullptr, m_sibling = nullptr, m_window = nullptr, m_inside = nullptr, m_across = nullptr;
};

constexpr UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
constexpr UINT kRedraw = CS_HREDRAW | CS_VREDRAW;

TEST_F(WindowPosTest, AResizeInvalidatesWhatTheClassAndTheFlagsAsk)
{
    const RECT all120x80{0, 0, 120, 80}, all80x40{0, 0, 80, 40}, allInside{0, 0, 20, 10}, allAcross{0, 0, 20, 10};
    // What the window loses to its parent when it shrinks to 80 x 40 at (10,10).
    const std::vector<RECT> shrunkAway{{90, 10, 110, 70}, {10, 50, 90, 70}};
    struct Case
    {
        const char* name;
        UINT classStyle;
        int x, y, cx, cy;
        UINT flags;
        std::vector<RECT> window, inside, across, parent;
    };
    const std::vector<Case> cases = {
        // Grown to 120 x 80: the new strips only; the child reaching past the old edge is
        // invalid where it came into view (x 100 to 115 of the window), the other not.
        {"grown, plain class", 0, 0, 0, 120, 80, SWP_NOMOVE,
         {{100, 0, 120, 80}, {0, 60, 100, 80}}, {}, {{5, 0, 20, 10}}, {}},
        {"grown, redraw class", kRedraw, 0, 0, 120, 80, SWP_NOMOVE, {all120x80}, {allInside}, {allAcross}, {}},
        {"grown, plain class, no copied bits", 0, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOCOPYBITS,
         {all120x80}, {allInside}, {allAcross}, {}},
        {"grown, no redraw", kRedraw, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOREDRAW, {}, {}, {}, {}},
        // Shrunk to 80 x 40: nothing in the window; the parent repaints what it uncovered.
        {"shrunk, plain class", 0, 0, 0, 80, 40, SWP_NOMOVE, {}, {}, {}, shrunkAway},
        {"shrunk, redraw class", kRedraw, 0, 0, 80, 40, SWP_NOMOVE, {all80x40}, {allInside}, {}, shrunkAway},
        {"shrunk, no redraw", 0, 0, 0, 80, 40, SWP_NOMOVE | SWP_NOREDRAW, {}, {}, {}, {}},
        // CS_VREDRAW alone repaints all for a change of height, not of width.
        {"wider, vertical redraw only", CS_VREDRAW, 0, 0, 120, 60, SWP_NOMOVE,
         {{100, 0, 120, 60}}, {}, {{5, 0, 20, 10}}, {}},
        {"taller, vertical redraw only", CS_VREDRAW, 0, 0, 100, 80, SWP_NOMOVE,
         {{0, 0, 100, 80}}, {allInside}, {{0, 0, 5, 10}}, {}},
        // Moved 20 to the right: its pixels stay behind, so all of it paints again; the parent
        // repaints the strip it left.
        {"moved, plain class", 0, 30, 10, 0, 0, SWP_NOSIZE, {{0, 0, 100, 60}}, {allInside}, {{0, 0, 5, 10}},
         {{10, 10, 30, 70}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(c.classStyle);
        ASSERT_TRUE(UpdateIs(m_window, {}));
        SetWindowPos(m_window, nullptr, c.x, c.y, c.cx, c.cy, c.flags | kKeep);
        EXPECT_TRUE(UpdateIs(m_window, c.window));
        EXPECT_TRUE(UpdateIs(m_inside, c.inside));
        EXPECT_TRUE(UpdateIs(m_across, c.across));
        EXPECT_TRUE(UpdateIs(m_parent, c.parent));
        EXPECT_TRUE(UpdateIs(m_sibling, {}));
        TearDown();
    }
}

// A resized window paints once, and only where it was left invalid; its children that neither
// moved nor changed size do not paint at all.
TEST_F(WindowPosTest, AfterAResizeOnlyTheInvalidWindowsPaint)
{
    Make(0);
    CMessageLog::Get().Clear();
    SetWindowPos(m_window, nullptr, 0, 0, 90, 50, SWP_NOMOVE | kKeep);
    HeadlessPumpMessages();
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_PAINT, m_window));
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_PAINT, m_inside));
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_PAINT, m_parent));
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_PAINT, m_sibling));

    CMessageLog::Get().Clear();
    SetWindowPos(m_window, nullptr, 0, 0, 130, 50, SWP_NOMOVE | kKeep);
    HeadlessPumpMessages();
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_PAINT, m_window));
    EXPECT_EQ(0, CMessageLog::Get().Count(WM_PAINT, m_inside));
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_PAINT, m_across));
}

// A top-level window keeps its pixels on its own surface: moved, nothing paints; grown, only
// the new part of its client area.
TEST_F(WindowPosTest, ATopLevelWindowMovedKeepsItsPixelsAndGrownPaintsTheNewPart)
{
    Make(0);
    SetWindowPos(m_parent, nullptr, 40, 30, 0, 0, SWP_NOSIZE | kKeep);
    EXPECT_TRUE(UpdateIs(m_parent, {}));
    EXPECT_TRUE(UpdateIs(m_window, {}));
    SetWindowPos(m_parent, nullptr, 0, 0, 320, 200, SWP_NOMOVE | kKeep);
    EXPECT_TRUE(UpdateIs(m_parent, {{300, 0, 320, 200}}));
    EXPECT_TRUE(UpdateIs(m_window, {}));
}
}  // namespace
