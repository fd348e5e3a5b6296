// Menus: items and states, templates, the menu bar, popup menus chosen by queue, keys or mouse.

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
enum : UINT { ID_CUT = 100, ID_COPY = 101, ID_PASTE = 102, ID_SUB = 200 };

HMENU MakeEditMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, ID_CUT, u"Cu&t\tCtrl+X");
    AppendMenu(menu, MF_STRING | MF_GRAYED, ID_COPY, u"&Copy");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, ID_SUB, u"Deeper");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    AppendMenu(menu, MF_STRING, ID_PASTE, u"&Paste");
    return menu;
}

TEST(MenuTest, ItemsAndStates)
{
    HMENU menu = MakeEditMenu();
    EXPECT_EQ(5, GetMenuItemCount(menu));
    EXPECT_EQ(ID_CUT, GetMenuItemID(menu, 0));
    EXPECT_EQ(static_cast<UINT>(-1), GetMenuItemID(menu, 3));  // a popup
    HMENU sub = GetSubMenu(menu, 3);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(ID_SUB, GetMenuItemID(sub, 0));
    WCHAR text[32];
    EXPECT_EQ(11, GetMenuString(menu, ID_CUT, text, 32, MF_BYCOMMAND));
    EXPECT_EQ(std::u16string(u"Cu&t\tCtrl+X"), std::u16string(text));

    EXPECT_EQ(static_cast<DWORD>(MF_UNCHECKED), CheckMenuItem(menu, ID_PASTE, MF_CHECKED));
    EXPECT_EQ(static_cast<DWORD>(MF_CHECKED), CheckMenuItem(menu, ID_PASTE, MF_UNCHECKED));
    EXPECT_EQ(static_cast<DWORD>(-1), CheckMenuItem(menu, 999, MF_CHECKED));
    EXPECT_EQ(MF_GRAYED, EnableMenuItem(menu, ID_COPY, MF_ENABLED));
    EXPECT_EQ(0u, GetMenuState(menu, ID_COPY, MF_BYCOMMAND) & MF_GRAYED);
    // Commands are found in submenus too.
    CheckMenuItem(menu, ID_SUB, MF_CHECKED);
    EXPECT_TRUE(GetMenuState(sub, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_EQ(static_cast<UINT>(MF_POPUP | (1 << 8)), GetMenuState(menu, 3, MF_BYPOSITION) & (MF_POPUP | 0xFF00));

    ModifyMenu(menu, ID_PASTE, MF_BYCOMMAND | MF_STRING, ID_PASTE, u"Paste Special");
    GetMenuString(menu, ID_PASTE, text, 32, MF_BYCOMMAND);
    EXPECT_EQ(std::u16string(u"Paste Special"), std::u16string(text));
    InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, 50, u"First");
    EXPECT_EQ(50u, GetMenuItemID(menu, 0));
    EXPECT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));  // the popup, kept alive
    EXPECT_TRUE(IsMenu(sub));
    EXPECT_TRUE(DeleteMenu(menu, ID_CUT, MF_BYCOMMAND));
    EXPECT_EQ(4, GetMenuItemCount(menu));

    MENUINFO mi{sizeof(mi), MIM_MAXHEIGHT, 0, 300, nullptr, 0, 0};
    EXPECT_TRUE(SetMenuInfo(menu, &mi));
    MENUINFO got{sizeof(got), MIM_MAXHEIGHT, 0, 0, nullptr, 0, 0};
    GetMenuInfo(menu, &got);
    EXPECT_EQ(300u, got.cyMax);

    DestroyMenu(sub);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(-1, GetMenuItemCount(menu));
}

void Put16(std::vector<BYTE>& v, WORD w)
{
    v.push_back(static_cast<BYTE>(w));
    v.push_back(static_cast<BYTE>(w >> 8));
}

void PutText(std::vector<BYTE>& v, const char16_t* s)
{
    for (; *s; ++s)
        Put16(v, *s);
    Put16(v, 0);
}

TEST(MenuTest, TemplatesLoadAndDamagedOnesAreRefused)
{
    // POPUP "&File" { MENUITEM "&Open", 10  MENUITEM SEPARATOR  MENUITEM "E&xit", 11 }
    // MENUITEM "&Help", 12
    std::vector<BYTE> t;
    Put16(t, 0);
    Put16(t, 0);
    Put16(t, MF_POPUP);
    PutText(t, u"&File");
    Put16(t, 0);
    Put16(t, 10);
    PutText(t, u"&Open");
    Put16(t, 0);
    Put16(t, 0);
    Put16(t, 0);
    Put16(t, MF_END);
    Put16(t, 11);
    PutText(t, u"E&xit");
    Put16(t, MF_END | MF_GRAYED);
    Put16(t, 12);
    PutText(t, u"&Help");
    HMENU menu = MorvaneLoadMenuTemplate(t.data(), static_cast<DWORD>(t.size()));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(2, GetMenuItemCount(menu));
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(3, GetMenuItemCount(file));
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(11u, GetMenuItemID(file, 2));
    EXPECT_TRUE(GetMenuState(menu, 12, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);

    // Cut short anywhere: refused, never read past the end.
    for (size_t cut = 5; cut < t.size(); cut += 3)
    {
        std::vector<BYTE> part(t.begin(), t.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_EQ(nullptr, MorvaneLoadMenuTemplate(part.data(), static_cast<DWORD>(part.size()))) << cut;
    }
    EXPECT_EQ(nullptr, LoadMenu(nullptr, MAKEINTRESOURCE(4242)));
}

class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        CMessageLog::Get().handler = nullptr;
        m_owner = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
        HeadlessPumpMessages();
        m_menu = MakeEditMenu();
    }
    void TearDown() override
    {
        DestroyMenu(m_menu);
        DestroyWindow(m_owner);
        HeadlessPumpMessages();
    }
    HWND m_owner = nullptr;
    HMENU m_menu = nullptr;
};

