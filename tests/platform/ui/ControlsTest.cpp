// The predefined and common controls driven as a user drives them: the edit control
// (selection, caret scrolling, limit, undo, the text clipboard, several lines), buttons
// (three states, double clicks, BM_CLICK), trackbar ticks and the tab control.

#include "Memory.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// A key pressed with a modifier held (VK_SHIFT or VK_CONTROL).
void PressWith(UINT modifier, UINT vk)
{
    HeadlessKeyInput(modifier, TRUE);
    HeadlessKeyInput(vk, TRUE);
    HeadlessKeyInput(vk, FALSE);
    HeadlessKeyInput(modifier, FALSE);
    Pump();
}

void TypeText(const char* text)
{
    for (; *text; ++text)
        Press(static_cast<UINT>(*text >= 'a' && *text <= 'z' ? *text - 32 : *text));
}

std::u16string TextOf(HWND hwnd)
{
    WCHAR buffer[512] = {};
    GetWindowText(hwnd, buffer, 512);
    return buffer;
}

std::pair<int, int> Sel(HWND edit)
{
    DWORD a = 0, b = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {static_cast<int>(a), static_cast<int>(b)};
}

class ControlsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        CMessageLog::Get().handler = nullptr;
        m_parent = CreateTestWindow(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
        ASSERT_NE(nullptr, m_parent);
    }
    void TearDown() override
    {
        CMessageLog::Get().handler = nullptr;
        DestroyWindow(m_parent);
        Pump();
    }
    HWND Child(LPCWSTR cls, DWORD style, int x, int y, int cx, int cy, int id, LPCWSTR text = u"", DWORD exStyle = 0)
    {
        HWND h = CreateWindowEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(nullptr, h);
        return h;
    }
    // The notification codes the parent heard from a control through WM_COMMAND.
    std::vector<WORD> Commands(int id)
    {
        std::vector<WORD> codes;
        for (const auto& m : CMessageLog::Get().All())
            if (m.message == WM_COMMAND && m.hwnd == m_parent && LOWORD(m.wParam) == id)
                codes.push_back(HIWORD(m.wParam));
        return codes;
    }
    HWND m_parent = nullptr;
};

using EditControlTest = ControlsFixture;
using ButtonControlTest = ControlsFixture;
using CommonControlTest = ControlsFixture;
}  // namespace

TEST_F(EditControlTest, KeysMoveAndExtendTheSelection)
{
    HWND edit = Child(u"Edit", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 20, 5, u"hello big world");
    SetFocus(edit);
    EXPECT_EQ(std::make_pair(15, 15), Sel(edit));
    Press(VK_HOME);
    EXPECT_EQ(std::make_pair(0, 0), Sel(edit));
    PressWith(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(std::make_pair(6, 6), Sel(edit));
    PressWith(VK_SHIFT, VK_END);
    EXPECT_EQ(std::make_pair(6, 15), Sel(edit));
    TypeText("x");
    EXPECT_EQ(u"hello x", TextOf(edit));
    PressWith(VK_SHIFT, VK_LEFT);
    PressWith(VK_SHIFT, VK_LEFT);
    EXPECT_EQ(std::make_pair(5, 7), Sel(edit));
    Press(VK_DELETE);
    EXPECT_EQ(u"hello", TextOf(edit));
    std::vector<WORD> codes = Commands(5);
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), EN_CHANGE));
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), EN_SETFOCUS));
}

