#pragma once

// Menus: menu handles with items (strings, separators, popups, check and
// enable states, item data), menus loaded from RT_MENU templates of a module, the menu bar of
// a top-level window and popup menus (TrackPopupMenu). Accelerators are in UiResources.h.
// Headless, TrackPopupMenu runs its own modal loop on a popup window that mouse and keyboard
// input drive; a test may instead queue the choice with HeadlessQueueMenuChoice. The menu bar
// takes the keyboard as on Windows: Alt+mnemonic opens a title's menu, Alt alone or F10
// highlights the first title; then Left/Right move along the bar, Down/Enter open, Escape
// steps back, a mnemonic chooses (among several items with it, moves to the next), and Alt
// leaves. The pointer moving onto another title while a menu is open opens that title's.
// Mnemonics are underlined only while Alt is held or once a menu was opened or used from the
// keyboard. The owner hears WM_MENUSELECT as the highlight moves (0xFFFF flags and no menu
// when the menus close) and WM_MENUCHAR for a mnemonic no item has. Alt+Space opens the
// window's system menu (Restore, Move, Size, Minimize, Maximize, Close).
// Threads: [ui]; menus are plain records under the layer's lock.

#include "WinTypes.h"
#include "WinError.h"
#include "MessageApi.h"

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MF_END 0x00000080L

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

#define MIM_MAXHEIGHT 0x00000001
#define MIM_BACKGROUND 0x00000002
#define MIM_HELPID 0x00000004
#define MIM_MENUDATA 0x00000008
#define MIM_STYLE 0x00000010
#define MIM_APPLYTOSUBMENUS 0x80000000L

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L

// WM_MENUCHAR answers (high word; the low word names an item by position).
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

struct MENUITEMINFO
{
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};
typedef MENUITEMINFO* LPMENUITEMINFO;
typedef const MENUITEMINFO* LPCMENUITEMINFO;

struct MENUINFO
{
    DWORD cbSize;
    DWORD fMask;
    DWORD dwStyle;
    UINT cyMax;
    HBRUSH hbrBack;
    DWORD dwContextHelpID;
    ULONG_PTR dwMenuData;
};
typedef MENUINFO* LPMENUINFO;
typedef const MENUINFO* LPCMENUINFO;

struct TPMPARAMS
{
    UINT cbSize;
    RECT rcExclude;
};
typedef TPMPARAMS* LPTPMPARAMS;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);  // with its submenus
BOOL IsMenu(HMENU hMenu);
// A menu from a module's RT_MENU resource (standard or extended template). nullptr with
// ERROR_RESOURCE_NAME_NOT_FOUND or, for a damaged template, ERROR_INVALID_DATA.
HMENU LoadMenu(HINSTANCE hInstance, LPCWSTR lpMenuName);
HMENU LoadMenuIndirect(const void* lpMenuTemplate);
// The same from template bytes of a known size (no read past cb).
HMENU MorvaneLoadMenuTemplate(const void* pTemplate, DWORD cb);

// uIDNewItem is the command id, or the HMENU of a submenu with MF_POPUP.
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL ModifyMenu(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);  // keeps a submenu
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);  // destroys a submenu
BOOL InsertMenuItem(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFO lpmi);
BOOL GetMenuItemInfo(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFO lpmii);
BOOL SetMenuItemInfo(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFO lpmii);
int GetMenuItemCount(HMENU hMenu);  // -1 for an invalid menu
UINT GetMenuItemID(HMENU hMenu, int nPos);  // -1 for a popup or no item
HMENU GetSubMenu(HMENU hMenu, int nPos);
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuString(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// The previous state (MF_CHECKED / MF_UNCHECKED, MF_ENABLED / MF_GRAYED ...), -1 for no item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
// MIM_MAXHEIGHT: a popup of the menu taller than cyMax (0: no limit but its monitor's height)
// takes that height and scrolls by arrow items.
BOOL GetMenuInfo(HMENU, LPMENUINFO);
BOOL SetMenuInfo(HMENU, LPCMENUINFO);

// The menu bar of a top-level window: it takes SM_CYMENU of the non-client area.
HMENU GetMenu(HWND hWnd);
BOOL SetMenu(HWND hWnd, HMENU hMenu);
BOOL DrawMenuBar(HWND hWnd);
// The screen rectangle of an item of hWnd's menu bar (hMenu is that bar), or else of an item of
// hMenu open as a popup on the calling thread, where it shows after the popup's scroll (FALSE
// when neither).
BOOL GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem);
// The window menu of a top-level window with WS_SYSMENU, made on first use and destroyed with
// the window; bRevert drops changes (nullptr is returned then). Items: SC_RESTORE, SC_MOVE,
// SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, a separator, SC_CLOSE; their states follow the window
// each time the menu opens.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);

// [ui] Runs the popup menu until an item is chosen or the menu is dismissed. With
// TPM_RETURNCMD returns the chosen command (0 for none); otherwise posts WM_COMMAND to hWnd
// and returns TRUE when an item was chosen.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);
BOOL EndMenu();
// Tests: the next TrackPopupMenu on this thread returns at once with this command
// (0 dismisses the menu). Choices queue in order.
void HeadlessQueueMenuChoice(UINT uCommand);
// Tests: drops the choices still queued on this thread; how many there were.
size_t HeadlessClearMenuChoices();
