// The resource loaders read what tools/rc writes: bitmaps, cursors and icons, accelerator
// tables with their translation, and dialog templates; damaged resources are refused.

#include "DialogTemplate.h"
#include "UiResources.h"
#include "WinUser.h"

#include "ModuleApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Control styles and ids as the script writes them.
    const DWORD kEsAutoHScroll = 0x80, kBsDefPushButton = 0x1, kBsAutoCheckBox = 0x3, kCbsDropDownList = 0x3;
    const DWORD kIdOk = 1;

    // A null name asks for the running executable's own module, so the numeric ids used with it
    // below are resources linked into this test program.
    HINSTANCE Program()
    {
        return GetModuleHandle(nullptr);
    }

    // GetPixel reads only through a device context, so the bitmap is selected into a memory DC
    // made for this one read. The bitmap must not be selected into another DC at the time, since
    // GDI allows a bitmap in one DC only.
    COLORREF PixelOf(HBITMAP hBitmap, int x, int y)
    {
        HDC hdc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, hBitmap);
        COLORREF colour = GetPixel(hdc, x, y);
        // The earlier object goes back in before the DC is deleted, because callers delete the
        // bitmap afterwards and GDI does not delete one that is still selected.
        SelectObject(hdc, old);
        DeleteDC(hdc);
        return colour;
    }

    // Filled by CommandProc and cleared by the test before each key, so one entry means one
    // command sent. Entries are whole wParams: the id in the low word and the notification code in
    // the high word.
    std::vector<UINT> g_commands;

    LRESULT CALLBACK CommandProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COMMAND)
            g_commands.push_back(static_cast<UINT>(wParam));
        return DefWindowProc(hWnd, message, wParam, lParam);
    }

    // Replaces the whole 256-entry key state of the thread, so every key not set here counts as up
    // and nothing carries over from an earlier call. The high bit, 0x80, is what marks a key as
    // down.
    void SetModifiers(bool bShift, bool bControl, bool bAlt)
    {
        BYTE state[256] = {};
        state[VK_SHIFT] = bShift ? 0x80 : 0;
        state[VK_CONTROL] = bControl ? 0x80 : 0;
        state[VK_MENU] = bAlt ? 0x80 : 0;
        SetKeyboardState(state);
    }
}