TEST_F(EditControlTest, TheMouseSelectsByDragAndWordsByDoubleClick)
{
    HWND edit = Child(u"Edit", WS_BORDER, 10, 10, 300, 22, 5, u"alpha beta gamma");
    POINT start = {0, 0}, end = {0, 0};
    LRESULT p0 = SendMessage(edit, EM_POSFROMCHAR, 0, 0);
    LRESULT p10 = SendMessage(edit, EM_POSFROMCHAR, 10, 0);
    start = {LOWORD(p0), HIWORD(p0) + 4};
    end = {LOWORD(p10), HIWORD(p10) + 4};
    HeadlessMouseInputAt(edit, WM_LBUTTONDOWN, start.x, start.y, 0);
    HeadlessMouseInputAt(edit, WM_MOUSEMOVE, end.x, end.y, 0);
    HeadlessMouseInputAt(edit, WM_LBUTTONUP, end.x, end.y, 0);
    Pump();
    EXPECT_EQ(edit, GetFocus());
    EXPECT_EQ(std::make_pair(0, 10), Sel(edit));
    EXPECT_EQ(nullptr, GetCapture());

    LRESULT p13 = SendMessage(edit, EM_POSFROMCHAR, 13, 0);
    HeadlessMouseInputAt(edit, WM_LBUTTONDOWN, LOWORD(p13), HIWORD(p13) + 4, 0);
    HeadlessMouseInputAt(edit, WM_LBUTTONUP, LOWORD(p13), HIWORD(p13) + 4, 0);
    HeadlessMouseInputAt(edit, WM_LBUTTONDOWN, LOWORD(p13), HIWORD(p13) + 4, 0);
    HeadlessMouseInputAt(edit, WM_LBUTTONUP, LOWORD(p13), HIWORD(p13) + 4, 0);
    Pump();
    EXPECT_EQ(std::make_pair(11, 16), Sel(edit));
}

TEST_F(EditControlTest, TheCaretScrollsIntoViewOfANarrowBox)
{
    HWND edit = Child(u"Edit", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 60, 20, 5);
    SetFocus(edit);
    TypeText("abcdefghijklmnopqrstuvwxyz");
    RECT client;
    GetClientRect(edit, &client);
    LRESULT end = SendMessage(edit, EM_POSFROMCHAR, 26, 0);
    EXPECT_LE(static_cast<SHORT>(LOWORD(end)), client.right);
    EXPECT_GE(static_cast<SHORT>(LOWORD(end)), client.left);
    EXPECT_LT(static_cast<SHORT>(LOWORD(SendMessage(edit, EM_POSFROMCHAR, 0, 0))), 0);  // scrolled out at the left
    Press(VK_HOME);
    EXPECT_GE(static_cast<SHORT>(LOWORD(SendMessage(edit, EM_POSFROMCHAR, 0, 0))), 0);
}