TEST_F(PopupTest, QueuedChoicesAndNotifications)
{
    HeadlessQueueMenuChoice(ID_PASTE);
    EXPECT_EQ(static_cast<BOOL>(ID_PASTE), TrackPopupMenu(m_menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 150, 150, 0, m_owner, nullptr));
    CMessageLog& log = CMessageLog::Get();
    EXPECT_EQ(1, log.Count(WM_INITMENUPOPUP, m_owner));
    EXPECT_LT(log.IndexOf(WM_ENTERMENULOOP, m_owner), log.IndexOf(WM_EXITMENULOOP, m_owner));
    // A grayed or unknown command chooses nothing.
    HeadlessQueueMenuChoice(ID_COPY);
    EXPECT_EQ(0, TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    HeadlessQueueMenuChoice(4711);
    EXPECT_EQ(0, TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    // Without TPM_RETURNCMD the command is posted to the owner.
    HeadlessQueueMenuChoice(ID_SUB);
    EXPECT_TRUE(TrackPopupMenu(m_menu, 0, 150, 150, 0, m_owner, nullptr));
    HeadlessPumpMessages();
    int command = log.IndexOf(WM_COMMAND, m_owner);
    ASSERT_GE(command, 0);
    EXPECT_EQ(static_cast<WPARAM>(ID_SUB), log.All()[command].wParam);
}

TEST_F(PopupTest, KeyboardDrivesTheModalLoop)
{
    SetFocus(m_owner);
    // Down lands on Cut (the first selectable item), Down again skips grayed Copy and the
    // separator and rests on the popup, Down again reaches Paste, Enter chooses it.
    for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN})
    {
        HeadlessKeyInput(vk, TRUE);
        HeadlessKeyInput(vk, FALSE);
    }
    HeadlessKeyInput(VK_RETURN, TRUE);
    HeadlessKeyInput(VK_RETURN, FALSE);
    EXPECT_EQ(static_cast<BOOL>(ID_PASTE), TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr));
    HeadlessKeyInput(VK_ESCAPE, TRUE);
    HeadlessKeyInput(VK_ESCAPE, FALSE);
    EXPECT_EQ(0, TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    // Right opens the submenu on the popup item; its own loop takes the next keys.
    for (UINT vk : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN})
    {
        HeadlessKeyInput(vk, TRUE);
        HeadlessKeyInput(vk, FALSE);
    }
    CMessageLog::Get().Clear();
    EXPECT_EQ(static_cast<BOOL>(ID_SUB), TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    EXPECT_EQ(2, CMessageLog::Get().Count(WM_INITMENUPOPUP, m_owner));
    HeadlessPumpMessages();
}

void CALLBACK ClickFirstItem(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    HWND popup = FindWindow(u"#32768", nullptr);
    ASSERT_NE(nullptr, popup);
    HeadlessMouseInputAt(popup, WM_MOUSEMOVE, 20, 10, 0);
    HeadlessMouseInputAt(popup, WM_LBUTTONDOWN, 20, 10, 0);
    HeadlessMouseInputAt(popup, WM_LBUTTONUP, 20, 10, 0);
}