TEST(ResourceLoader, BitmapBecomesADibSectionOfItsPicture)
{
    HBITMAP hBitmap = LoadBitmap(Program(), MAKEINTRESOURCE(10));
    ASSERT_NE(nullptr, hBitmap);
    BITMAP bm{};
    ASSERT_NE(0, GetObject(hBitmap, sizeof(bm), &bm));
    EXPECT_EQ(3, bm.bmWidth);
    EXPECT_EQ(2, bm.bmHeight);
    EXPECT_EQ(32, bm.bmBitsPixel);
    // The two rows differ in their first pixel, red above and blue below, so a picture read upside
    // down or with red and blue swapped would fail here.
    EXPECT_EQ(RGB(255, 0, 0), PixelOf(hBitmap, 0, 0));
    EXPECT_EQ(RGB(0, 255, 0), PixelOf(hBitmap, 1, 0));
    EXPECT_EQ(RGB(0, 0, 255), PixelOf(hBitmap, 2, 0));
    EXPECT_EQ(RGB(0, 0, 255), PixelOf(hBitmap, 0, 1));
    EXPECT_EQ(RGB(0, 255, 0), PixelOf(hBitmap, 2, 1));
    DeleteObject(hBitmap);

    // The same resource by the general loader: a size of 0 x 0 without LR_DEFAULTSIZE asks for the
    // size the resource has.
    HANDLE hImage = LoadImage(Program(), MAKEINTRESOURCE(10), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(nullptr, hImage);
    DeleteObject(static_cast<HBITMAP>(hImage));
}

TEST(ResourceLoader, DamagedOrMissingBitmapsAreRefused)
{
    // Cleared first so that the code read below must come from the load and not from an earlier
    // call. The second load needs no reset, since it expects a different code.
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadBitmap(Program(), MAKEINTRESOURCE(11)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
    EXPECT_EQ(nullptr, LoadBitmap(Program(), MAKEINTRESOURCE(12)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
}

TEST(ResourceLoader, CursorImageCarriesItsHotSpotAndMask)
{
    MORVANE_ICON_IMAGE image;
    // TRUE asks for a cursor, which is what brings a hot spot with it; 0 x 0 asks for no
    // particular size.
    ASSERT_EQ(S_OK, MorvaneLoadIconImage(Program(), MAKEINTRESOURCE(20), TRUE, 0, 0, &image));
    EXPECT_EQ(5, image.cx);
    EXPECT_EQ(3, image.cy);
    EXPECT_EQ(2, image.ptHotspot.x);
    EXPECT_EQ(1, image.ptHotspot.y);
    // Pixels are stored row by row with alpha in the top byte. With 5 x 3 pixels the index is y *
    // 5 + x, so the last one, (4, 2), is 2 * 5 + 4 = 14.
    ASSERT_EQ(15u, image.pixels.size());
    EXPECT_EQ(0u, image.pixels[0] >> 24);              // transparent corner
    EXPECT_EQ(0xFF102030u, image.pixels[2]);           // the tip, opaque
    EXPECT_EQ(0xFF102030u, image.pixels[14]);          // bottom right
    // A null output pointer is answered with an error code, even though the resource itself is
    // good.
    EXPECT_EQ(E_POINTER, MorvaneLoadIconImage(Program(), MAKEINTRESOURCE(20), TRUE, 0, 0, nullptr));

    HCURSOR hCursor = LoadCursor(Program(), MAKEINTRESOURCE(20));
    ASSERT_NE(nullptr, hCursor);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(hCursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(2u, info.xHotspot);
    EXPECT_EQ(1u, info.yHotspot);
    // GetIconInfo makes new bitmaps for its caller, who must delete both. The cursor stays, as
    // LoadCursor hands out a shared one.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST(ResourceLoader, IconsAreSharedAndGiveTheirBitmaps)
{
    HICON hIcon = LoadIcon(Program(), MAKEINTRESOURCE(30));
    ASSERT_NE(nullptr, hIcon);
    // Loading the same id again must give the same handle, not a second icon.
    EXPECT_EQ(hIcon, LoadIcon(Program(), MAKEINTRESOURCE(30)));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(hIcon, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP bm{};
    ASSERT_NE(0, GetObject(info.hbmColor, sizeof(bm), &bm));
    EXPECT_EQ(3, bm.bmWidth);
    EXPECT_EQ(3, bm.bmHeight);
    EXPECT_EQ(RGB(255, 255, 255), PixelOf(info.hbmColor, 1, 1));
    // The mask works the other way round from alpha: white keeps what is on the screen, black lets
    // the icon's colour through.
    EXPECT_EQ(RGB(255, 255, 255), PixelOf(info.hbmMask, 0, 0));  // transparent corner
    EXPECT_EQ(RGB(0, 0, 0), PixelOf(info.hbmMask, 1, 0));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Destroying a shared icon reports success yet leaves it in place: the next load must still
    // return the same handle.
    EXPECT_TRUE(DestroyIcon(hIcon));
    EXPECT_EQ(hIcon, LoadIcon(Program(), MAKEINTRESOURCE(30)));

    // With a null instance the id names a system icon, so the program's own resources are not
    // involved.
    EXPECT_NE(nullptr, LoadIcon(nullptr, IDI_APPLICATION));
    EXPECT_EQ(nullptr, LoadIcon(Program(), MAKEINTRESOURCE(31)));
}

TEST(ResourceLoader, AcceleratorTableEntriesAndDamage)
{
    HACCEL hAccel = LoadAccelerators(Program(), MAKEINTRESOURCE(1));
    ASSERT_NE(nullptr, hAccel);
    EXPECT_EQ(hAccel, LoadAccelerators(Program(), MAKEINTRESOURCE(1)));
    // With no destination the call returns the number of entries. It is asserted before the copy
    // because the array below has room for exactly four.
    ASSERT_EQ(4, CopyAcceleratorTable(hAccel, nullptr, 0));
    ACCEL entries[4]{};
    ASSERT_EQ(4, CopyAcceleratorTable(hAccel, entries, 4));
    EXPECT_EQ(FVIRTKEY | FCONTROL, entries[0].fVirt);
    EXPECT_EQ('N', entries[0].key);
    EXPECT_EQ(100, entries[0].cmd);
    // Without FVIRTKEY the key is a character code, so this entry is matched against WM_CHAR and
    // case matters: 'a' is not 'A'.
    EXPECT_EQ(0, entries[2].fVirt);
    EXPECT_EQ('a', entries[2].key);
    // Compared for equality, so the 0x80 flag with which a compiled table marks its last entry
    // must not show in the copy.
    EXPECT_EQ(FVIRTKEY | FSHIFT | FALT, entries[3].fVirt);
    EXPECT_EQ(VK_DELETE, entries[3].key);

    SetLastError(0);
    EXPECT_EQ(nullptr, LoadAccelerators(Program(), MAKEINTRESOURCE(2)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
}

TEST(ResourceLoader, TranslateAcceleratorSendsTheCommandForExactModifiers)
{
    HACCEL hAccel = LoadAccelerators(Program(), MAKEINTRESOURCE(1));
    ASSERT_NE(nullptr, hAccel);
    // Only the procedure and the class name are needed; the window is never shown and exists to
    // receive WM_COMMAND.
    WNDCLASS wc{};
    wc.lpfnWndProc = CommandProc;
    wc.lpszClassName = u"AccelTestWindow";
    RegisterClass(&wc);
    HWND hWnd = CreateWindowEx(0, u"AccelTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(nullptr, hWnd);
    struct
    {
        UINT message;
        WPARAM key;
        // The modifiers held when the key arrives. They must equal the entry's own set: a missing
        // one and an extra one both prevent a match. With Alt down the key arrives as
        // WM_SYSKEYDOWN, hence that message in the Delete case.
        bool bShift, bControl, bAlt;
        int expected;  // command, or 0 for none
    } cases[] = {
        {WM_KEYDOWN, 'N', false, true, false, 100},
        {WM_KEYDOWN, 'N', false, false, false, 0},      // Ctrl missing
        {WM_KEYDOWN, 'N', true, true, false, 0},        // Shift extra
        {WM_KEYDOWN, VK_F5, false, false, false, 101},
        {WM_CHAR, 'a', false, false, false, 102},
        {WM_KEYDOWN, 'A', false, false, false, 0},      // a character entry is no virtual key
        {WM_SYSKEYDOWN, VK_DELETE, true, false, true, 103},
        {WM_KEYUP, VK_F5, false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        // The message carries no modifiers; the translation takes them from the thread's key
        // state, so this has to be set before the call.
        SetModifiers(c.bShift, c.bControl, c.bAlt);
        g_commands.clear();
        MSG msg{};
        msg.hwnd = hWnd;
        msg.message = c.message;
        msg.wParam = c.key;
        int translated = TranslateAccelerator(hWnd, hAccel, &msg);
        EXPECT_EQ(c.expected != 0, translated != 0) << c.key;
        if (c.expected)
        {
            ASSERT_EQ(1u, g_commands.size());
            // The high word 1 tells the window that the command came from an accelerator and not
            // from a menu, which sends 0. For command 100 the whole value is 0x00010064.
            EXPECT_EQ(MAKEWPARAM(c.expected, 1), g_commands[0]);
        }
        else
        {
            EXPECT_TRUE(g_commands.empty());
        }
    }
    // The key state belongs to the thread and outlives this test, so later tests on it would
    // otherwise start with the last case's modifiers.
    SetModifiers(false, false, false);
    DestroyWindow(hWnd);
}

namespace
{
    // What a window with a menu hears while its accelerators are translated; its handler of
    // WM_INITMENUPOPUP sets the state of item 101 as an update handler would.
    struct CMenuWindowLog
    {
        std::vector<std::pair<UINT, WPARAM>> messages;  // WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND
        // The state the handler gives item 101 when bUpdate is set; with bUpdate false the item
        // keeps whatever state the test gave it.
        UINT updateState = MF_ENABLED;
        bool bUpdate = true;
    } g_menuLog;

    LRESULT CALLBACK MenuWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // For WM_INITMENUPOPUP the low word of lParam is logged, which is the popup's position in
        // its parent, so the expected lists can name popups by number. The other two messages log
        // their wParam: the menu handle or the command.
        if (message == WM_INITMENU || message == WM_INITMENUPOPUP || message == WM_COMMAND)
            g_menuLog.messages.emplace_back(message, message == WM_INITMENUPOPUP ? static_cast<WPARAM>(LOWORD(lParam)) : wParam);
        // A change by command also searches the popups below the given menu. Item 101 is therefore
        // set when Edit opens, being inside its More popup, and set again when More itself opens.
        if (message == WM_INITMENUPOPUP && g_menuLog.bUpdate)
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), 101, MF_BYCOMMAND | g_menuLog.updateState);
        return DefWindowProc(hWnd, message, wParam, lParam);
    }
}

// An accelerator whose command is an item of the window's menu first gives WM_INITMENU and
// WM_INITMENUPOPUP down to the item, as opening the menus would; the command is sent only while
// the item is then enabled, yet the key counts as translated either way. A command that is no
// item of the menu is sent without them; a disabled window or a held capture hears none.
TEST(ResourceLoader, TranslateAcceleratorSendsNothingForAGreyedMenuItem)
{
    // Neither entry has modifiers. 101 is put into the menu below and 104 is left out of it, which
    // gives the two kinds of command to compare.
    ACCEL keys[] = {{FVIRTKEY, VK_F5, 101}, {FVIRTKEY, VK_F6, 104}};
    HACCEL hAccel = CreateAcceleratorTable(keys, 2);
    ASSERT_NE(nullptr, hAccel);
    WNDCLASS wc{};
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = u"AccelMenuTestWindow";
    RegisterClass(&wc);
    // Edit (position 1) > More (position 2) > item 101, in a bar of two titles.
    HMENU hBar = CreateMenu();
    HMENU hFile = CreatePopupMenu(), hEdit = CreatePopupMenu(), hMore = CreatePopupMenu();
    AppendMenu(hFile, MF_STRING, 200, u"&New");
    AppendMenu(hEdit, MF_STRING, 201, u"&Undo");
    // The separator takes position 1, which puts More at position 2; the expected popup messages
    // depend on it.
    AppendMenu(hEdit, MF_SEPARATOR, 0, nullptr);
    AppendMenu(hMore, MF_STRING, 202, u"&Other");
    AppendMenu(hMore, MF_STRING, 101, u"&Greyable\tF5");
    AppendMenu(hEdit, MF_POPUP, reinterpret_cast<UINT_PTR>(hMore), u"&More");
    AppendMenu(hBar, MF_POPUP, reinterpret_cast<UINT_PTR>(hFile), u"&File");
    AppendMenu(hBar, MF_POPUP, reinterpret_cast<UINT_PTR>(hEdit), u"&Edit");
    HWND hWnd = CreateWindowEx(0, u"AccelMenuTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(nullptr, hWnd);
    // From here the window owns the bar and, through it, the popups. They go when the window is
    // destroyed, so the test does not destroy them itself.
    ASSERT_TRUE(SetMenu(hWnd, hBar));
    SetModifiers(false, false, false);
    // Sends one key down through the translation and returns its result. The log is cleared first,
    // so afterwards it holds only what this key caused.
    auto press = [&](WPARAM key) {
        g_menuLog.messages.clear();
        MSG msg{};
        msg.hwnd = hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        return TranslateAccelerator(hWnd, hAccel, &msg);
    };
    using Heard = std::vector<std::pair<UINT, WPARAM>>;
    // Only the path to item 101 is opened: the bar, Edit at 1, then More at 2. File, at 0, is not
    // on the path and must not appear.
    const Heard opened = {{WM_INITMENU, reinterpret_cast<WPARAM>(hBar)}, {WM_INITMENUPOPUP, 1}, {WM_INITMENUPOPUP, 2}};
    const Heard command = {{WM_COMMAND, MAKEWPARAM(101, 1)}};
    // Takes its first list by value, so the joined list is a copy and the shared one stays as it
    // is for the other cases.
    auto then = [](Heard first, const Heard& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };

    // Each case pairs a starting state with what the handler does to it. The first two start
    // opposite to where the update leaves them, so a decision taken before the update would fail
    // both.
    struct
    {
        const char* what;
        UINT before;       // the item's state before the key
        bool bUpdate;      // the window's handler sets it
        UINT updateState;  // to this
        Heard expected;
    } cases[] = {
        {"enabled by the update", MF_GRAYED, true, MF_ENABLED, then(opened, command)},
        {"greyed by the update", MF_ENABLED, true, MF_GRAYED, opened},
        {"disabled by the update", MF_ENABLED, true, MF_DISABLED, opened},
        {"left greyed", MF_GRAYED, false, 0, opened},
        {"left enabled", MF_ENABLED, false, 0, then(opened, command)},
    };
    for (const auto& c : cases)
    {
        // Changing the item by command from the bar reaches it two levels down, and the change
        // must be made before the key is pressed.
        EnableMenuItem(hBar, 101, MF_BYCOMMAND | c.before);
        g_menuLog.bUpdate = c.bUpdate;
        g_menuLog.updateState = c.updateState;
        // The result is 1 for greyed cases too: the key is used up, so a message loop would not go
        // on to dispatch it as ordinary input.
        EXPECT_EQ(1, press(VK_F5)) << c.what;
        EXPECT_EQ(c.expected, g_menuLog.messages) << c.what;
    }

    // A command the menu does not hold.
    EXPECT_EQ(1, press(VK_F6));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Heard{{WM_COMMAND, MAKEWPARAM(104, 1)}}), g_menuLog.messages);

    // No update runs while a window holds the capture or the window is disabled: the item's
    // own state decides.
    g_menuLog.bUpdate = true;
    // If the handler were called it would grey the item and stop the command, so the command
    // arriving alone shows that it was not called.
    g_menuLog.updateState = MF_GRAYED;
    EnableMenuItem(hBar, 101, MF_BYCOMMAND | MF_ENABLED);
    SetCapture(hWnd);
    EXPECT_EQ(1, press(VK_F5));
    EXPECT_EQ(command, g_menuLog.messages);
    // Released before the next check, so that there the disabled window is the only reason for the
    // missing menu messages.
    ReleaseCapture();
    EnableWindow(hWnd, FALSE);
    // The reverse of the capture check: the item starts greyed and the handler would enable it. An
    // empty log means neither the menu messages nor the command were sent, though the key still
    // counts as translated.
    EnableMenuItem(hBar, 101, MF_BYCOMMAND | MF_GRAYED);
    g_menuLog.updateState = MF_ENABLED;
    EXPECT_EQ(1, press(VK_F5));
    EXPECT_TRUE(g_menuLog.messages.empty());
    EnableWindow(hWnd, TRUE);

    DestroyWindow(hWnd);
    // The table was created by this test and no window owns it, so it is released separately.
    DestroyAcceleratorTable(hAccel);
}

TEST(ResourceLoader, DialogTemplateIsWalkedToItsControls)
{
    CDlgTemplateInfo info;
    ASSERT_EQ(S_OK, LoadDialogTemplate(Program(), MAKEINTRESOURCE(40), &info));
    EXPECT_FALSE(info.bEx);
    // DS_SETFONT in the style is what says that a point size and a face name follow the title, so
    // it goes together with the font checks below.
    EXPECT_EQ(static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT), info.style);
    EXPECT_EQ(10, info.x);
    EXPECT_EQ(100, info.cy);
    EXPECT_EQ(u"Options", info.title);
    EXPECT_TRUE(info.bFont);
    EXPECT_EQ(8, info.pointSize);
    EXPECT_EQ(u"Tahoma", info.faceName);
    ASSERT_EQ(7u, info.items.size());
    EXPECT_EQ(u"Static", info.items[0].ClassName());
    // A plain template stores ids in 16 bits. An id of -1 therefore reads as 0xFFFF and must not
    // be sign-extended to 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFu, info.items[0].id);
    EXPECT_EQ(u"&Name:", info.items[0].title.name);
    EXPECT_EQ(u"Edit", info.items[1].ClassName());
    EXPECT_EQ(1001u, info.items[1].id);
    EXPECT_TRUE(info.items[1].style & kEsAutoHScroll);
    EXPECT_TRUE(info.items[1].style & WS_TABSTOP);
    // Compared as a whole, so a stray or lost style bit fails as well.
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | kBsAutoCheckBox), info.items[2].style);
    EXPECT_EQ(u"ComboBox", info.items[3].ClassName());
    // The kind of combo box is a number in the low bits, not a flag, so the bits are masked out
    // and compared; testing with & alone would also accept the other kinds.
    EXPECT_EQ(kCbsDropDownList, info.items[3].style & 0xF);
    EXPECT_EQ(u"msctls_trackbar32", info.items[4].ClassName());
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | 1), info.items[4].style);
    EXPECT_EQ(kIdOk, info.items[5].id);
    EXPECT_EQ(kBsDefPushButton, info.items[5].style & 0xF);
    EXPECT_EQ(145, info.items[6].x);

    CDlgTemplateInfo ex;
    ASSERT_EQ(S_OK, LoadDialogTemplate(Program(), MAKEINTRESOURCE(41), &ex));
    EXPECT_TRUE(ex.bEx);
    // Help ids, font weight and italics exist only in the extended template form, so these fields
    // show that its longer header was read at the right offsets.
    EXPECT_EQ(99u, ex.helpId);
    EXPECT_EQ(700, ex.weight);
    EXPECT_EQ(1, ex.italic);
    ASSERT_EQ(2u, ex.items.size());
    EXPECT_EQ(u"Group", ex.items[0].title.name);
    EXPECT_EQ(static_cast<DWORD>(WS_EX_STATICEDGE), ex.items[1].exStyle);
    EXPECT_EQ(55u, ex.items[1].helpId);
    EXPECT_EQ(2001u, ex.items[1].id);
}

TEST(ResourceLoader, TruncatedDialogTemplatesAreRefusedAtEveryLength)
{
    // One plain and one extended template, since the two have different layouts and so different
    // places where a cut can fall.
    for (LPCWSTR name : {MAKEINTRESOURCE(40), MAKEINTRESOURCE(41)})
    {
        DWORD cb = 0;
        LPCDLGTEMPLATE pTemplate = FindDialogTemplate(Program(), name, &cb);
        ASSERT_NE(nullptr, pTemplate);
        const BYTE* p = reinterpret_cast<const BYTE*>(pTemplate);
        // Tries lengths 1 to cb - 2: for a template of 100 bytes, 1 to 98. No refusal is expected
        // of the last two lengths.
        for (DWORD size = 1; size < cb - 1; ++size)
        {
            std::vector<BYTE> copy(p, p + size);  // its own allocation, so the sanitizer sees overreads
            CDlgTemplateInfo info;
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), ParseDialogTemplate(copy.data(), copy.size(), &info))
                << size;
            // A template that fails late has already had controls read from it; none of them may
            // be left in the result.
            EXPECT_TRUE(info.items.empty());
        }
    }
    EXPECT_EQ(E_POINTER, ParseDialogTemplate(nullptr, 10, nullptr));
}