TEST_F(EditControlTest, LimitUndoAndTheTextClipboard)
{
    HWND edit = Child(u"Edit", WS_BORDER, 10, 10, 200, 20, 5);
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(5, SendMessage(edit, EM_GETLIMITTEXT, 0, 0));
    SetFocus(edit);
    TypeText("abcdefg");
    EXPECT_EQ(u"abcde", TextOf(edit));
    std::vector<WORD> codes = Commands(5);
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), EN_MAXTEXT));

    // A run of typing undoes as one change; undoing twice redoes.
    EXPECT_TRUE(SendMessage(edit, EM_CANUNDO, 0, 0));
    EXPECT_TRUE(SendMessage(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(u"", TextOf(edit));
    SendMessage(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(u"abcde", TextOf(edit));
    PressWith(VK_CONTROL, 'Z');
    EXPECT_EQ(u"", TextOf(edit));
    PressWith(VK_CONTROL, 'Z');
    // Ctrl+A selects all the text, which what is typed then replaces.
    SendMessage(edit, EM_SETSEL, 2, 2);
    PressWith(VK_CONTROL, 'A');
    EXPECT_EQ(std::make_pair(0, 5), Sel(edit));
    EXPECT_EQ(u"abcde", TextOf(edit));
    TypeText("x");
    EXPECT_EQ(u"x", TextOf(edit));
    SendMessage(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(u"abcde", TextOf(edit));

    // Copy "bcd", cut it, paste it back twice: the limit cuts the second paste.
    SendMessage(edit, EM_SETSEL, 1, 4);
    SendMessage(edit, WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(m_parent));
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(std::u16string(u"bcd"), std::u16string(static_cast<const WCHAR*>(GlobalLock(h))));
    GlobalUnlock(h);
    // CF_TEXT is made from it on demand.
    HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(nullptr, ansi);
    EXPECT_STREQ("bcd", static_cast<const char*>(GlobalLock(ansi)));
    GlobalUnlock(ansi);
    CloseClipboard();
    PressWith(VK_CONTROL, 'X');
    EXPECT_EQ(u"ae", TextOf(edit));
    PressWith(VK_CONTROL, 'V');
    EXPECT_EQ(u"abcde", TextOf(edit));
    PressWith(VK_SHIFT, VK_INSERT);
    EXPECT_EQ(u"abcde", TextOf(edit));  // no room left

    // A line break ends what a one-line edit takes from the clipboard.
    SendMessage(edit, EM_LIMITTEXT, 0, 0);
    ASSERT_TRUE(OpenClipboard(m_parent));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::memcpy(GlobalLock(block), u"xy\r\nz", 12);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(u"xy", TextOf(edit));

    // Read-only edits copy but do not change.
    SendMessage(edit, EM_SETREADONLY, TRUE, 0);
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_CUT, 0, 0);
    EXPECT_EQ(u"xy", TextOf(edit));
}

TEST_F(EditControlTest, SeveralLinesWithMultiline)
{
    HWND edit = Child(u"Edit", WS_BORDER | ES_MULTILINE | ES_WANTRETURN, 10, 10, 200, 100, 5);
    EXPECT_TRUE(SendMessage(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
    SetFocus(edit);
    TypeText("ab");
    Press(VK_RETURN);
    TypeText("cd");
    PressWith(VK_CONTROL, VK_RETURN);
    TypeText("e");
    EXPECT_EQ(u"ab\r\ncd\r\ne", TextOf(edit));
    EXPECT_EQ(3, SendMessage(edit, EM_GETLINECOUNT, 0, 0));
    EXPECT_EQ(4, SendMessage(edit, EM_LINEINDEX, 1, 0));
    EXPECT_EQ(2, SendMessage(edit, EM_LINELENGTH, 4, 0));
    EXPECT_EQ(2, SendMessage(edit, EM_LINEFROMCHAR, 8, 0));
    Press(VK_UP);
    EXPECT_EQ(1, SendMessage(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0));
    Press(VK_HOME);
    EXPECT_EQ(std::make_pair(4, 4), Sel(edit));
    Press(VK_BACK);  // joins the lines: the break goes whole
    EXPECT_EQ(u"abcd\r\ne", TextOf(edit));
    WCHAR line[8] = {8};
    EXPECT_EQ(1, SendMessage(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)));
    EXPECT_EQ(u'e', line[0]);
    // The second line is drawn below the first.
    EXPECT_GT(HIWORD(SendMessage(edit, EM_POSFROMCHAR, 6, 0)), HIWORD(SendMessage(edit, EM_POSFROMCHAR, 0, 0)));

    // One line: Enter and Ctrl+Enter type nothing.
    HWND single = Child(u"Edit", WS_BORDER, 10, 120, 200, 20, 6);
    SetFocus(single);
    TypeText("a");
    Press(VK_RETURN);
    PressWith(VK_CONTROL, VK_RETURN);
    EXPECT_EQ(u"a", TextOf(single));
}

TEST_F(EditControlTest, ClientEdgeInsetsTheClientArea)
{
    HWND plain = Child(u"Edit", 0, 10, 10, 100, 20, 5);
    HWND edged = Child(u"Edit", 0, 10, 40, 100, 20, 6, u"", WS_EX_CLIENTEDGE);
    RECT a, b;
    GetClientRect(plain, &a);
    GetClientRect(edged, &b);
    EXPECT_EQ(100, a.right);
    EXPECT_EQ(96, b.right);
    EXPECT_EQ(16, b.bottom);
}

TEST_F(ButtonControlTest, ThreeStateCheckBoxes)
{
    HWND autoBox = Child(u"Button", BS_AUTO3STATE, 10, 10, 100, 16, 7, u"Auto");
    HWND manual = Child(u"Button", BS_3STATE, 10, 30, 100, 16, 8, u"Manual");
    HWND twoState = Child(u"Button", BS_AUTOCHECKBOX, 10, 50, 100, 16, 9, u"Two");
    std::vector<LRESULT> states;
    for (int i = 0; i < 4; ++i)
    {
        SendMessage(autoBox, BM_CLICK, 0, 0);
        states.push_back(SendMessage(autoBox, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ((std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}), states);
    SendMessage(manual, BM_CLICK, 0, 0);
    EXPECT_EQ(BST_UNCHECKED, SendMessage(manual, BM_GETCHECK, 0, 0));  // the owner decides
    EXPECT_EQ(1u, Commands(8).size());
    SendMessage(manual, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(BST_INDETERMINATE, SendMessage(manual, BM_GETCHECK, 0, 0));
    SendMessage(twoState, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(BST_CHECKED, SendMessage(twoState, BM_GETCHECK, 0, 0));
    HeadlessPumpMessages();
    // The indeterminate box shows its check grey on the face colour.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), HeadlessGetPixel(manual, 3, 3));
}

TEST_F(ButtonControlTest, DoubleClicksAndClicks)
{
    HWND radio = Child(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 100, 16, 7, u"One");
    HWND push = Child(u"Button", BS_PUSHBUTTON, 10, 40, 80, 24, 8, u"Push");
    HWND notify = Child(u"Button", BS_PUSHBUTTON | BS_NOTIFY, 100, 40, 80, 24, 9, u"Notify");
    EXPECT_TRUE(SendMessage(radio, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON);
    EXPECT_FALSE(SendMessage(push, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON);
    for (HWND h : {radio, push, notify})
        for (int i = 0; i < 2; ++i)
        {
            HeadlessMouseInputAt(h, WM_LBUTTONDOWN, 5, 5, 0);
            HeadlessMouseInputAt(h, WM_LBUTTONUP, 5, 5, 0);
        }
    Pump();
    EXPECT_EQ((std::vector<WORD>{BN_CLICKED, BN_DOUBLECLICKED}), Commands(7));
    EXPECT_EQ((std::vector<WORD>{BN_CLICKED, BN_CLICKED}), Commands(8));  // a second press
    EXPECT_EQ((std::vector<WORD>{BN_CLICKED, BN_DOUBLECLICKED}), Commands(9));
    EXPECT_EQ(BST_CHECKED, SendMessage(radio, BM_GETCHECK, 0, 0));

    CMessageLog::Get().Clear();
    SendMessage(push, BM_CLICK, 0, 0);
    EXPECT_EQ((std::vector<WORD>{BN_CLICKED}), Commands(8));
    EXPECT_EQ(push, GetFocus());
    EXPECT_EQ(nullptr, GetCapture());
    EnableWindow(push, FALSE);
    SendMessage(push, BM_CLICK, 0, 0);
    EXPECT_EQ(1u, Commands(8).size());
}

TEST_F(CommonControlTest, TrackbarTicksFollowTheFrequency)
{
    HWND track = Child(TRACKBAR_CLASS, TBS_VERT | TBS_AUTOTICKS, 10, 10, 40, 210, 11);
    SendMessage(track, TBM_SETRANGEMIN, FALSE, 0);
    SendMessage(track, TBM_SETRANGEMAX, FALSE, 100);
    SendMessage(track, TBM_SETTICFREQ, 10, 0);
    EXPECT_EQ(11, SendMessage(track, TBM_GETNUMTICS, 0, 0));
    RECT channel;
    SendMessage(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    HeadlessPumpMessages();
    // Ticks at the right of a vertical channel: one at the top end.
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), HeadlessGetPixel(track, channel.right + 9, channel.top));
    SendMessage(track, TBM_SETTICFREQ, 0, 0);
    EXPECT_EQ(0, SendMessage(track, TBM_GETNUMTICS, 0, 0));
    HeadlessPumpMessages();
    EXPECT_NE(GetSysColor(COLOR_BTNTEXT), HeadlessGetPixel(track, channel.right + 9, channel.top));

    // Without TBS_AUTOTICKS: the ends and the ticks set one by one.
    HWND plain = Child(TRACKBAR_CLASS, 0, 10, 240, 200, 30, 12);
    SendMessage(plain, TBM_SETRANGEMAX, FALSE, 50);
    EXPECT_TRUE(SendMessage(plain, TBM_SETTIC, 0, 20));
    EXPECT_FALSE(SendMessage(plain, TBM_SETTIC, 0, 60));
    EXPECT_EQ(3, SendMessage(plain, TBM_GETNUMTICS, 0, 0));
    EXPECT_EQ(20, SendMessage(plain, TBM_GETTIC, 0, 0));
    SendMessage(plain, TBM_CLEARTICS, TRUE, 0);
    EXPECT_EQ(2, SendMessage(plain, TBM_GETNUMTICS, 0, 0));
    // A vertical trackbar reports to its parent with WM_VSCROLL.
    SetFocus(track);
    Press(VK_DOWN);
    EXPECT_EQ(1, SendMessage(track, TBM_GETPOS, 0, 0));
    EXPECT_GE(CMessageLog::Get().Count(WM_VSCROLL, m_parent), 1);
}

TEST_F(CommonControlTest, TabControlAsksBeforeChanging)
{
    HWND tab = Child(WC_TABCONTROL, 0, 10, 10, 300, 200, 13);
    WCHAR first[] = u"General", second[] = u"Audio";
    TCITEM item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = first;
    item.lParam = 100;
    EXPECT_EQ(0, SendMessage(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    item.pszText = second;
    item.lParam = 200;
    EXPECT_EQ(1, SendMessage(tab, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(2, SendMessage(tab, TCM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessage(tab, TCM_GETCURSEL, 0, 0));
    WCHAR text[16] = {};
    TCITEM read{};
    read.mask = TCIF_TEXT | TCIF_PARAM;
    read.pszText = text;
    read.cchTextMax = 16;
    ASSERT_TRUE(SendMessage(tab, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::u16string(u"Audio"), std::u16string(text));
    EXPECT_EQ(200, read.lParam);

    // The display area lies inside the window, below the tabs, and converts back.
    RECT area{0, 0, 300, 200};
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    RECT tabRect;
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tabRect));
    EXPECT_GT(area.top, tabRect.bottom - 1);
    EXPECT_GT(area.left, 0);
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ((RECT{0, 0, 300, 200}.bottom), area.bottom);
    EXPECT_EQ(0, area.top);

    // A click on the second tab: the parent may refuse, then accepts.
    bool refuse = true;
    std::vector<UINT> codes;
    CMessageLog::Get().handler = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_NOTIFY)
            return false;
        UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
        codes.push_back(code);
        *result = code == TCN_SELCHANGING && refuse;
        return true;
    };
    int x = (tabRect.left + tabRect.right) / 2, y = (tabRect.top + tabRect.bottom) / 2;
    HeadlessMouseInputAt(tab, WM_LBUTTONDOWN, x, y, 0);
    HeadlessMouseInputAt(tab, WM_LBUTTONUP, x, y, 0);
    Pump();
    EXPECT_EQ(0, SendMessage(tab, TCM_GETCURSEL, 0, 0));
    refuse = false;
    HeadlessMouseInputAt(tab, WM_LBUTTONDOWN, x, y, 0);
    HeadlessMouseInputAt(tab, WM_LBUTTONUP, x, y, 0);
    Pump();
    EXPECT_EQ(1, SendMessage(tab, TCM_GETCURSEL, 0, 0));
    EXPECT_EQ((std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGING, TCN_SELCHANGE}), codes);
    Press(VK_LEFT);
    EXPECT_EQ(0, SendMessage(tab, TCM_GETCURSEL, 0, 0));
    // TCM_SETCURSEL changes without asking.
    codes.clear();
    EXPECT_EQ(0, SendMessage(tab, TCM_SETCURSEL, 1, 0));
    EXPECT_TRUE(codes.empty());
    SendMessage(tab, TCM_DELETEITEM, 0, 0);
    EXPECT_EQ(0, SendMessage(tab, TCM_GETCURSEL, 0, 0));
    CMessageLog::Get().handler = nullptr;
}

namespace
{
using ComboDropDownTest = ControlsFixture;
}  // namespace

TEST_F(ComboDropDownTest, ClickF4EnterAndEscapeOpenChooseAndCloseTheList)
{
    HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 150, 20, 300);
    for (const char16_t* s : {u"Wave", u"MIDI", u"Pattern"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    CMessageLog::Get().Clear();

    // F4 drops the list under the box; Down and Enter choose the next row.
    Press(VK_F4);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT rcCombo, rcList;
    GetWindowRect(combo, &rcCombo);
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rcList));
    EXPECT_EQ(rcCombo.bottom, rcList.top);
    EXPECT_EQ(rcCombo.left, rcList.left);
    Press(VK_DOWN);
    EXPECT_EQ(0, SendMessage(combo, CB_GETCURSEL, 0, 0));  // not before the list closes
    Press(VK_RETURN);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(1, SendMessage(combo, CB_GETCURSEL, 0, 0));
    EXPECT_EQ((std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}), Commands(300));

    // Escape closes it unchanged.
    CMessageLog::Get().Clear();
    Press(VK_F4);
    Press(VK_DOWN);
    Press(VK_ESCAPE);
    EXPECT_EQ(1, SendMessage(combo, CB_GETCURSEL, 0, 0));
    EXPECT_EQ((std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}), Commands(300));

    // A click drops it; a click on a row chooses that row; a press outside closes it.
    CMessageLog::Get().Clear();
    HeadlessMouseInput(WM_LBUTTONDOWN, rcCombo.left + 20, rcCombo.top + 5, 0);
    HeadlessMouseInput(WM_LBUTTONUP, rcCombo.left + 20, rcCombo.top + 5, 0);
    Pump();
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rcList));
    int row = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    HeadlessMouseInput(WM_LBUTTONDOWN, rcList.left + 10, rcList.top + 1 + 2 * row + row / 2, 0);
    HeadlessMouseInput(WM_LBUTTONUP, rcList.left + 10, rcList.top + 1 + 2 * row + row / 2, 0);
    Pump();
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(2, SendMessage(combo, CB_GETCURSEL, 0, 0));
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    HeadlessMouseInput(WM_LBUTTONDOWN, rcCombo.right + 100, rcCombo.bottom + 150, 0);
    HeadlessMouseInput(WM_LBUTTONUP, rcCombo.right + 100, rcCombo.bottom + 150, 0);
    Pump();
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(2, SendMessage(combo, CB_GETCURSEL, 0, 0));
}

// A drop-down combo box is one line high until it drops; the height its creator gave it (as a
// dialog template does) is that of the box with its dropped list. The box never covers what lies
// below it, even when it repaints alone.
TEST_F(ComboDropDownTest, TheBoxIsOneLineHighAndTheHeightGivenIsThatOfItsList)
{
    struct Case
    {
        DWORD style;
        bool oneLine;
    } cases[] = {{CBS_DROPDOWNLIST, true}, {CBS_DROPDOWN, true}, {CBS_SIMPLE, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        // Under the box's given height: a black block made before it, painted before it.
        HWND below = Child(u"Static", SS_BLACKRECT, 20, 80, 60, 30, 401);
        HWND combo = Child(u"ComboBox", c.style | WS_VSCROLL | WS_TABSTOP, 10, 10, 150, 200, 400);
        for (int i = 0; i < 30; ++i)
        {
            std::u16string item = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
            SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        }
        Pump();
        const int row = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
        RECT rc;
        GetWindowRect(combo, &rc);
        POINT origin{0, 0};
        ClientToScreen(m_parent, &origin);
        EXPECT_EQ(10, rc.top - origin.y);
        EXPECT_EQ(150, rc.right - rc.left);
        if (!c.oneLine)
        {
            EXPECT_EQ(200, rc.bottom - rc.top);
            DestroyWindow(combo);
            DestroyWindow(below);
            continue;
        }
        const int closed = rc.bottom - rc.top;
        EXPECT_GE(closed, row);
        EXPECT_LE(closed, row + 8);
        // No scroll bar on the box: its client area is its whole width.
        RECT client;
        GetClientRect(combo, &client);
        EXPECT_EQ(150, client.right);

        // Repainted alone (a new selection), the box leaves the block below it visible.
        SendMessage(combo, CB_SETCURSEL, 3, 0);
        Pump();
        EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), HeadlessGetPixel(below, 30, 15));

        // Dropped, the list fills the rest of the given height, whole rows, and scrolls.
        SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
        RECT list;
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
        EXPECT_EQ(rc.bottom, list.top);
        EXPECT_EQ((200 - closed - 2) / row * row + 2, list.bottom - list.top);
        SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);

        // Moved with another height: still one line, and the list takes the new height.
        MoveWindow(combo, 10, 10, 150, 100, TRUE);
        GetWindowRect(combo, &rc);
        EXPECT_EQ(closed, rc.bottom - rc.top);
        SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
        EXPECT_EQ((100 - closed - 2) / row * row + 2, list.bottom - list.top);
        SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
        DestroyWindow(combo);
        DestroyWindow(below);
        Pump();
    }
}

// A group box made before the radio buttons it surrounds (the usual order of a template) takes
// none of their clicks: a group box is transparent to the mouse.
TEST_F(ButtonControlTest, AClickInsideAGroupBoxReachesTheButtonBeneathIt)
{
    HWND group = Child(u"Button", BS_GROUPBOX, 10, 10, 200, 80, -1, u"Bit Depth");
    HWND radio = Child(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 20, 30, 100, 20, 411, u"24");
    Pump();
    POINT at{30, 40};
    ClientToScreen(m_parent, &at);
    EXPECT_EQ(radio, WindowFromPoint(at));
    HeadlessMouseInput(WM_LBUTTONDOWN, at.x, at.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, at.x, at.y, 0);
    Pump();
    EXPECT_EQ(BST_CHECKED, SendMessage(radio, BM_GETCHECK, 0, 0));
    // Inside the frame where no control lies, the point is the parent's.
    POINT empty{180, 70};
    ClientToScreen(m_parent, &empty);
    EXPECT_EQ(m_parent, WindowFromPoint(empty));
    DestroyWindow(radio);
    DestroyWindow(group);
}

// A group box paints its frame and caption only: the radio buttons inside it stay visible when
// it paints after them (a frame made after the buttons it surrounds) or repaints alone.
TEST_F(ButtonControlTest, AGroupBoxNeverPaintsOverTheButtonsInsideIt)
{
    HWND radio = Child(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 20, 30, 100, 20, 410, u"44100 Hz");
    SendMessage(radio, BM_SETCHECK, BST_CHECKED, 0);
    HWND group = Child(u"Button", BS_GROUPBOX, 10, 10, 200, 80, -1, u"Sample Rate");
    Pump();
    auto distinct = [&] {
        std::vector<COLORREF> seen;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
            {
                COLORREF c = HeadlessGetPixel(radio, x, y);
                if (std::find(seen.begin(), seen.end(), c) == seen.end())
                    seen.push_back(c);
            }
        return seen.size();
    };
    // The round box (its light inside, its dark edge and dot) and the text over the face.
    EXPECT_GE(distinct(), 3u);
    InvalidateRect(group, nullptr, TRUE);
    Pump();
    EXPECT_GE(distinct(), 3u);
    // The frame and the caption are there.
    EXPECT_NE(GetSysColor(COLOR_BTNFACE), HeadlessGetPixel(group, 0, 40));
}

TEST_F(ComboDropDownTest, ADropDownBoxTypesInItsFieldAndChoosesFromItsList)
{
    HWND combo = Child(u"ComboBox", CBS_DROPDOWN | WS_TABSTOP, 10, 10, 150, 20, 301, u"start");
    for (const char16_t* s : {u"Wave", u"MIDI", u"Pattern"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    HWND edit = GetDlgItem(combo, 1001);
    ASSERT_NE(nullptr, edit);
    WCHAR cls[16] = {};
    GetClassName(edit, cls, 16);
    EXPECT_EQ(std::u16string(u"Edit"), std::u16string(cls));
    // The field holds the box's text, and covers the box but its button.
    EXPECT_EQ(u"start", TextOf(combo));
    EXPECT_EQ(u"start", TextOf(edit));
    RECT rcCombo, rcEdit;
    GetWindowRect(combo, &rcCombo);
    GetWindowRect(edit, &rcEdit);
    EXPECT_LT(rcEdit.right, rcCombo.right - GetSystemMetrics(SM_CXVSCROLL) + 1);

    // Focus goes to the field; typing changes the text and tells the parent.
    SetFocus(combo);
    EXPECT_EQ(edit, GetFocus());
    SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    CMessageLog::Get().Clear();
    TypeText("midi");
    EXPECT_EQ(u"midi", TextOf(combo));
    std::vector<WORD> codes = Commands(301);
    EXPECT_EQ(4, std::count(codes.begin(), codes.end(), static_cast<WORD>(CBN_EDITCHANGE)));
    EXPECT_EQ(4, std::count(codes.begin(), codes.end(), static_cast<WORD>(CBN_EDITUPDATE)));
    DWORD start = 0, end = 0;
    SendMessage(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(4u, start);
    EXPECT_EQ(4u, end);

    // F4 from the field drops the list on the row the text names (without regard to case);
    // Down and Enter choose the next row, whose text fills the field, selected.
    CMessageLog::Get().Clear();
    Press(VK_F4);
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(2, SendMessage(combo, CB_GETCURSEL, 0, 0));   // Wave, MIDI, Pattern
    EXPECT_EQ(u"Pattern", TextOf(edit));
    SendMessage(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(7u, end);
    codes = Commands(301);
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), static_cast<WORD>(CBN_SELCHANGE)));
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), static_cast<WORD>(CBN_CLOSEUP)));

    // Up without the list steps the selection; Enter and Escape type nothing.
    Press(VK_UP);
    EXPECT_EQ(u"MIDI", TextOf(combo));
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    EXPECT_EQ(u"MIDI", TextOf(combo));

    // The limit holds for typing; a text set whole replaces the field's.
    SendMessage(combo, CB_LIMITTEXT, 6, 0);
    SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(-1, -1));
    TypeText("abcdef");
    EXPECT_EQ(u"MIDIab", TextOf(combo));
    SetWindowText(combo, u"loop.wav");
    EXPECT_EQ(u"loop.wav", TextOf(edit));
    EXPECT_EQ(8, GetWindowTextLength(combo));
}