TEST_F(PopupTest, MouseChoosesAnItemAndAClickOutsideDismisses)
{
    SetTimer(nullptr, 0, 10, ClickFirstItem);
    EXPECT_EQ(static_cast<BOOL>(ID_CUT), TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HeadlessMouseInput(WM_LBUTTONDOWN, 5, 5, 0);
    });
    EXPECT_EQ(0, TrackPopupMenu(m_menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    HeadlessMouseInput(WM_LBUTTONUP, 5, 5, 0);
    HeadlessPumpMessages();
}

namespace
{
// What the popup test below saw of the menu and its submenu.
struct CSubmenuLook
{
    HWND popup = nullptr;
    HWND sub = nullptr;
    int labelInk = 0;      // dark pixels where the first item's label is drawn
    bool arrowInk = false;  // the arrow's middle drawn in the text colour
};
CSubmenuLook s_look;

bool Dark(COLORREF c)
{
    return GetRValue(c) < 0x40 && GetGValue(c) < 0x40 && GetBValue(c) < 0x40;
}

// Clicks the third item of the submenu that the hover opened.
void CALLBACK ClickInTheSubmenu(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    for (HWND h = FindWindow(u"#32768", nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
    {
        WCHAR cls[16] = {};
        GetClassName(h, cls, 16);
        if (h != s_look.popup && std::u16string(cls) == u"#32768" && IsWindowVisible(h))
            s_look.sub = h;
    }
    if (!s_look.sub)
    {
        HeadlessKeyInput(VK_ESCAPE, TRUE);  // ends the test's menu: the submenu never opened
        HeadlessKeyInput(VK_ESCAPE, FALSE);
        HeadlessKeyInput(VK_ESCAPE, TRUE);
        HeadlessKeyInput(VK_ESCAPE, FALSE);
        return;
    }
    HeadlessMouseInputAt(s_look.sub, WM_MOUSEMOVE, 20, 3 + 2 * 19 + 9, 0);
    HeadlessMouseInputAt(s_look.sub, WM_LBUTTONDOWN, 20, 3 + 2 * 19 + 9, 0);
    HeadlessMouseInputAt(s_look.sub, WM_LBUTTONUP, 20, 3 + 2 * 19 + 9, 0);
}

// Looks at the first item (the submenu's) and moves the pointer onto it.
void CALLBACK HoverTheSubmenuItem(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    s_look.popup = FindWindow(u"#32768", nullptr);
    ASSERT_NE(nullptr, s_look.popup);
    RECT rc{};
    GetClientRect(s_look.popup, &rc);
    for (int y = 3; y < 22; ++y)
        for (int x = 21; x < 60; ++x)
            s_look.labelInk += Dark(HeadlessGetPixel(s_look.popup, x, y)) ? 1 : 0;
    s_look.arrowInk = Dark(HeadlessGetPixel(s_look.popup, rc.right - 3 - 10, 3 + 9));
    HeadlessMouseInputAt(s_look.popup, WM_MOUSEMOVE, 30, 12, 0);
    SetTimer(nullptr, 0, 10, ClickInTheSubmenu);
}
}  // namespace

// A submenu of 8 to 15 items (its count in GetMenuState's high byte covers MF_SEPARATOR) is an
// item like any other: its label and an arrow are drawn, and hovering over it opens it.
TEST_F(PopupTest, ASubmenuOfEightToFifteenItemsIsAnItemWithAnArrowThatOpensOnHover)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    for (UINT i = 0; i < 9; ++i)
        AppendMenu(sub, MF_STRING, 300 + i, u"Step");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Default Step Size");
    AppendMenu(menu, MF_STRING, ID_PASTE, u"&Paste");
    // As callers of GetMenuState expect: the count in the high byte, MF_POPUP in the low one.
    EXPECT_EQ(static_cast<UINT>(MF_POPUP | (9 << 8)), GetMenuState(menu, 0, MF_BYPOSITION));
    s_look = CSubmenuLook{};
    SetTimer(nullptr, 0, 10, HoverTheSubmenuItem);
    EXPECT_EQ(static_cast<BOOL>(302), TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr));
    EXPECT_GT(s_look.labelInk, 20);
    EXPECT_TRUE(s_look.arrowInk);
    EXPECT_NE(nullptr, s_look.sub);
    EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr));
    DestroyMenu(menu);
    HeadlessPumpMessages();
}

TEST_F(PopupTest, MenuBarTakesItsRowOfTheFrame)
{
    RECT before, after;
    GetClientRect(m_owner, &before);
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), u"&File");
    ASSERT_TRUE(SetMenu(m_owner, bar));
    EXPECT_EQ(bar, GetMenu(m_owner));
    GetClientRect(m_owner, &after);
    EXPECT_EQ(before.bottom - GetSystemMetrics(SM_CYMENU), after.bottom);
    SetMenu(m_owner, nullptr);
    DestroyMenu(bar);
}
}  // namespace

namespace
{
TEST_F(PopupTest, ClickOnTheMenuBarRunsItsPopup)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 300, u"&New");
    AppendMenu(file, MF_STRING, 301, u"&Open...");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    ASSERT_TRUE(SetMenu(m_owner, bar));
    HeadlessPumpMessages();
    CMessageLog& log = CMessageLog::Get();
    log.Clear();
    // The bar sits below the caption; its first item starts a few pixels in.
    RECT wr;
    GetWindowRect(m_owner, &wr);
    POINT onFile{wr.left + GetSystemMetrics(SM_CXFRAME) + 12,
                 wr.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) / 2};
    HeadlessQueueMenuChoice(301);
    HeadlessMouseInput(WM_LBUTTONDOWN, onFile.x, onFile.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, onFile.x, onFile.y, 0);
    HeadlessPumpMessages();
    EXPECT_GE(log.IndexOf(WM_INITMENU, m_owner), 0);
    EXPECT_GE(log.IndexOf(WM_INITMENUPOPUP, m_owner), 0);
    int command = log.IndexOf(WM_COMMAND, m_owner);
    ASSERT_GE(command, 0);
    EXPECT_EQ(301u, LOWORD(log.All()[static_cast<size_t>(command)].wParam));
    SetMenu(m_owner, nullptr);
    DestroyMenu(bar);
}
}  // namespace

namespace
{
// The menu bar from the keyboard. The bar: File (New, Open..., Exit), View (grayed), Edit (Undo,
// Cut, Copy grayed, Tidy, a submenu Sort with By Name and By Size), Help (About).
class MenuBarKeyboardTest : public PopupTest
{
protected:
    enum : UINT
    {
        ID_NEW = 300,
        ID_OPEN,
        ID_EXIT,
        ID_UNDO = 400,
        ID_CUT2,
        ID_COPY2,
        ID_TIDY,
        ID_BYNAME,
        ID_BYSIZE,
        ID_ABOUT = 500,
    };

