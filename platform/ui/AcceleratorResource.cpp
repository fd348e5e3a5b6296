// Accelerator tables: loading the module's RT_ACCELERATOR resources, tables made in code, and
// the translation of key messages into commands.

#include "UiResources.h"
#include "UiResourceInternal.h"

#include "InputApi.h"
#include "MenuApi.h"
#include "MessageApi.h"
#include "WinMessages.h"
#include "WindowApi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
    struct CUiAccelTable
    {
        std::vector<ACCEL> entries;
        bool bShared = false;  // loaded from a resource: DestroyAcceleratorTable keeps it
    };

    std::mutex& AccelLock()
    {
        static auto* lock = new std::mutex();
        return *lock;
    }
    // Handle -> table; tables loaded from a resource are also found by their data.
    std::map<HACCEL, std::unique_ptr<CUiAccelTable>>& Tables()
    {
        static auto* tables = new std::map<HACCEL, std::unique_ptr<CUiAccelTable>>();
        return *tables;
    }
    std::map<const void*, HACCEL>& Loaded()
    {
        static auto* loaded = new std::map<const void*, HACCEL>();
        return *loaded;
    }

    HACCEL AddTable(std::unique_ptr<CUiAccelTable> table)
    {
        HACCEL h = reinterpret_cast<HACCEL>(table.get());
        Tables()[h] = std::move(table);
        return h;
    }

    const BYTE kValidFlags = FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;

    // The popups from the menu down to the item of a command, each with its position in the
    // menu above it, searched as GetMenuState finds a command (depth first). False when the
    // command is no item of the menu.
    bool PathToCommand(HMENU hMenu, UINT command, std::vector<std::pair<HMENU, int>>& path)
    {
        if (path.size() > 32)
            return false;
        const int count = GetMenuItemCount(hMenu);
        for (int i = 0; i < count; ++i)
        {
            if (HMENU sub = GetSubMenu(hMenu, i))
            {
                path.emplace_back(sub, i);
                if (PathToCommand(sub, command, path))
                    return true;
                path.pop_back();
            }
            else if (GetMenuItemID(hMenu, i) == command && !(GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR))
            {
                return true;
            }
        }
        return false;
    }

    // The command of an item of the window's menu is carried out only while the item is enabled.
    // As when the user opens the menu, the window first hears WM_INITMENU and WM_INITMENUPOPUP
    // for each menu down to the item, so that its handlers can grey it (not while the window is
    // disabled or a window holds the mouse capture). A command that is no item of the menu is
    // always carried out.
    bool MenuItemAllows(HWND hWnd, UINT command)
    {
        HMENU hBar = GetMenu(hWnd);
        std::vector<std::pair<HMENU, int>> path;
        if (!hBar || !IsMenu(hBar) || command == 0 || !PathToCommand(hBar, command, path))
            return true;
        if (IsWindowEnabled(hWnd) && !GetCapture())
        {
            SendMessage(hWnd, WM_INITMENU, reinterpret_cast<WPARAM>(hBar), 0);
            for (const auto& [hPopup, position] : path)
                SendMessage(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(position, FALSE));
        }
        if (!IsWindow(hWnd))
            return false;
        const UINT state = GetMenuState(hBar, command, MF_BYCOMMAND);
        return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
    }
}

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCWSTR lpTableName)
{
    const BYTE* p = nullptr;
    DWORD cb = 0;
    if (!UiResourceBytes(hInstance, lpTableName, RT_ACCELERATOR, &p, &cb))
        return nullptr;
    std::lock_guard<std::mutex> guard(AccelLock());
    auto found = Loaded().find(p);
    if (found != Loaded().end())
        return found->second;
    // 8 bytes an entry: flags, key, command, padding; 0x80 in the flags marks the last.
    auto table = std::make_unique<CUiAccelTable>();
    table->bShared = true;
    bool bEnd = false;
    for (DWORD at = 0; at + 8 <= cb && !bEnd; at += 8)
    {
        WORD flags = UiRead16(p + at);
        bEnd = (flags & 0x80) != 0;
        table->entries.push_back(ACCEL{static_cast<BYTE>(flags & kValidFlags), UiRead16(p + at + 2), UiRead16(p + at + 4)});
    }
    if (!bEnd || table->entries.empty())
    {
        SetLastError(ERROR_INVALID_DATA);  // a table without its last entry is damaged
        return nullptr;
    }
    HACCEL h = AddTable(std::move(table));
    Loaded()[p] = h;
    return h;
}

HACCEL CreateAcceleratorTable(LPACCEL paccel, int cAccel)
{
    if (!paccel || cAccel <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto table = std::make_unique<CUiAccelTable>();
    table->entries.assign(paccel, paccel + cAccel);
    for (ACCEL& entry : table->entries)
        entry.fVirt &= kValidFlags;
    std::lock_guard<std::mutex> guard(AccelLock());
    return AddTable(std::move(table));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel)
{
    std::lock_guard<std::mutex> guard(AccelLock());
    auto found = Tables().find(hAccel);
    if (found == Tables().end())
        return FALSE;
    if (!found->second->bShared)
        Tables().erase(found);
    return TRUE;
}

int CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries)
{
    std::lock_guard<std::mutex> guard(AccelLock());
    auto found = Tables().find(hAccelSrc);
    if (found == Tables().end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::vector<ACCEL>& entries = found->second->entries;
    if (!lpAccelDst)
        return static_cast<int>(entries.size());
    int count = std::min(cAccelEntries, static_cast<int>(entries.size()));
    for (int i = 0; i < count; ++i)
        lpAccelDst[i] = entries[static_cast<size_t>(i)];
    return count < 0 ? 0 : count;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg)
{
    if (!hWnd || !lpMsg)
        return 0;
    const UINT message = lpMsg->message;
    const bool bKey = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool bChar = message == WM_CHAR || message == WM_SYSCHAR;
    if (!bKey && !bChar)
        return 0;
    const WORD key = static_cast<WORD>(lpMsg->wParam);
    const bool bShift = GetKeyState(VK_SHIFT) < 0;
    const bool bControl = GetKeyState(VK_CONTROL) < 0;
    const bool bAlt = message == WM_SYSCHAR || (message == WM_SYSKEYDOWN ? (lpMsg->lParam & (1 << 29)) != 0 || GetKeyState(VK_MENU) < 0
                                                                         : GetKeyState(VK_MENU) < 0);
    WORD command = 0;
    bool bFound = false;
    {
        std::lock_guard<std::mutex> guard(AccelLock());
        auto found = Tables().find(hAccTable);
        if (found == Tables().end())
            return 0;
        for (const ACCEL& entry : found->second->entries)
        {
            if (entry.key != key)
                continue;
            if (bKey && (entry.fVirt & FVIRTKEY))
            {
                if (((entry.fVirt & FSHIFT) != 0) == bShift && ((entry.fVirt & FCONTROL) != 0) == bControl &&
                    ((entry.fVirt & FALT) != 0) == bAlt)
                {
                    command = entry.cmd;
                    bFound = true;
                    break;
                }
            }
            else if (bChar && !(entry.fVirt & FVIRTKEY) && ((entry.fVirt & FALT) != 0) == (message == WM_SYSCHAR))
            {
                command = entry.cmd;
                bFound = true;
                break;
            }
        }
    }
    if (!bFound)
        return 0;
    // A greyed item's key is still translated: it is used up and carries out nothing.
    if (MenuItemAllows(hWnd, command))
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}
