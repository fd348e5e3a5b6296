// Menus: items and states, templates, the menu bar, popup menus chosen by queue, keys or mouse.

#include "UiTestSupport.h"

#include <gtest/gtest.h>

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