    void SetUp() override
    {
        PopupTest::SetUp();
        m_bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, ID_NEW, u"&New\tCtrl+N");
        AppendMenu(file, MF_STRING, ID_OPEN, u"&Open...");
        AppendMenu(file, MF_SEPARATOR, 0, nullptr);
        AppendMenu(file, MF_STRING, ID_EXIT, u"E&xit");
        AppendMenu(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
        HMENU view = CreatePopupMenu();
        AppendMenu(view, MF_STRING, 450, u"&Zoom");
        AppendMenu(m_bar, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(view), u"&View");
        HMENU edit = CreatePopupMenu();
        AppendMenu(edit, MF_STRING, ID_UNDO, u"&Undo");
        AppendMenu(edit, MF_STRING, ID_CUT2, u"Cu&t");
        AppendMenu(edit, MF_STRING | MF_GRAYED, ID_COPY2, u"&Copy");
        AppendMenu(edit, MF_STRING, ID_TIDY, u"&Tidy");
        HMENU sort = CreatePopupMenu();
        AppendMenu(sort, MF_STRING, ID_BYNAME, u"By &Name");
        AppendMenu(sort, MF_STRING, ID_BYSIZE, u"By &Size");
        AppendMenu(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(sort), u"&Sort");
        AppendMenu(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), u"&Edit");
        HMENU help = CreatePopupMenu();
        AppendMenu(help, MF_STRING, ID_ABOUT, u"&About");
        AppendMenu(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), u"&Help");
        ASSERT_TRUE(SetMenu(m_owner, m_bar));
        SetFocus(m_owner);
        Pump();
        CMessageLog::Get().Clear();
    }
    void TearDown() override
    {
        SetMenu(m_owner, nullptr);
        DestroyMenu(m_bar);
        PopupTest::TearDown();
    }

    // The commands the window got, in order.
    static std::vector<UINT> Commands()
    {
        std::vector<UINT> out;
        for (const CRecordedMessage& m : CMessageLog::Get().All())
            if (m.message == WM_COMMAND)
                out.push_back(LOWORD(m.wParam));
        return out;
    }
    static bool GotKey(UINT vk)
    {
        for (const CRecordedMessage& m : CMessageLog::Get().All())
            if (m.message == WM_KEYDOWN && m.wParam == vk)
                return true;
        return false;
    }
    // The centre of a title of the bar on the screen.
    POINT TitleCentre(UINT index)
    {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(m_owner, m_bar, index, &r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    HMENU m_bar = nullptr;
};

// A key typed as a person types it: with "alt+" Alt is held around it.
struct CKeyStroke
{
    UINT vk;
    bool alt = false;
};

void Type(std::initializer_list<CKeyStroke> keys)
{
    for (const CKeyStroke& k : keys)
    {
        if (k.alt)
            HeadlessKeyInput(VK_MENU, TRUE);
        HeadlessKeyInput(k.vk, TRUE);
        HeadlessKeyInput(k.vk, FALSE);
        if (k.alt)
            HeadlessKeyInput(VK_MENU, FALSE);
    }
}

TEST_F(MenuBarKeyboardTest, KeysOpenTheMenusAndChooseTheirCommands)
{
    struct Case
    {
        const char* what;
        std::initializer_list<CKeyStroke> keys;
        UINT command;
    };
    const Case cases[] = {
        {"Alt+F opens File on its first item; Down, Enter", {{'F', true}, {VK_DOWN}, {VK_RETURN}}, ID_OPEN},
        {"a mnemonic in the open menu chooses", {{'F', true}, {'X'}}, ID_EXIT},
        {"Up from the first item goes round to the last", {{'F', true}, {VK_UP}, {VK_RETURN}}, ID_EXIT},
        {"Alt alone highlights File; Right skips grayed View; Down opens Edit", {{VK_MENU}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}}, ID_UNDO},
        {"F10 highlights File; Enter opens it", {{VK_F10}, {VK_RETURN}, {VK_RETURN}}, ID_NEW},
        {"Right in an open menu opens the next title's", {{'F', true}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}}, ID_CUT2},
        {"Left there goes back", {{'E', true}, {VK_LEFT}, {VK_DOWN}, {VK_RETURN}}, ID_OPEN},
        {"Left from the first title goes round to the last", {{'F', true}, {VK_LEFT}, {VK_RETURN}}, ID_ABOUT},
        {"Escape steps back to the highlighted title", {{'F', true}, {VK_ESCAPE}, {VK_RIGHT}, {VK_RETURN}, {VK_RETURN}}, ID_UNDO},
        {"a title's mnemonic while the bar is highlighted", {{VK_MENU}, {'H'}, {VK_RETURN}}, ID_ABOUT},
        {"several items with one mnemonic: the highlight moves", {{'E', true}, {'T'}, {'T'}, {VK_RETURN}}, ID_TIDY},
        {"a submenu by its mnemonic, then its item's", {{'E', true}, {'S'}, {'S'}}, ID_BYSIZE},
        {"Right opens a submenu on its first item", {{'E', true}, {VK_END}, {VK_RIGHT}, {VK_RETURN}}, ID_BYNAME},
        {"Left closes the submenu alone", {{'E', true}, {VK_END}, {VK_RIGHT}, {VK_LEFT}, {VK_UP}, {VK_RETURN}}, ID_TIDY},
        {"Right on a submenu's plain item opens the next title's menu", {{'E', true}, {'S'}, {VK_RIGHT}, {VK_RETURN}}, ID_ABOUT},
    };
    for (const Case& c : cases)
    {
        CMessageLog::Get().Clear();
        Type(c.keys);
        Pump();
        EXPECT_EQ(std::vector<UINT>{c.command}, Commands()) << c.what;
        EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr)) << c.what;
        CMessageLog& log = CMessageLog::Get();
        EXPECT_EQ(1, log.Count(WM_ENTERMENULOOP, m_owner)) << c.what;
        EXPECT_LT(log.IndexOf(WM_ENTERMENULOOP, m_owner), log.IndexOf(WM_EXITMENULOOP, m_owner)) << c.what;
    }
}