// An owner that paints its children off screen hands each a memory DC with WM_PAINT or
// WM_PRINTCLIENT: every control draws its whole face into that DC and leaves the window's own
// pending paint alone.
TEST_F(CommonControlTest, EveryControlGivenADcPaintsIntoThatDc)
{
    struct SCase
    {
        LPCWSTR cls;
        DWORD style;
        LPCWSTR text;
    };
    const SCase cases[] = {
        {u"Button", BS_PUSHBUTTON, u"Play"},
        {u"Button", BS_AUTOCHECKBOX, u"Loop"},
        {u"Static", SS_LEFT, u"Tempo"},
        {u"Edit", ES_AUTOHSCROLL, u"120"},
        {u"ListBox", LBS_NOTIFY, u""},
        {u"ComboBox", CBS_DROPDOWNLIST, u""},
        {u"ScrollBar", SBS_HORZ, u""},
        {PROGRESS_CLASS, 0, u""},
        {TRACKBAR_CLASS, TBS_AUTOTICKS, u""},
        {WC_TABCONTROL, 0, u""},
    };
    constexpr COLORREF kUnpainted = RGB(255, 0, 255);
    constexpr int kWidth = 120, kHeight = 24;
    int id = 100;
    for (const SCase& c : cases)
    {
        HWND control = Child(c.cls, c.style, 10, 10, kWidth, kHeight, ++id, c.text);
        if (c.cls == std::u16string_view(u"ListBox") || c.cls == std::u16string_view(u"ComboBox"))
            SendMessage(control, c.cls[0] == u'L' ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Kick"));
        if (c.cls == std::u16string_view(WC_TABCONTROL))
        {
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(u"Files");
            SendMessage(control, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        }
        Pump();
        RECT client;
        GetClientRect(control, &client);
        for (UINT msg : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(WM_PRINTCLIENT)})
        {
            SCOPED_TRACE(std::string(c.cls, c.cls + std::u16string_view(c.cls).size()) + (msg == WM_PAINT ? " WM_PAINT" : " WM_PRINTCLIENT"));
            HDC screen = GetDC(control);
            HDC mem = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
            HGDIOBJ old = SelectObject(mem, bitmap);
            HBRUSH unpainted = CreateSolidBrush(kUnpainted);
            RECT all{0, 0, kWidth, kHeight};
            FillRect(mem, &all, unpainted);
            InvalidateRect(control, nullptr, FALSE);
            SendMessage(control, msg, reinterpret_cast<WPARAM>(mem), 0);
            RECT update{};
            EXPECT_TRUE(GetUpdateRect(control, &update, FALSE)) << "the window's own paint is still due";
            int nPainted = 0;
            for (int x = 0; x < client.right; ++x)
                for (int y = 0; y < client.bottom; ++y)
                    nPainted += GetPixel(mem, x, y) != kUnpainted ? 1 : 0;
            EXPECT_GT(nPainted, client.right * client.bottom * 9 / 10) << "the control's face";
            SelectObject(mem, old);
            DeleteObject(unpainted);
            DeleteObject(bitmap);
            DeleteDC(mem);
            ReleaseDC(control, screen);
            Pump();
        }
        DestroyWindow(control);
    }
}
