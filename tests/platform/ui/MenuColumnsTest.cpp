// Popup menus in columns and scrolling: a break item starts a new column (a bar break with a
// line before it), and a popup taller than its menu's maximum height or its monitor shows
// arrow items that scroll it by the pointer, clicks, the wheel and the keys.

#include "UiTestSupport.h"

#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Steps run one by one inside the popup's modal loop, one per tick of a thread timer; the
// script ends the popup with Escape should it still be open when the steps are used up.
std::deque<std::function<void()>> s_steps;

void CALLBACK RunNextStep(HWND, UINT, UINT_PTR id, DWORD)
{
    if (s_steps.empty())
    {
        KillTimer(nullptr, id);
        return;
    }
    std::function<void()> step = std::move(s_steps.front());
    s_steps.pop_front();
    step();
}

void PressKey(UINT vk)
{
    HeadlessKeyInput(vk, TRUE);
    HeadlessKeyInput(vk, FALSE);
}

void ClickAtScreen(POINT pt)
{
    HeadlessMouseInput(WM_MOUSEMOVE, pt.x, pt.y, 0);
    HeadlessMouseInput(WM_LBUTTONDOWN, pt.x, pt.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, pt.x, pt.y, 0);
}

// The pointer to the middle of the open popup (off its arrows).
void PointerToTheMiddle()
{
    RECT r{};
    GetWindowRect(FindWindow(u"#32768", nullptr), &r);
    HeadlessMouseInput(WM_MOUSEMOVE, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
}

RECT ItemRect(HMENU menu, UINT item)
{
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, menu, item, &r)) << item;
    return r;
}

HWND OpenPopup()
{
    return FindWindow(u"#32768", nullptr);
}

RECT PopupRect()
{
    RECT r{};
    GetWindowRect(OpenPopup(), &r);
    return r;
}

// The middle of a scrolling popup's arrow item (-1 up, 1 down), on the screen.
POINT ArrowPoint(int part)
{
    const RECT r = PopupRect();
    return part < 0 ? POINT{(r.left + r.right) / 2, r.top + 3 + 7} : POINT{(r.left + r.right) / 2, r.bottom - 3 - 6};
}

bool DarkInColumns(COLORREF c)
{
    return GetRValue(c) < 0x50 && GetGValue(c) < 0x50 && GetBValue(c) < 0x50;
}

class PopupColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_steps.clear();
        m_owner = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
        HeadlessPumpMessages();
        m_menu = CreatePopupMenu();
    }
    void TearDown() override
    {
        s_steps.clear();
        DestroyMenu(m_menu);
        DestroyWindow(m_owner);
        HeadlessPumpMessages();
    }

    // Runs the popup at (x, y) with the steps, then Escape; the command chosen.
    UINT Track(int x, int y)
    {
        s_steps.push_back([] {
            if (OpenPopup())
                PressKey(VK_ESCAPE);
        });
        SetTimer(nullptr, 0, 10, RunNextStep);
        return static_cast<UINT>(TrackPopupMenu(m_menu, TPM_RETURNCMD, x, y, 0, m_owner, nullptr));
    }

    void SetMaxHeight(UINT cyMax)
    {
        MENUINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = MIM_MAXHEIGHT;
        info.cyMax = cyMax;
        ASSERT_TRUE(SetMenuInfo(m_menu, &info));
    }

    HWND m_owner = nullptr;
    HMENU m_menu = nullptr;
};
}  // namespace

// A menu break starts a column beside the last one, at the top; a bar break does so after a gap
// with a line in it. The popup is as tall as its tallest column, and the pointer chooses items
// in every column.
TEST_F(PopupColumnsTest, ABreakItemStartsANewColumnAndABarBreakDrawsALineBeforeIt)
{
    AppendMenu(m_menu, MF_STRING, 100, u"First column, first");
    AppendMenu(m_menu, MF_STRING, 101, u"Second");
    AppendMenu(m_menu, MF_STRING, 102, u"Third");
    AppendMenu(m_menu, MF_STRING | MF_MENUBARBREAK, 103, u"After a bar");
    AppendMenu(m_menu, MF_STRING, 104, u"Below it");
    AppendMenu(m_menu, MF_STRING | MF_MENUBREAK, 105, u"Plain break");
    std::vector<RECT> r;
    RECT popup{};
    COLORREF lineInk = 0, gapInk = 0;
    s_steps.push_back([&] {
        for (UINT i = 0; i < 6; ++i)
            r.push_back(ItemRect(m_menu, i));
        popup = PopupRect();
        // The line between the first two columns, at the height of the second item.
        const int x = r[0].right + 2 - popup.left;
        lineInk = HeadlessGetPixel(OpenPopup(), x - 1, r[1].top + 5 - popup.top);
        gapInk = HeadlessGetPixel(OpenPopup(), r[4].right + 2 - popup.left, r[4].bottom + 5 - popup.top);
        ClickAtScreen(POINT{(r[4].left + r[4].right) / 2, (r[4].top + r[4].bottom) / 2});
    });
    EXPECT_EQ(104u, Track(150, 150));
    ASSERT_EQ(6u, r.size());
    for (int i : {3, 5})
        EXPECT_EQ(r[0].top, r[i].top) << i;
    EXPECT_EQ(r[3].bottom, r[4].top);
    EXPECT_EQ(r[0].right + 4, r[3].left) << "a bar break leaves a gap for its line";
    EXPECT_EQ(r[4].right, r[5].left) << "a plain break leaves none";
    EXPECT_EQ(3 + 3 * 19 + 3, popup.bottom - popup.top) << "as tall as the tallest column";
    EXPECT_EQ(r[5].right + 3, popup.right);
    EXPECT_NE(GetSysColor(COLOR_MENU), lineInk);
    EXPECT_EQ(GetSysColor(COLOR_MENU), gapInk);
}