TEST_F(MenuBarKeyboardTest, LeavingTheBarChoosesNothingAndKeysGoBackToTheWindow)
{
    struct Case
    {
        const char* what;
        std::initializer_list<CKeyStroke> keys;
    };
    const Case cases[] = {
        {"Escape twice", {{'F', true}, {VK_ESCAPE}, {VK_ESCAPE}}},
        {"Alt in an open menu", {{'F', true}, {VK_MENU}}},
        {"Alt again on the highlighted bar", {{VK_MENU}, {VK_MENU}}},
        {"F10 again", {{VK_F10}, {VK_F10}}},
        {"Escape in a submenu, then Escape, Escape", {{'E', true}, {'S'}, {VK_ESCAPE}, {VK_ESCAPE}, {VK_ESCAPE}}},
        {"a mnemonic no title has", {{'Q', true}}},
        {"the mnemonic of a grayed title", {{'V', true}}},
        {"Alt released after another key", {{VK_SHIFT, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMessageLog::Get().Clear();
        Type(c.keys);
        // The next key reaches the window: no menu loop is left waiting for it.
        HeadlessKeyInput('A', TRUE);
        HeadlessKeyInput('A', FALSE);
        Pump();
        EXPECT_TRUE(Commands().empty()) << c.what;
        EXPECT_TRUE(GotKey('A')) << c.what;
        EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr)) << c.what;
    }
}

// While only the title is highlighted the loop waits for keys; the title is drawn lit.
TEST_F(MenuBarKeyboardTest, TheHighlightedTitleIsDrawnLitAndTheBarWaits)
{
    RECT fileRect{};
    ASSERT_TRUE(GetMenuItemRect(m_owner, m_bar, 0, &fileRect));
    POINT origin{0, 0};
    ClientToScreen(m_owner, &origin);
    // A point of the title's highlight left of its text (above the client area).
    static POINT s_probe;
    static COLORREF s_lit;
    static HWND s_owner;
    s_owner = m_owner;
    s_probe = POINT{fileRect.left + 2 - origin.x, (fileRect.top + fileRect.bottom) / 2 - origin.y};
    EXPECT_EQ(GetSysColor(COLOR_MENU), HeadlessGetPixel(m_owner, s_probe.x, s_probe.y));
    HeadlessKeyInput(VK_MENU, TRUE);
    HeadlessKeyInput(VK_MENU, FALSE);
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        s_lit = HeadlessGetPixel(s_owner, s_probe.x, s_probe.y);
        HeadlessKeyInput(VK_ESCAPE, TRUE);
        HeadlessKeyInput(VK_ESCAPE, FALSE);
    });
    HeadlessPumpMessages();
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), s_lit);
    EXPECT_EQ(GetSysColor(COLOR_MENU), HeadlessGetPixel(m_owner, s_probe.x, s_probe.y));
    EXPECT_TRUE(Commands().empty());
}

// With a menu open, the pointer moving onto another title opens that title's menu; a click on
// the open title closes it.
TEST_F(MenuBarKeyboardTest, ThePointerMovesBetweenTheBarsMenus)
{
    static POINT s_edit;
    s_edit = TitleCentre(2);
    POINT file = TitleCentre(0);
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HeadlessMouseInput(WM_MOUSEMOVE, s_edit.x, s_edit.y, 0);
        Type({{VK_DOWN}, {VK_DOWN}, {VK_RETURN}});
    });
    HeadlessMouseInput(WM_LBUTTONDOWN, file.x, file.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, file.x, file.y, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(std::vector<UINT>{ID_CUT2}, Commands());

    CMessageLog::Get().Clear();
    static POINT s_file;
    s_file = file;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HeadlessMouseInput(WM_LBUTTONDOWN, s_file.x, s_file.y, 0);
        HeadlessMouseInput(WM_LBUTTONUP, s_file.x, s_file.y, 0);
    });
    HeadlessMouseInput(WM_LBUTTONDOWN, file.x, file.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, file.x, file.y, 0);
    HeadlessPumpMessages();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr));
    EXPECT_EQ(1, CMessageLog::Get().Count(WM_EXITMENULOOP, m_owner));
}