TEST(ResourceLoader, DrawIconLeavesTransparentPixelsUntouched)
{
    HICON hIcon = LoadIcon(Program(), MAKEINTRESOURCE(30));
    ASSERT_NE(nullptr, hIcon);
    HDC hdc = CreateCompatibleDC(nullptr);
    // Sixteen zero pixels fill the 4 x 4 target with black, so a pixel still black afterwards was
    // not painted, as the icon's visible ones are white.
    std::vector<DWORD> black(16, 0);
    HBITMAP hTarget = CreateBitmap(4, 4, 1, 32, black.data());
    HGDIOBJ old = SelectObject(hdc, hTarget);
    // A size of 0 x 0 without DI_DEFAULTSIZE draws the icon at its own 3 x 3. Placed at (1, 1),
    // icon pixel (x, y) lands on (x + 1, y + 1), so the centre (1, 1) is read at (2, 2).
    EXPECT_TRUE(DrawIconEx(hdc, 1, 1, hIcon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(hdc, 2, 2));  // the icon's centre
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(hdc, 2, 1));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(hdc, 1, 1));        // its transparent corner
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(hdc, 0, 0));        // outside
    EXPECT_FALSE(DrawIconEx(hdc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
    SelectObject(hdc, old);
    DeleteObject(hTarget);
    DeleteDC(hdc);
}

TEST(ResourceLoader, CompiledMenuLoadsWithItsPopupsAndStates)
{
    HMENU hMenu = LoadMenu(Program(), MAKEINTRESOURCE(50));
    ASSERT_NE(nullptr, hMenu);
    ASSERT_EQ(2, GetMenuItemCount(hMenu));
    HMENU hFile = GetSubMenu(hMenu, 0);
    ASSERT_NE(nullptr, hFile);
    ASSERT_EQ(3, GetMenuItemCount(hFile));
    EXPECT_EQ(100u, GetMenuItemID(hFile, 0));
    WCHAR text[32] = {};
    ASSERT_GT(GetMenuString(hFile, 0, text, 32, MF_BYPOSITION), 0);
    EXPECT_EQ(std::u16string(u"&New\tCtrl+N"), std::u16string(text));
    // The separator is looked up by position, as it has no command to find it by.
    EXPECT_TRUE(GetMenuState(hFile, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(hFile, 101, MF_BYCOMMAND) & MF_GRAYED);
    // Looking up by command starts at the bar and goes through the popups too, so where item 102
    // sits is not part of this check.
    EXPECT_TRUE(GetMenuState(hMenu, 102, MF_BYCOMMAND) & MF_CHECKED);
    // This menu was never attached to a window, so the test must destroy it; its popups go with
    // it.
    DestroyMenu(hMenu);
}

TEST(ResourceLoader, ToolbarResourceListsItsButtons)
{
    HRSRC hRes = FindResource(Program(), MAKEINTRESOURCE(60), RT_TOOLBAR);
    ASSERT_NE(nullptr, hRes);
    const WORD* p = static_cast<const WORD*>(LockResource(LoadResource(Program(), hRes)));
    // 14 bytes are seven 16-bit words: four of header and three of items. Asserted before the
    // reads, so that p[6] is known to lie inside the resource.
    ASSERT_EQ(14u, SizeofResource(Program(), hRes));
    EXPECT_EQ(1, p[0]);   // version
    EXPECT_EQ(16, p[1]);  // button width
    EXPECT_EQ(15, p[2]);  // height
    // The number of items that follow, separators included.
    EXPECT_EQ(3, p[3]);
    EXPECT_EQ(100, p[4]);
    // An id of 0 stands for a separator between buttons.
    EXPECT_EQ(0, p[5]);
    EXPECT_EQ(101, p[6]);
}

namespace
{
    // A .bmp file: the 14-byte file header, a 40-byte info header, then extra (masks or
    // palette) and the rows as given.
    std::string BmpFile(int width, int height, int bits, DWORD compression, const std::vector<BYTE>& extra,
                        const std::vector<BYTE>& rows)
    {
        std::vector<BYTE> b;
        // Both writers put the low byte first, as the format requires on any host: 0x1234 becomes
        // 0x34, 0x12. w32 builds on w16, low word first.
        auto w16 = [&b](DWORD v) { b.push_back(static_cast<BYTE>(v)); b.push_back(static_cast<BYTE>(v >> 8)); };
        auto w32 = [&w16](DWORD v) { w16(v & 0xFFFF); w16(v >> 16); };
        // Where the rows start, which moves with the palette or masks: 54 with none, 62 with the
        // two-colour palette, 66 with three masks.
        const DWORD offBits = 14 + 40 + static_cast<DWORD>(extra.size());
        b.push_back('B');
        b.push_back('M');
        w32(offBits + static_cast<DWORD>(rows.size()));
        w32(0);
        w32(offBits);
        w32(40);
        w32(static_cast<DWORD>(width));
        // A negative height survives the cast as its two's complement, so -2 is written as
        // 0xFFFFFFFE and reads back as a top-down picture.
        w32(static_cast<DWORD>(height));
        w16(1);
        w16(static_cast<DWORD>(bits));
        w32(compression);
        w32(static_cast<DWORD>(rows.size()));
        w32(0);
        w32(0);
        // Zero colours used means the full palette for the depth; at 1 bit that is two entries,
        // the 8 bytes the mono case passes as extra.
        w32(0);
        w32(0);
        b.insert(b.end(), extra.begin(), extra.end());
        b.insert(b.end(), rows.begin(), rows.end());
        return std::string(b.begin(), b.end());
    }

    // Widens byte by byte, which is right for ASCII paths only.
    std::u16string Wide(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }
}

TEST(ResourceLoader, BitmapFilesOfEachDepthDecodeToTheirPixels)
{
    // Each: 2 x 2 pixels; expected top-left, top-right, bottom-left, bottom-right.
    struct
    {
        const char* name;
        std::string file;
        // Unless the height is negative the file's first row is the bottom one, and colours are
        // stored blue first. In fields32.bmp the first pixel, bytes 1, 2, 3, 0, is 0x00030201, so
        // it is expected at bottom left as RGB(3, 2, 1). In rgb555.bmp a channel at its full 31
        // must come out as 255.
        COLORREF expected[4];
    } cases[] = {
        {"mono.bmp",  // palette black, white; bottom row first: "10", then "01"
         BmpFile(2, 2, 1, BI_RGB, {0, 0, 0, 0, 255, 255, 255, 0}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}),
         {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)}},
        {"top-down24.bmp",  // negative height: top row first; rows padded to 8 bytes
         BmpFile(2, -2, 24, BI_RGB, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 10, 20, 30, 0, 0}),
         {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(30, 20, 10)}},
        {"rgb555.bmp",  // 16 bits, 5-5-5: red 0x7C00, green 0x03E0
         BmpFile(2, 2, 16, BI_RGB, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}),
         {RGB(0, 0, 255), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)}},
        {"fields32.bmp",  // 32 bits with the masks after the header
         BmpFile(2, 2, 32, BI_BITFIELDS, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0},
                 {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}),
         {RGB(9, 8, 7), RGB(12, 11, 10), RGB(3, 2, 1), RGB(6, 5, 4)}},
    };
    for (const auto& c : cases)
    {
        std::string path = TestEnvironment::ScratchDir() + "/" + c.name;
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before LoadImage opens it.
        std::ofstream(path, std::ios::binary) << c.file;
        HBITMAP hBitmap = static_cast<HBITMAP>(
            LoadImage(nullptr, Wide(path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        ASSERT_NE(nullptr, hBitmap) << c.name;
        EXPECT_EQ(c.expected[0], PixelOf(hBitmap, 0, 0)) << c.name;
        EXPECT_EQ(c.expected[1], PixelOf(hBitmap, 1, 0)) << c.name;
        EXPECT_EQ(c.expected[2], PixelOf(hBitmap, 0, 1)) << c.name;
        EXPECT_EQ(c.expected[3], PixelOf(hBitmap, 1, 1)) << c.name;
        DeleteObject(hBitmap);

        // Cut short anywhere, the file is refused.
        for (size_t size : {size_t(10), size_t(14 + 20), c.file.size() - 1})
        {
            // The three cuts fall in different parts: 10 inside the 14-byte file header, 34 inside
            // the info header, and the last one byte short of the final row, such as 69 of the
            // mono file's 70 bytes.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file.substr(0, size);
            SetLastError(0);
            EXPECT_EQ(nullptr, LoadImage(nullptr, Wide(path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)) << c.name << size;
        }
    }
}

TEST(ResourceLoader, ResourceLibraryCarriesTheNamedCursors)
{
    HMODULE hLibrary = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, hLibrary) << "libJovResMv2.so is built beside the test";
    for (LPCWSTR name : {u"COPYDRAG", u"SLIPSTART", u"SLIPEND", u"AUTOMATIONPAINT", u"ERASE", u"NOTEPAINT", u"VELADJUST",
                         u"PLAYGROOVE"})
    {
        MORVANE_ICON_IMAGE image;
        ASSERT_EQ(S_OK, MorvaneLoadIconImage(hLibrary, name, TRUE, 0, 0, &image));
        EXPECT_EQ(16, image.cx);
        EXPECT_EQ(16, image.cy);
        // Asserted, not merely expected, because the hot spot is used as an index below and must
        // stay inside the 16 x 16 picture.
        ASSERT_LT(image.ptHotspot.x, 16);
        ASSERT_LT(image.ptHotspot.y, 16);
        // The hot spot's place in the row-by-row pixels: (3, 2) would be 2 * 16 + 3 = 35. Any
        // alpha other than 0 counts as picture.
        EXPECT_NE(0u, image.pixels[static_cast<size_t>(image.ptHotspot.y * 16 + image.ptHotspot.x)] >> 24)
            << "the hot spot lies on the picture";
        HCURSOR hCursor = LoadCursor(hLibrary, name);
        EXPECT_NE(nullptr, hCursor);
        DestroyCursor(hCursor);
    }
    // Freed only after the loop, since every name is looked up in this module.
    FreeLibrary(hLibrary);
}
