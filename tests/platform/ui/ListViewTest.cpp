// The report list view driven as its users drive it: columns and sub-item texts, selection by
// messages, clicks and keys with what the parent hears, hit tests and rectangles while
// scrolled, and what the paint shows.

#include "CommCtrl.h"
#include "Headless.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives a report list view through window messages and simulated mouse and keyboard input, then
// checks its answers, its notifications and its painted pixels. Set-up puts the list in a popup
// parent and hooks the parent's message log, so that each WM_NOTIFY from the list ends up in two
// vectors the tests read. The helpers wrap single list messages, and clicks are aimed by asking
// the list for the row's rectangle first, so a row must be in view before it is clicked. The tests
// share no state, since the test framework builds a new fixture for each one.
class ListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        m_parent = CreateTestWindow(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
        ASSERT_NE(nullptr, m_parent);
        // While the list is being created m_list is still null, so the sender check below turns
        // away whatever the list sends before CreateWindowEx returns. Recording therefore starts
        // with the finished list.
        CMessageLog::Get().handler = [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
            if (msg != WM_NOTIFY)
                return false;
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->hwndFrom != m_list)
                return false;
            *result = 0;
            if (header->code == LVN_ITEMCHANGED)
            {
                auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
                changes.push_back({nm->iItem, nm->uOldState, nm->uNewState});
            }
            else if (header->code == NM_CLICK || header->code == NM_DBLCLK)
            {
                // Both click codes carry an NMITEMACTIVATE, so one cast serves for the two; the
                // code is kept beside the row to tell them apart.
                clicks.push_back({header->code, reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem});
            }
            return true;
        };
        m_list = CreateWindowEx(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS,
                                0, 0, 300, 200, m_parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(17016)), nullptr, nullptr);
        ASSERT_NE(nullptr, m_list);
        // The two columns end at x = 280 inside a list 300 wide. The tests count on this: x = 120,
        // 150 and 250 fall in the second column, and x = 281 or more is beside the rows.
        AddColumn(0, u"File Name", 100);
        AddColumn(1, u"Path", 180);
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is taken out before the window goes down;
        // otherwise messages sent during or after destruction could still reach it.
        CMessageLog::Get().handler = nullptr;
        // Destroying the parent destroys the child list too, so m_list needs no call of its own.
        DestroyWindow(m_parent);
        Pump();
    }

    void AddColumn(int index, const char16_t* text, int cx)
    {
        LVCOLUMN column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(text);
        column.cx = cx;
        // A failed ASSERT only leaves this helper, not the test that called it.
        ASSERT_EQ(index, SendMessage(m_list, LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
    }

    // An item at the end with its path in column 1; its index.
    int Add(const std::u16string& name, const std::u16string& path)
    {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        // The current count is the index just past the last row, so the insert appends: with two
        // rows present the new one gets index 2.
        item.iItem = static_cast<int>(SendMessage(m_list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<LPWSTR>(name.c_str());
        const int index = static_cast<int>(SendMessage(m_list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
        // The insert sets only the text of column 0; the path needs a second message, whose row
        // comes from wParam and whose column comes from iSubItem.
        LVITEM sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPWSTR>(path.c_str());
        EXPECT_TRUE(SendMessage(m_list, LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub)));
        return index;
    }

    std::u16string Text(int index, int sub)
    {
        // Room for 63 characters and the terminator. The zeroed buffer makes a call that writes
        // nothing read as an empty string.
        WCHAR buffer[64] = {};
        LVITEM item{};
        item.iSubItem = sub;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessage(m_list, LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }

    std::vector<int> Selected()
    {
        std::vector<int> out;
        // The search starts after the index it is given, so -1 includes row 0 and each hit becomes
        // the next start. With rows 2 and 4 selected, i runs 2, 4, -1 and the loop ends.
        for (int i = -1; (i = static_cast<int>(SendMessage(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
            out.push_back(i);
        // The list's own count must agree with the rows found by walking, which checks both
        // messages against each other in every test that asks for the selection.
        EXPECT_EQ(static_cast<LRESULT>(out.size()), SendMessage(m_list, LVM_GETSELECTEDCOUNT, 0, 0));
        return out;
    }

    // Selects the row as a program does (LVM_SETITEMSTATE): what the list answers.
    LRESULT Select(int index)
    {
        LVITEM state{};
        // Only bits in the mask are changed, so this adds the row to the selection and leaves the
        // focus and the other rows' states as they are.
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        return SendMessage(m_list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    }

    RECT Rect(int index, int part = LVIR_BOUNDS)
    {
        // LVM_GETITEMRECT reads the wanted part from the left member and then overwrites the whole
        // structure with the rectangle.
        RECT r{part, 0, 0, 0};
        EXPECT_TRUE(SendMessage(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        return r;
    }

    // Here keys is one virtual key, such as VK_CONTROL, held down around the click; 0 means a
    // plain click. The click lands in the second column, and the selection test expects it to
    // select the row without the full-row style.
    void ClickOn(int index, UINT keys = 0)
    {
        const RECT r = Rect(index);
        if (keys)
            HeadlessKeyInput(keys, TRUE);
        HeadlessMouseInputAt(m_list, WM_LBUTTONDOWN, 150, (r.top + r.bottom) / 2, 0);
        HeadlessMouseInputAt(m_list, WM_LBUTTONUP, 150, (r.top + r.bottom) / 2, 0);
        if (keys)
            HeadlessKeyInput(keys, FALSE);
        Pump();
    }

    struct SChange
    {
        int item;
        UINT oldState, newState;
    };
    std::vector<SChange> changes;
    std::vector<std::pair<UINT, int>> clicks;
    HWND m_parent = nullptr;
    HWND m_list = nullptr;
};
}  // namespace

// Items keep their texts per column; a column inserted before a sub-item moves the sub-item's
// text with it; long texts are cut to the caller's buffer.
TEST_F(ListViewTest, ItemsKeepTheirSubItemTextsThroughColumnChanges)
{
    EXPECT_EQ(0, Add(u"take.wav", u"D:\\songs"));
    EXPECT_EQ(1, Add(u"take.wav", u"E:\\backup"));
    EXPECT_EQ(2, SendMessage(m_list, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(u"take.wav", Text(1, 0));
    EXPECT_EQ(u"E:\\backup", Text(1, 1));
    EXPECT_EQ(u"", Text(1, 5)) << "a sub-item never set is empty";

    AddColumn(1, u"Size", 40);
    EXPECT_EQ(u"", Text(0, 1));
    EXPECT_EQ(u"D:\\songs", Text(0, 2));
    EXPECT_EQ(40, SendMessage(m_list, LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_TRUE(SendMessage(m_list, LVM_DELETECOLUMN, 1, 0));
    EXPECT_EQ(u"D:\\songs", Text(0, 1));

    WCHAR tiny[4] = {};
    LVITEM item{};
    item.iSubItem = 1;
    item.pszText = tiny;
    item.cchTextMax = 4;
    // A buffer of 4 holds three characters and the terminator, so "D:\songs" comes back as "D:\"
    // and the answer is 3, the count without the terminator.
    EXPECT_EQ(3, SendMessage(m_list, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(u"D:\\"), tiny);

    // Out of range: nothing changes, nothing is read.
    LVITEM bad{};
    bad.pszText = const_cast<LPWSTR>(u"x");
    EXPECT_FALSE(SendMessage(m_list, LVM_SETITEMTEXT, 9, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_EQ(0, SendMessage(m_list, LVM_GETITEMTEXT, 9, reinterpret_cast<LPARAM>(&item)));
    // Deleting row 0 moves the second row up, so its path is now found at index 0.
    EXPECT_TRUE(SendMessage(m_list, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(u"E:\\backup", Text(0, 1));
    EXPECT_TRUE(SendMessage(m_list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(0, SendMessage(m_list, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_FALSE(GetWindowLongPtr(m_list, GWL_STYLE) & WS_VSCROLL) << "two rows fit: no bar";
}

// Selection by message, by click (Ctrl adds, Shift takes the range) and by keys; the parent
// hears each change of state; LVS_SINGLESEL keeps one.
TEST_F(ListViewTest, ClicksAndKeysSelectAndTheParentHearsEachChange)
{
    for (int i = 0; i < 6; ++i)
        Add(u"f" + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"C:\\");
    ASSERT_TRUE(Select(0));
    EXPECT_EQ(std::vector<int>{0}, Selected());
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(0, changes[0].item);
    EXPECT_EQ(0u, changes[0].oldState);
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED), changes[0].newState);
    EXPECT_TRUE(Select(0));
    EXPECT_EQ(1u, changes.size()) << "no change, nothing heard";

    ClickOn(2);
    EXPECT_EQ(std::vector<int>{2}, Selected());
    ClickOn(4, VK_CONTROL);
    EXPECT_EQ((std::vector<int>{2, 4}), Selected());
    ClickOn(2, VK_CONTROL);
    EXPECT_EQ((std::vector<int>{4}), Selected());
    // The Ctrl click on row 2 deselected it but left it as the range's anchor. Shift on row 1
    // therefore gives rows 1 to 2, and row 4 is dropped because the range replaces the old
    // selection.
    ClickOn(1, VK_SHIFT);
    EXPECT_EQ((std::vector<int>{1, 2}), Selected()) << "the range runs from the item Ctrl last clicked";
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(static_cast<UINT>(NM_CLICK), clicks.back().first);
    EXPECT_EQ(1, clicks.back().second);

    // The focus is on row 1, the last one clicked, so Down goes to row 2.
    Press(VK_DOWN);
    EXPECT_EQ(std::vector<int>{2}, Selected()) << "the arrow moves a single selection from the focused item";
    Press(VK_END);
    EXPECT_EQ(std::vector<int>{5}, Selected());
    EXPECT_EQ(5, SendMessage(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));

    // A click below the items clears the selection.
    HeadlessMouseInputAt(m_list, WM_LBUTTONDOWN, 20, 190, 0);
    HeadlessMouseInputAt(m_list, WM_LBUTTONUP, 20, 190, 0);
    Pump();
    EXPECT_TRUE(Selected().empty());

    SetWindowLongPtr(m_list, GWL_STYLE, GetWindowLongPtr(m_list, GWL_STYLE) | LVS_SINGLESEL);
    ClickOn(1);
    // Ctrl would add row 3 to row 1 in a multiple selection; with the single-selection style it
    // replaces it.
    ClickOn(3, VK_CONTROL);
    EXPECT_EQ(std::vector<int>{3}, Selected());
}

// Scrolled to the end of many items, hit tests, rectangles and the paint agree on which item
// is where; the header stays on top.
TEST_F(ListViewTest, HitTestsRectanglesAndPaintAgreeWhenScrolled)
{
    SendMessage(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 500; ++i)
        Add(u"take.wav", u"D:\\folder " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
    const int page = static_cast<int>(SendMessage(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
    // The rows probed below, from 497 to 499 and the top two, must all be wholly in view; a page
    // of four rows is the least that ensures it.
    ASSERT_GT(page, 3);
    ASSERT_TRUE(SendMessage(m_list, LVM_ENSUREVISIBLE, 499, FALSE));
    const int top = static_cast<int>(SendMessage(m_list, LVM_GETTOPINDEX, 0, 0));
    // With the last row at the bottom, a page of 10 rows would put row 490 on top.
    EXPECT_EQ(500 - page, top);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m_list, SB_VERT, &si));
    EXPECT_EQ(top, si.nPos);
    // The bar counts in rows, so its maximum is the last index and not the number of rows.
    EXPECT_EQ(499, si.nMax);
    EXPECT_TRUE(GetWindowLongPtr(m_list, GWL_STYLE) & WS_VSCROLL) << "the rows do not fit: the bar is shown";

    for (int index : {top, top + 1, 499})
    {
        const RECT r = Rect(index);
        LVHITTESTINFO hit{};
        hit.pt = POINT{120, (r.top + r.bottom) / 2};
        EXPECT_EQ(index, SendMessage(m_list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        EXPECT_EQ(1, hit.iSubItem);
        EXPECT_EQ(static_cast<UINT>(LVHT_ONITEMLABEL), hit.flags);
    }
    LVHITTESTINFO header{};
    header.pt = POINT{20, 2};
    EXPECT_EQ(-1, SendMessage(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&header)));
    EXPECT_EQ(static_cast<UINT>(LVHT_ABOVE), header.flags);
    LVHITTESTINFO beside{};
    RECT client;
    GetClientRect(m_list, &client);
    // The vertical bar narrows the client area; this makes sure that a strip right of the columns,
    // which end at 280, is left to hit.
    ASSERT_GT(client.right, 281);
    beside.pt = POINT{client.right - 1, Rect(499).top + 2};
    EXPECT_EQ(-1, SendMessage(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&beside)));
    EXPECT_EQ(static_cast<UINT>(LVHT_NOWHERE), beside.flags);

    // The highlight colour is expected only of a focused list; LVS_SHOWSELALWAYS shows the
    // selection of an unfocused one in another colour.
    SetFocus(m_list);
    Select(498);
    HeadlessPumpMessages();
    UpdateWindow(m_list);
    const RECT selected = Rect(498);
    const RECT plain = Rect(497);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), HeadlessGetPixel(m_list, 250, selected.top + 1)) << "the whole row is lit";
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), HeadlessGetPixel(m_list, 250, plain.top + 1));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), HeadlessGetPixel(m_list, 250, 3)) << "the header row";
}

// An owner that paints the list off screen hands it a memory DC with WM_PAINT (or
// WM_PRINTCLIENT): the list draws into that DC at the DC's window origin the rows inside the DC's
// clip, and leaves the window's own pending paint alone.
TEST_F(ListViewTest, APaintGivenADcDrawsIntoThatDc)
{
    SendMessage(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 12; ++i)
        Add(u"take.wav", u"D:\\folder");
    SetFocus(m_list);
    Select(6);
    Pump();
    const RECT selected = Rect(6);
    const RECT label = Rect(7, LVIR_LABEL);
    // The owner's copy of a band of rows below the header, as an off-screen paint of it has it.
    const int bandTop = Rect(5).top;
    // Row 7 must lie inside the 80 pixel band, or its text would be cut off and the ink count
    // below would mean nothing.
    ASSERT_GT(label.bottom, bandTop);
    ASSERT_LT(label.bottom, bandTop + 80);
    constexpr COLORREF kUnpainted = RGB(255, 0, 255);
    for (UINT msg : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(WM_PRINTCLIENT)})
    {
        SCOPED_TRACE(msg == WM_PAINT ? "WM_PAINT" : "WM_PRINTCLIENT");
        HDC screen = GetDC(m_list);
        HDC mem = CreateCompatibleDC(screen);
        // Made from the screen DC because a new memory DC holds a monochrome bitmap, and one
        // compatible with that would have no colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 80);
        HGDIOBJ old = SelectObject(mem, bitmap);
        HBRUSH unpainted = CreateSolidBrush(kUnpainted);
        RECT all{0, 0, 300, 80};
        FillRect(mem, &all, unpainted);
        // Maps the list's y = bandTop to the bitmap's first line, so the pixel checks below can
        // use list coordinates. The fill has to come first, as its rectangle starts at 0.
        SetWindowOrgEx(mem, 0, bandTop, nullptr);
        // Leaves a paint pending on purpose, so the check after the message can tell whether the
        // list validated its own window.
        InvalidateRect(m_list, nullptr, FALSE);
        SendMessage(m_list, msg, reinterpret_cast<WPARAM>(mem), 0);
        RECT update{};
        EXPECT_TRUE(GetUpdateRect(m_list, &update, FALSE)) << "the window's own paint is still due";
        EXPECT_EQ(GetSysColor(COLOR_WINDOW), GetPixel(mem, 250, bandTop + 1)) << "the row above the selection";
        EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), GetPixel(mem, 250, selected.top + 1)) << "the selected row";
        EXPECT_EQ(GetSysColor(COLOR_WINDOW), GetPixel(mem, 250, label.bottom + 1)) << "the row below the label's";
        int nText = 0;
        for (int x = label.left; x < label.right; ++x)
            for (int y = label.top; y < label.bottom; ++y)
                nText += GetPixel(mem, x, y) == GetSysColor(COLOR_WINDOWTEXT) ? 1 : 0;
        // A low threshold proves that text was drawn without depending on the font's exact shapes.
        EXPECT_GT(nText, 5) << "the label of the row below the selection";
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(mem, old);
        DeleteObject(unpainted);
        DeleteObject(bitmap);
        DeleteDC(mem);
        ReleaseDC(m_list, screen);
        Pump();
    }
}