// A display without a window manager focuses every window it maps, a menu's too: the keys
// typed while the menu's window holds the display's focus still go, in order, to the window
// that had the focus, and none is lost when the menu's window goes.
TEST_F(MenuBarKeyboardTest, KeysTypedWhileTheDisplayFocusesAMenusWindowKeepTheirOrder)
{
    static HWND s_owner;
    static BOOL s_popupActivated;
    s_owner = m_owner;
    s_popupActivated = TRUE;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        // Edit is open: its window takes the display's focus, the keys come typed ahead, then
        // the display's focus goes back to the frame.
        s_popupActivated = HeadlessDisplayFocus(FindWindow(u"#32768", nullptr));
        Type({{VK_ESCAPE}, {VK_ESCAPE}, {VK_MENU}, {VK_RIGHT}, {VK_RETURN}, {'S'}, {'S'}});
        HeadlessDisplayFocus(s_owner);
    });
    // Should keys be lost, a menu left open waiting for them is closed later, so the test fails
    // instead of waiting for ever.
    static UINT_PTR s_rescue;
    s_rescue = SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        s_rescue = 0;
        Type({{VK_ESCAPE}, {VK_ESCAPE}, {VK_ESCAPE}});
    });
    HWND focus = GetFocus();
    Type({{'E', true}});
    HeadlessPumpMessages();
    EXPECT_NE(0u, s_rescue) << "the menus waited for keys that were lost";
    KillTimer(nullptr, s_rescue);
    EXPECT_FALSE(s_popupActivated);
    EXPECT_EQ(std::vector<UINT>{ID_BYSIZE}, Commands());
    EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr));
    EXPECT_EQ(m_owner, GetActiveWindow());
    EXPECT_EQ(focus, GetFocus());

    // An ordinary window the display focuses becomes the active window.
    HWND other = CreateTestWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200, 100);
    SetActiveWindow(m_owner);
    EXPECT_TRUE(HeadlessDisplayFocus(other));
    EXPECT_EQ(other, GetActiveWindow());
    DestroyWindow(other);
    EXPECT_FALSE(HeadlessDisplayFocus(other));
}

// Alt+letter typed in a child window opens the top-level window's menu.
TEST_F(MenuBarKeyboardTest, AMnemonicTypedInAChildOpensTheFramesMenu)
{
    HWND child = CreateTestWindow(WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, m_owner, 7);
    SetFocus(child);
    Type({{'H', true}, {VK_RETURN}});
    Pump();
    EXPECT_EQ(std::vector<UINT>{ID_ABOUT}, Commands());
    DestroyWindow(child);
}
}  // namespace

namespace
{
// The pixels drawn in a rectangle of a window (client coordinates, which may reach into the
// frame above the client area): those not of the menus' background.
int CountInked(HWND hwnd, const RECT& r)
{
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            count += HeadlessGetPixel(hwnd, x, y) != GetSysColor(COLOR_MENU) ? 1 : 0;
    return count;
}

// The mnemonics of the bar are underlined only while Alt is held or the bar is used from the
// keyboard; a menu opened with the pointer shows them once a key is pressed in it.
TEST_F(MenuBarKeyboardTest, TheMnemonicsAreUnderlinedOnlyFromTheKeyboard)
{
    // The Edit title in client coordinates (it lies in the frame above the client area).
    static RECT s_edit;
    static HWND s_owner;
    s_owner = m_owner;
    RECT title{};
    ASSERT_TRUE(GetMenuItemRect(m_owner, m_bar, 2, &title));
    POINT origin{0, 0};
    ClientToScreen(m_owner, &origin);
    s_edit = RECT{title.left - origin.x, title.top - origin.y, title.right - origin.x, title.bottom - origin.y};
    const int plain = CountInked(m_owner, s_edit);
    ASSERT_GT(plain, 0);

    HeadlessKeyInput(VK_MENU, TRUE);
    Pump();
    const int held = CountInked(m_owner, s_edit);
    EXPECT_GT(held, plain) << "Alt held underlines the mnemonics";
    HeadlessKeyInput(VK_SHIFT, TRUE);  // another key: releasing Alt then opens nothing
    HeadlessKeyInput(VK_SHIFT, FALSE);
    HeadlessKeyInput(VK_MENU, FALSE);
    Pump();
    EXPECT_EQ(plain, CountInked(m_owner, s_edit)) << "released, they go";

    // Alt tapped: File is highlighted and the bar waits with its mnemonics shown.
    static int s_waiting;
    HeadlessKeyInput(VK_MENU, TRUE);
    HeadlessKeyInput(VK_MENU, FALSE);
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        s_waiting = CountInked(s_owner, s_edit);
        Type({{VK_ESCAPE}});
    });
    Pump();
    EXPECT_EQ(held, s_waiting);
    EXPECT_EQ(plain, CountInked(m_owner, s_edit));

    // File opened with a click: its items' mnemonics show once Down is pressed. Exit (after
    // New, Open... and the separator) stays unhighlighted throughout.
    static int s_clicked, s_keyed;
    POINT file = TitleCentre(0);
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        static HWND s_popup;
        s_popup = FindWindow(u"#32768", nullptr);
        RECT client{};
        GetClientRect(s_popup, &client);
        static RECT s_exit;
        s_exit = RECT{0, client.bottom - 3 - 19, client.right, client.bottom - 3};
        s_clicked = CountInked(s_popup, s_exit);
        Type({{VK_DOWN}});
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id2, DWORD) {
            KillTimer(nullptr, id2);
            UpdateWindow(s_popup);
            s_keyed = CountInked(s_popup, s_exit);
            Type({{VK_ESCAPE}, {VK_ESCAPE}});
        });
    });
    HeadlessMouseInput(WM_LBUTTONDOWN, file.x, file.y, 0);
    HeadlessMouseInput(WM_LBUTTONUP, file.x, file.y, 0);
    Pump();
    EXPECT_GT(s_clicked, 0);
    EXPECT_GT(s_keyed, s_clicked) << "Exit's x underlined after a key";
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr));
}