// A popup taller than its menu's maximum height, or than its monitor, takes that height and
// shows arrow items; one that fits keeps its own height.
TEST_F(PopupColumnsTest, APopupTallerThanItsMaximumOrItsMonitorTakesThatHeight)
{
    const int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    struct
    {
        const char* what;
        int items;
        UINT cyMax;
        int height;
        bool scrolls;
    } cases[] = {
        {"taller than the maximum", 30, 150, 150, true},
        {"fits under the maximum", 5, 1000, 3 + 5 * 19 + 3, false},
        {"taller than the monitor", cyScreen / 19 + 10, 0, cyScreen, true},
        {"taller than the monitor, a larger maximum", cyScreen / 19 + 10, 100000, cyScreen, true},
    };
    for (const auto& c : cases)
    {
        while (GetMenuItemCount(m_menu) > 0)
            DeleteMenu(m_menu, 0, MF_BYPOSITION);
        for (int i = 0; i < c.items; ++i)
            AppendMenu(m_menu, MF_STRING, static_cast<UINT_PTR>(1000 + i), u"Item");
        SetMaxHeight(c.cyMax);
        RECT popup{}, first{}, last{};
        s_steps.push_back([&] {
            popup = PopupRect();
            first = ItemRect(m_menu, 0);
            last = ItemRect(m_menu, static_cast<UINT>(c.items - 1));
        });
        EXPECT_EQ(0u, Track(150, 150)) << c.what;
        EXPECT_EQ(c.height, popup.bottom - popup.top) << c.what;
        // The first item sits below the up arrow when it scrolls; the last one is out of view.
        EXPECT_EQ(popup.top + 3 + (c.scrolls ? 12 : 0), first.top) << c.what;
        EXPECT_EQ(c.scrolls, last.bottom > popup.bottom - 3) << c.what;
        EXPECT_GE(popup.top, 0) << c.what;
        EXPECT_LE(popup.bottom, cyScreen) << c.what;
    }
}