// As the highlight moves along the bar and through a menu the window hears WM_MENUSELECT with
// the title's position or the item's command, and once more with 0xFFFF when the menus close.
TEST_F(MenuBarKeyboardTest, TheWindowHearsEachHighlightedItemAndTheClose)
{
    struct CSelect
    {
        UINT item;
        UINT flags;
        int menu;  // 0 the bar, 1 Edit, 2 Help, -1 none
        bool operator==(const CSelect& o) const { return item == o.item && flags == o.flags && menu == o.menu; }
    };
    const UINT title = MF_POPUP | MF_HILITE;
    struct Case
    {
        const char* what;
        std::initializer_list<CKeyStroke> keys;
        std::vector<CSelect> heard;
    };
    const Case cases[] = {
        {"Alt+E, Down, Down (past grayed Copy), Escape, Escape",
         {{'E', true}, {VK_DOWN}, {VK_DOWN}, {VK_ESCAPE}, {VK_ESCAPE}},
         {{2, title, 0}, {ID_UNDO, MF_HILITE, 1}, {ID_CUT2, MF_HILITE, 1}, {ID_TIDY, MF_HILITE, 1}, {0, 0xFFFF, -1}}},
        {"Alt+E, Right to Help, Enter",
         {{'E', true}, {VK_RIGHT}, {VK_RETURN}},
         {{2, title, 0}, {ID_UNDO, MF_HILITE, 1}, {3, title, 0}, {ID_ABOUT, MF_HILITE, 2}, {0, 0xFFFF, -1}}},
        {"Alt alone, Left to Help, Escape", {{VK_MENU}, {VK_LEFT}, {VK_ESCAPE}}, {{0, title, 0}, {3, title, 0}, {0, 0xFFFF, -1}}},
    };
    HMENU edit = GetSubMenu(m_bar, 2), help = GetSubMenu(m_bar, 3);
    for (const Case& c : cases)
    {
        CMessageLog::Get().Clear();
        Type(c.keys);
        Pump();
        std::vector<CSelect> heard;
        for (const CRecordedMessage& m : CMessageLog::Get().All())
            if (m.message == WM_MENUSELECT && m.hwnd == m_owner)
            {
                HMENU menu = reinterpret_cast<HMENU>(m.lParam);
                heard.push_back(CSelect{LOWORD(m.wParam), HIWORD(m.wParam),
                                        menu == m_bar ? 0 : menu == edit ? 1 : menu == help ? 2 : -1});
            }
        std::string said;
        for (const CSelect& h : heard)
            said += " (" + std::to_string(h.item) + ", flags " + std::to_string(h.flags) + ", menu " + std::to_string(h.menu) + ")";
        EXPECT_TRUE(heard == c.heard) << c.what << ": heard" << said;
    }
}

// A mnemonic no item or title has goes to the window as WM_MENUCHAR; its answer names an item
// to choose or highlight, closes the menus, or lets the key pass with a beep.
TEST_F(MenuBarKeyboardTest, AMnemonicNoItemHasAsksTheWindow)
{
    struct Case
    {
        const char* what;
        std::initializer_list<CKeyStroke> keys;
        LRESULT answer;
        UINT menuFlags;  // the high word of WM_MENUCHAR's wParam
        std::vector<UINT> commands;
        int beeps;
    };
    const Case cases[] = {
        {"ignored in a menu: a beep, the menu stays", {{'E', true}, {'Z'}, {VK_RETURN}}, MAKELRESULT(0, MNC_IGNORE), MF_POPUP, {ID_UNDO}, 1},
        {"an item chosen", {{'E', true}, {'Z'}}, MAKELRESULT(3, MNC_EXECUTE), MF_POPUP, {ID_TIDY}, 0},
        {"an item highlighted", {{'E', true}, {'Z'}, {VK_RETURN}}, MAKELRESULT(1, MNC_SELECT), MF_POPUP, {ID_CUT2}, 0},
        {"the menus closed", {{'E', true}, {'Z'}}, MAKELRESULT(0, MNC_CLOSE), MF_POPUP, {}, 0},
        {"Alt+Q: a title opened", {{'Q', true}, {VK_RETURN}}, MAKELRESULT(3, MNC_EXECUTE), 0, {ID_ABOUT}, 0},
        {"Alt+Q ignored: a beep", {{'Q', true}}, MAKELRESULT(0, MNC_IGNORE), 0, {}, 1},
        {"on the highlighted bar: a title highlighted", {{VK_MENU}, {'Q'}, {VK_RETURN}, {VK_RETURN}}, MAKELRESULT(3, MNC_SELECT), 0,
         {ID_ABOUT}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        static LRESULT s_answer;
        s_answer = c.answer;
        CMessageLog::Get().handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
            if (message != WM_MENUCHAR)
                return false;
            *result = s_answer;
            return true;
        };
        CMessageLog::Get().Clear();
        const LONG beeps = HeadlessGetBeepCount();
        Type(c.keys);
        HeadlessKeyInput('A', TRUE);  // then a key reaches the window again
        HeadlessKeyInput('A', FALSE);
        Pump();
        CMessageLog::Get().handler = nullptr;
        EXPECT_EQ(c.commands, Commands());
        EXPECT_EQ(c.beeps, HeadlessGetBeepCount() - beeps);
        CMessageLog& log = CMessageLog::Get();
        const int asked = log.IndexOf(WM_MENUCHAR, m_owner);
        ASSERT_GE(asked, 0);
        const CRecordedMessage m = log.All()[static_cast<size_t>(asked)];
        const UINT typed = LOWORD(m.wParam);
        EXPECT_EQ(c.menuFlags ? UINT{'z'} : UINT{'q'}, typed) << "the character typed";
        EXPECT_EQ(c.menuFlags, HIWORD(m.wParam));
        EXPECT_EQ(c.menuFlags ? GetSubMenu(m_bar, 2) : m_bar, reinterpret_cast<HMENU>(m.lParam));
        EXPECT_TRUE(GotKey('A'));
        EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr));
    }
}

// Alt+Space opens the system menu: Maximize, Restore, Move and Size by its keys, each item
// enabled as the window's state allows; Close sends WM_SYSCOMMAND and then WM_CLOSE.
TEST_F(MenuBarKeyboardTest, AltSpaceOpensTheSystemMenu)
{
    const CKeyStroke altSpace{VK_SPACE, true};
    RECT start{};
    GetWindowRect(m_owner, &start);
    struct Case
    {
        const char* what;
        std::initializer_list<CKeyStroke> keys;
        POINT moved;
        SIZE grown;
    };
    const Case cases[] = {
        {"Move: Right, Right, Down, Enter", {altSpace, {'M'}, {VK_RIGHT}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}}, {16, 8}, {0, 0}},
        {"Move, then Escape puts it back", {altSpace, {'M'}, {VK_LEFT}, {VK_UP}, {VK_ESCAPE}}, {16, 8}, {0, 0}},
        {"Size: Right, Down, Enter", {altSpace, {'S'}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}}, {16, 8}, {8, 8}},
        {"Escape closes the menu", {altSpace, {VK_ESCAPE}}, {16, 8}, {8, 8}},
    };
    for (const Case& c : cases)
    {
        CMessageLog::Get().Clear();
        Type(c.keys);
        Pump();
        RECT now{};
        GetWindowRect(m_owner, &now);
        EXPECT_EQ(start.left + c.moved.x, now.left) << c.what;
        EXPECT_EQ(start.top + c.moved.y, now.top) << c.what;
        EXPECT_EQ(start.right - start.left + c.grown.cx, now.right - now.left) << c.what;
        EXPECT_EQ(start.bottom - start.top + c.grown.cy, now.bottom - now.top) << c.what;
        EXPECT_EQ(nullptr, FindWindow(u"#32768", nullptr)) << c.what;
        const int init = CMessageLog::Get().IndexOf(WM_INITMENUPOPUP, m_owner);
        ASSERT_GE(init, 0) << c.what;
        EXPECT_EQ(TRUE, HIWORD(CMessageLog::Get().All()[static_cast<size_t>(init)].lParam)) << c.what << ": the system menu";
        EXPECT_TRUE(Commands().empty()) << c.what;
    }

    HMENU system = GetSystemMenu(m_owner, FALSE);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(system, GetSystemMenu(m_owner, FALSE));
    Type({altSpace, {'X'}});
    Pump();
    EXPECT_TRUE(IsZoomed(m_owner));
    // Maximized: Maximize, Move and Size are greyed (their mnemonics choose nothing), Restore
    // brings the window back.
    Type({altSpace, {'X'}, {'M'}, {'S'}, {VK_ESCAPE}});
    Pump();
    EXPECT_TRUE(IsZoomed(m_owner));
    for (UINT command : {SC_MAXIMIZE, SC_MOVE, SC_SIZE})
        EXPECT_TRUE(GetMenuState(system, command, MF_BYCOMMAND) & MF_GRAYED) << command;
    EXPECT_FALSE(GetMenuState(system, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
    Type({altSpace, {'R'}});
    Pump();
    EXPECT_FALSE(IsZoomed(m_owner));

    // Close: the window decides (here it stays).
    CMessageLog::Get().handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        *result = 0;
        return message == WM_CLOSE;
    };
    CMessageLog::Get().Clear();
    Type({altSpace, {'C'}});
    Pump();
    CMessageLog::Get().handler = nullptr;
    const std::vector<CRecordedMessage> heard = CMessageLog::Get().All();
    auto close = std::find_if(heard.begin(), heard.end(), [&](const CRecordedMessage& m) {
        return m.hwnd == m_owner && m.message == WM_SYSCOMMAND && m.wParam == SC_CLOSE;
    });
    ASSERT_NE(heard.end(), close);
    EXPECT_GT(CMessageLog::Get().IndexOf(WM_CLOSE, m_owner), close - heard.begin());
    EXPECT_TRUE(IsWindow(m_owner));
}
}  // namespace