// The arrows scroll a popup by one item a click and as the pointer comes to rest on them, the
// wheel by three items a notch, and the keys bring the item they highlight into view; no item
// is chosen under an arrow, and scrolling stops at either end.
TEST_F(PopupColumnsTest, TheArrowsTheWheelAndTheKeysScrollThePopup)
{
    for (int i = 0; i < 30; ++i)
        AppendMenu(m_menu, MF_STRING, static_cast<UINT_PTR>(1000 + i), u"Item");
    SetMaxHeight(150);
    std::vector<int> tops;  // the first item's top below the popup's, after each step
    auto record = [&] { tops.push_back(ItemRect(m_menu, 0).top - PopupRect().top); };
    int restingFrom = 0, waited = 0;
    std::function<void()> waitForTheArrow = [&] {
        if (ItemRect(m_menu, 0).top - PopupRect().top == restingFrom && ++waited < 500)
        {
            s_steps.push_front(waitForTheArrow);
            return;
        }
        PointerToTheMiddle();
    };
    s_steps.push_back([&] {
        record();
        ClickAtScreen(ArrowPoint(-1));  // at the top already
        PointerToTheMiddle();
    });
    s_steps.push_back([&] {
        record();
        ClickAtScreen(ArrowPoint(1));
        ClickAtScreen(ArrowPoint(1));
        PointerToTheMiddle();
    });
    s_steps.push_back([&] {
        record();
        // Resting on the up arrow scrolls as the arrow's timer ticks; the step waits for the
        // first tick (a bounded number of its own ticks), then the pointer leaves the arrow.
        const POINT up = ArrowPoint(-1);
        HeadlessMouseInput(WM_MOUSEMOVE, up.x, up.y, 0);
        restingFrom = tops.back();
        s_steps.push_front(waitForTheArrow);
    });
    s_steps.push_back([&] {
        record();
        const RECT r = PopupRect();
        HeadlessMouseInput(WM_MOUSEWHEEL, (r.left + r.right) / 2, (r.top + r.bottom) / 2, -WHEEL_DELTA);
    });
    s_steps.push_back([&] {
        record();
        HeadlessMouseInput(WM_MOUSEWHEEL, 5, 5, -WHEEL_DELTA * 20);  // far past the end
    });
    s_steps.push_back([&] {
        record();
        PressKey(VK_HOME);
    });
    s_steps.push_back([&] {
        record();
        PressKey(VK_END);
    });
    s_steps.push_back([&] {
        record();
        const RECT last = ItemRect(m_menu, 29);
        const RECT popup = PopupRect();
        EXPECT_LE(last.bottom, popup.bottom - 3 - 12) << "the last item shows above the down arrow";
        EXPECT_GT(last.top, popup.top + 3 + 12);
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(1029u, Track(150, 150));
    const int view = 150 - 2 * 3 - 2 * 12;
    const int end = -(30 * 19 - view);  // the last scroll position: the last item at the bottom
    const std::vector<int> expected = {15, 15, 15 - 2 * 19, 15 - 19, 15 - 4 * 19, 15 + end, 15, 15 + end};
    EXPECT_EQ(expected, tops);
}

// A popup in two columns with a bar break, scrolling under its maximum height: its picture
// shows the column line through the items' band and the arrows, grey at the end they cannot
// go past. Saved as PNG files before and after a scroll.
TEST_F(PopupColumnsTest, AColumnBrokenScrollingPopupIsDrawnWithItsLineAndArrows)
{
    const char16_t* names[] = {u"Acoustic Grand", u"Bright Piano", u"Electric Grand", u"Honky-tonk", u"Rhodes"};
    for (int i = 0; i < 50; ++i)
        AppendMenu(m_menu, MF_STRING | (i == 25 ? MF_MENUBARBREAK : 0), static_cast<UINT_PTR>(2000 + i), names[i % 5]);
    SetMaxHeight(200);
    struct CLook
    {
        bool upDark = false, downDark = false, lineDrawn = false;
        int secondColumnInk = 0;
    };
    CLook before, after;
    auto look = [&](CLook* pLook, const char* file) {
        HWND popup = OpenPopup();
        const RECT pr = PopupRect();
        const POINT up = ArrowPoint(-1), down = ArrowPoint(1);
        pLook->upDark = DarkInColumns(HeadlessGetPixel(popup, up.x - pr.left, up.y - pr.top));
        pLook->downDark = DarkInColumns(HeadlessGetPixel(popup, down.x - pr.left, down.y - pr.top));
        const RECT first = ItemRect(m_menu, 0);
        const RECT second = ItemRect(m_menu, 25);
        pLook->lineDrawn = HeadlessGetPixel(popup, first.right + 1 - pr.left, (pr.bottom - pr.top) / 2) != GetSysColor(COLOR_MENU);
        for (int y = 3 + 12; y < pr.bottom - pr.top - 3 - 12; ++y)
            for (int x = second.left - pr.left + 18; x < second.right - pr.left - 8; ++x)
                pLook->secondColumnInk += DarkInColumns(HeadlessGetPixel(popup, x, y)) ? 1 : 0;
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(popup, PicturePath(file).c_str()));
    };
    s_steps.push_back([&] {
        look(&before, "menu-columns-scrolling-top");
        ClickAtScreen(ArrowPoint(1));
        ClickAtScreen(ArrowPoint(1));
        PointerToTheMiddle();
    });
    s_steps.push_back([&] {
        UpdateWindow(OpenPopup());
        look(&after, "menu-columns-scrolling-down");
    });
    EXPECT_EQ(0u, Track(150, 150));
    EXPECT_FALSE(before.upDark);
    EXPECT_TRUE(before.downDark);
    EXPECT_TRUE(after.upDark);
    EXPECT_TRUE(after.downDark);
    EXPECT_TRUE(before.lineDrawn);
    EXPECT_GT(before.secondColumnInk, 100);
}

// In columns Left and Right move the highlight to the item beside it at the nearest height
// (skipping what it may not rest on); Right from the last column and Left from the first do
// what they do in one column (here, on a popup of no bar: Left closes it).
TEST_F(PopupColumnsTest, LeftAndRightMoveBetweenTheColumns)
{
    AppendMenu(m_menu, MF_STRING, 100, u"One");
    AppendMenu(m_menu, MF_STRING, 101, u"Two");
    AppendMenu(m_menu, MF_STRING, 102, u"Three");
    AppendMenu(m_menu, MF_STRING | MF_MENUBARBREAK, 103, u"Four");
    AppendMenu(m_menu, MF_STRING | MF_GRAYED, 104, u"Five");
    AppendMenu(m_menu, MF_STRING | MF_MENUBREAK, 105, u"Six");
    struct
    {
        const char* what;
        std::vector<UINT> keys;
        UINT chosen;
    } cases[] = {
        {"right from the first item", {VK_DOWN, VK_RIGHT, VK_RETURN}, 103},
        {"right past a grayed item at that height", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, 103},
        {"right twice, then left", {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_RETURN}, 103},
        {"right from the last column stays", {VK_UP, VK_RIGHT, VK_RETURN}, 105},
        {"left from the first column closes", {VK_DOWN, VK_LEFT}, 0},
    };
    for (const auto& c : cases)
    {
        SetFocus(m_owner);
        for (UINT vk : c.keys)
            PressKey(vk);
        EXPECT_EQ(c.chosen, Track(150, 150)) << c.what;
        EXPECT_EQ(nullptr, OpenPopup()) << c.what;
        HeadlessPumpMessages();
    }
}
