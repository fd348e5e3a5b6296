// Menus: records, templates, the menu bar, popup menus; their modal loops with the pointer and
// the keyboard.

#include "CUiMessageMap.h"
#include "UiInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace
{
struct CUiMenuItem
{
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    std::u16string text;
    ULONG_PTR data = 0;
    HBITMAP bitmap = nullptr;
};

struct CUiMenu
{
    bool popup = true;
    std::vector<CUiMenuItem> items;
    MENUINFO info{sizeof(MENUINFO), 0, 0, 0, nullptr, 0, 0};
};

std::unordered_map<uintptr_t, std::unique_ptr<CUiMenu>>& Menus()
{
    static auto* table = new std::unordered_map<uintptr_t, std::unique_ptr<CUiMenu>>();
    return *table;
}
uintptr_t g_nextMenu = 0x70000;

thread_local std::deque<UINT> t_menuChoices;
thread_local bool t_endMenu = false;

CUiMenu* FindMenu(HMENU h)
{
    auto it = Menus().find(reinterpret_cast<uintptr_t>(h));
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup)
{
    CUiLockGuard lock(UiLock());
    auto menu = std::make_unique<CUiMenu>();
    menu->popup = popup;
    uintptr_t h = g_nextMenu;
    g_nextMenu += 4;
    Menus()[h] = std::move(menu);
    return reinterpret_cast<HMENU>(h);
}

// An item by position, or by command anywhere in the menu and its submenus.
bool Locate(HMENU hMenu, UINT item, bool byPosition, CUiMenu** pMenu, size_t* pIndex, int depth = 0)
{
    CUiMenu* m = FindMenu(hMenu);
    if (!m || depth > 32)
        return false;
    if (byPosition)
    {
        if (item >= m->items.size())
            return false;
        *pMenu = m;
        *pIndex = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        const CUiMenuItem& it = m->items[i];
        if (it.sub)
        {
            if (Locate(it.sub, item, false, pMenu, pIndex, depth + 1))
                return true;
            if (it.id == item && item != 0 && static_cast<UINT_PTR>(item) == reinterpret_cast<UINT_PTR>(it.sub))
            {
                *pMenu = m;
                *pIndex = i;
                return true;
            }
        }
        else if (it.id == item && !(it.type & MFT_SEPARATOR))
        {
            *pMenu = m;
            *pIndex = i;
            return true;
        }
    }
    return false;
}

// The item Locate finds, or nullptr. Valid while the lock is held and the menu unchanged.
CUiMenuItem* LocateItem(HMENU hMenu, UINT item, bool byPosition)
{
    CUiMenu* owner;
    size_t index;
    if (!Locate(hMenu, item, byPosition, &owner, &index))
        return nullptr;
    return &owner->items[index];
}

CUiMenuItem ItemFromFlags(UINT flags, UINT_PTR idOrMenu, LPCWSTR text)
{
    CUiMenuItem item;
    item.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP)
    {
        item.sub = reinterpret_cast<HMENU>(idOrMenu);
        item.id = static_cast<UINT>(idOrMenu);
    }
    else
        item.id = static_cast<UINT>(idOrMenu);
    if (flags & MF_OWNERDRAW)
        item.data = reinterpret_cast<ULONG_PTR>(text);
    else if (flags & MF_BITMAP)
        item.bitmap = reinterpret_cast<HBITMAP>(const_cast<WCHAR*>(text));
    else if (!(flags & MF_SEPARATOR) && text)
        item.text = text;
    return item;
}

void DestroyMenuTree(HMENU h, int depth)
{
    CUiMenu* m = FindMenu(h);
    if (!m || depth > 32)
        return;
    for (const CUiMenuItem& it : m->items)
        if (it.sub)
            DestroyMenuTree(it.sub, depth + 1);
    Menus().erase(reinterpret_cast<uintptr_t>(h));
}

// Template parsing with bounds checks.
struct CReader
{
    const BYTE* p;
    const BYTE* end;
    bool ok = true;
    WORD Word()
    {
        if (end - p < 2)
        {
            ok = false;
            return 0;
        }
        WORD v;
        std::memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    DWORD Dword()
    {
        WORD lo = Word();
        WORD hi = Word();
        return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
    }
    std::u16string Text()
    {
        std::u16string s;
        for (;;)
        {
            WORD c = Word();
            if (!ok || c == 0)
                return s;
            s += static_cast<char16_t>(c);
        }
    }
    void AlignDword(const BYTE* base)
    {
        while (ok && ((p - base) & 3))
        {
            if (p >= end)
            {
                ok = false;
                return;
            }
            ++p;
        }
    }
};

bool ParseStandard(CReader& r, HMENU menu, int depth)
{
    if (depth > 16)
        return false;
    for (;;)
    {
        WORD flags = r.Word();
        if (!r.ok)
            return false;
        bool last = (flags & MF_END) != 0;
        flags &= ~MF_END;
        if (flags & MF_POPUP)
        {
            std::u16string text = r.Text();
            HMENU sub = CreatePopupMenu();
            if (!r.ok || !ParseStandard(r, sub, depth + 1))
            {
                DestroyMenu(sub);
                return false;
            }
            AppendMenu(menu, flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        }
        else
        {
            WORD id = r.Word();
            std::u16string text = r.Text();
            if (!r.ok)
                return false;
            if (flags == 0 && id == 0 && text.empty())
                AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
            else
                AppendMenu(menu, flags, id, text.c_str());
        }
        if (last)
            return true;
    }
}

bool ParseExtended(CReader& r, const BYTE* base, HMENU menu, int depth)
{
    if (depth > 16)
        return false;
    for (;;)
    {
        DWORD type = r.Dword();
        DWORD state = r.Dword();
        DWORD id = r.Dword();
        WORD resInfo = r.Word();
        std::u16string text = r.Text();
        r.AlignDword(base);
        if (!r.ok)
            return false;
        MENUITEMINFO mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mii.fType = type;
        mii.fState = state;
        mii.wID = id;
        mii.dwTypeData = text.empty() ? nullptr : text.data();
        if (resInfo & 0x01)
        {
            r.Dword();  // help id
            HMENU sub = CreatePopupMenu();
            if (!r.ok || !ParseExtended(r, base, sub, depth + 1))
            {
                DestroyMenu(sub);
                return false;
            }
            mii.fMask |= MIIM_SUBMENU;
            mii.hSubMenu = sub;
        }
        InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &mii);
        if (resInfo & MF_END)
            return true;
    }
}
}  // namespace

HMENU CreateMenu()
{
    return NewMenu(false);
}

HMENU CreatePopupMenu()
{
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU hMenu)
{
    CUiLockGuard lock(UiLock());
    if (!FindMenu(hMenu))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DestroyMenuTree(hMenu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu)
{
    CUiLockGuard lock(UiLock());
    return FindMenu(hMenu) != nullptr;
}

HMENU MorvaneLoadMenuTemplate(const void* pTemplate, DWORD cb)
{
    if (!pTemplate || cb < 4)
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const BYTE* base = static_cast<const BYTE*>(pTemplate);
    CReader r{base, base + cb};
    WORD version = r.Word();
    WORD offset = r.Word();
    HMENU menu = CreateMenu();
    bool ok = false;
    if (version == 0 && offset <= cb - 4)
    {
        r.p = base + 4 + offset;
        ok = r.p < r.end ? ParseStandard(r, menu, 0) : true;
    }
    else if (version == 1 && offset <= cb - 4)
    {
        r.p = base + 4 + offset;
        ok = ParseExtended(r, base, menu, 0);
    }
    if (!ok)
    {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

HMENU LoadMenuIndirect(const void* lpMenuTemplate)
{
    // Without a size: trust the template as Windows does, up to a generous bound.
    return MorvaneLoadMenuTemplate(lpMenuTemplate, 1u << 20);
}

HMENU LoadMenu(HINSTANCE hInstance, LPCWSTR lpMenuName)
{
    HRSRC res = FindResource(hInstance, lpMenuName, RT_MENU);
    if (!res)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HGLOBAL data = LoadResource(hInstance, res);
    return MorvaneLoadMenuTemplate(LockResource(data), SizeofResource(hInstance, res));
}

BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    if (!m || ((uFlags & MF_POPUP) && !FindMenu(reinterpret_cast<HMENU>(uIDNewItem))))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CUiMenuItem item = ItemFromFlags(uFlags, uIDNewItem, lpNewItem);
    if (uFlags & MF_BYPOSITION)
    {
        size_t pos = uPosition >= m->items.size() ? m->items.size() : uPosition;
        m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(pos), item);
        return TRUE;
    }
    CUiMenu* owner;
    size_t index;
    if (uPosition == static_cast<UINT>(-1) || !Locate(hMenu, uPosition, false, &owner, &index))
    {
        m->items.push_back(item);
        return TRUE;
    }
    owner->items.insert(owner->items.begin() + static_cast<ptrdiff_t>(index), item);
    return TRUE;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    return InsertMenu(hMenu, static_cast<UINT>(-1), (uFlags & ~MF_BYPOSITION) | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL ModifyMenu(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    CUiLockGuard lock(UiLock());
    CUiMenuItem* pItem = LocateItem(hMnu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    if (!pItem)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CUiMenuItem& it = *pItem;
    HMENU oldSub = it.sub;
    it = ItemFromFlags(uFlags, uIDNewItem, lpNewItem);
    if (oldSub && oldSub != it.sub)
        DestroyMenuTree(oldSub, 0);
    return TRUE;
}

static BOOL Remove(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* owner;
    size_t index;
    if (!Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &owner, &index))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HMENU sub = owner->items[index].sub;
    owner->items.erase(owner->items.begin() + static_cast<ptrdiff_t>(index));
    if (destroy && sub)
        DestroyMenuTree(sub, 0);
    return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    return Remove(hMenu, uPosition, uFlags, false);
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    return Remove(hMenu, uPosition, uFlags, true);
}

static void ApplyInfo(CUiMenuItem& it, LPCMENUITEMINFO mii)
{
    if (mii->fMask & (MIIM_FTYPE | MIIM_TYPE))
        it.type = mii->fType;
    if (mii->fMask & MIIM_STATE)
        it.state = mii->fState;
    if (mii->fMask & MIIM_ID)
        it.id = mii->wID;
    if (mii->fMask & MIIM_SUBMENU)
        it.sub = mii->hSubMenu;
    if (mii->fMask & MIIM_DATA)
        it.data = mii->dwItemData;
    if (mii->fMask & MIIM_BITMAP)
        it.bitmap = mii->hbmpItem;
    if ((mii->fMask & MIIM_STRING) || ((mii->fMask & MIIM_TYPE) && !(mii->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))))
        it.text = mii->dwTypeData ? std::u16string(mii->dwTypeData) : std::u16string();
}

BOOL InsertMenuItem(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFO lpmi)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hmenu);
    if (!m || !lpmi || lpmi->cbSize < sizeof(MENUITEMINFO) - sizeof(HBITMAP))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CUiMenuItem it;
    ApplyInfo(it, lpmi);
    CUiMenu* owner = m;
    size_t index = m->items.size();
    if (fByPosition)
        index = std::min<size_t>(item, m->items.size());
    else if (!Locate(hmenu, item, false, &owner, &index))
    {
        owner = m;
        index = m->items.size();
    }
    owner->items.insert(owner->items.begin() + static_cast<ptrdiff_t>(index), it);
    return TRUE;
}

BOOL GetMenuItemInfo(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFO lpmii)
{
    CUiLockGuard lock(UiLock());
    const CUiMenuItem* pItem = lpmii ? LocateItem(hmenu, item, fByPosition != FALSE) : nullptr;
    if (!pItem)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CUiMenuItem& it = *pItem;
    if (lpmii->fMask & (MIIM_FTYPE | MIIM_TYPE))
        lpmii->fType = it.type;
    if (lpmii->fMask & MIIM_STATE)
        lpmii->fState = it.state;
    if (lpmii->fMask & MIIM_ID)
        lpmii->wID = it.id;
    if (lpmii->fMask & MIIM_SUBMENU)
        lpmii->hSubMenu = it.sub;
    if (lpmii->fMask & MIIM_DATA)
        lpmii->dwItemData = it.data;
    if (lpmii->fMask & MIIM_BITMAP)
        lpmii->hbmpItem = it.bitmap;
    if (lpmii->fMask & (MIIM_STRING | MIIM_TYPE))
    {
        if (lpmii->dwTypeData && lpmii->cch > 0)
        {
            UINT n = std::min<UINT>(static_cast<UINT>(it.text.size()), lpmii->cch - 1);
            std::memcpy(lpmii->dwTypeData, it.text.data(), n * sizeof(WCHAR));
            lpmii->dwTypeData[n] = 0;
        }
        lpmii->cch = static_cast<UINT>(it.text.size());
    }
    return TRUE;
}

BOOL SetMenuItemInfo(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFO lpmii)
{
    CUiLockGuard lock(UiLock());
    CUiMenuItem* pItem = lpmii ? LocateItem(hmenu, item, fByPositon != FALSE) : nullptr;
    if (!pItem)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ApplyInfo(*pItem, lpmii);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size() || m->items[static_cast<size_t>(nPos)].sub)
        return static_cast<UINT>(-1);
    return m->items[static_cast<size_t>(nPos)].id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(nPos)].sub;
}

// An item's own flags (MF_POPUP for a submenu), -1 for no item. GetMenuState puts a submenu's
// item count in the high byte, over MF_SEPARATOR and MF_OWNERDRAW: the menus' own code asks
// this instead.
static UINT ItemFlags(HMENU hMenu, UINT uId, UINT uFlags)
{
    CUiLockGuard lock(UiLock());
    const CUiMenuItem* pItem = LocateItem(hMenu, uId, (uFlags & MF_BYPOSITION) != 0);
    if (!pItem)
        return static_cast<UINT>(-1);
    return pItem->type | pItem->state | (pItem->sub ? MF_POPUP : 0);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    CUiLockGuard lock(UiLock());
    const CUiMenuItem* pItem = LocateItem(hMenu, uId, (uFlags & MF_BYPOSITION) != 0);
    if (!pItem)
        return static_cast<UINT>(-1);
    const CUiMenuItem& it = *pItem;
    UINT flags = it.type | it.state;
    if (it.sub)
    {
        CUiMenu* sub = FindMenu(it.sub);
        flags = (flags & 0xFF) | MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
    }
    return flags;
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    CUiLockGuard lock(UiLock());
    const CUiMenuItem* pItem = LocateItem(hMenu, uIDItem, (flags & MF_BYPOSITION) != 0);
    if (!pItem)
    {
        if (lpString && cchMax > 0)
            lpString[0] = 0;
        return 0;
    }
    const std::u16string& text = pItem->text;
    if (!lpString || cchMax <= 0)
        return static_cast<int>(text.size());
    int n = std::min(static_cast<int>(text.size()), cchMax - 1);
    std::memcpy(lpString, text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
    lpString[n] = 0;
    return n;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    CUiLockGuard lock(UiLock());
    CUiMenuItem* pItem = LocateItem(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0);
    if (!pItem)
        return static_cast<DWORD>(-1);
    CUiMenuItem& it = *pItem;
    DWORD old = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    CUiLockGuard lock(UiLock());
    CUiMenuItem* pItem = LocateItem(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0);
    if (!pItem)
        return -1;
    CUiMenuItem& it = *pItem;
    BOOL old = static_cast<BOOL>(it.state & (MF_GRAYED | MF_DISABLED));
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hmenu);
    if (!m)
        return FALSE;
    bool found = false;
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        CUiMenuItem& it = m->items[i];
        UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.id;
        if (key < first || key > last || it.sub)
            continue;
        if (key == check)
        {
            it.state |= MF_CHECKED;
            it.type |= MFT_RADIOCHECK;
            found = true;
        }
        else
            it.state &= ~MF_CHECKED;
    }
    return found;
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    if (!m)
        return FALSE;
    for (auto& it : m->items)
        it.state &= ~MF_DEFAULT;
    if (uItem == static_cast<UINT>(-1))
        return TRUE;
    CUiMenuItem* pItem = LocateItem(hMenu, uItem, fByPos != 0);
    if (!pItem)
        return FALSE;
    pItem->state |= MF_DEFAULT;
    return TRUE;
}

BOOL GetMenuInfo(HMENU hMenu, LPMENUINFO lpmi)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    if (!m || !lpmi)
        return FALSE;
    DWORD mask = lpmi->fMask;
    if (mask & MIM_MAXHEIGHT)
        lpmi->cyMax = m->info.cyMax;
    if (mask & MIM_BACKGROUND)
        lpmi->hbrBack = m->info.hbrBack;
    if (mask & MIM_HELPID)
        lpmi->dwContextHelpID = m->info.dwContextHelpID;
    if (mask & MIM_MENUDATA)
        lpmi->dwMenuData = m->info.dwMenuData;
    if (mask & MIM_STYLE)
        lpmi->dwStyle = m->info.dwStyle;
    return TRUE;
}

BOOL SetMenuInfo(HMENU hMenu, LPCMENUINFO lpmi)
{
    CUiLockGuard lock(UiLock());
    CUiMenu* m = FindMenu(hMenu);
    if (!m || !lpmi)
        return FALSE;
    DWORD mask = lpmi->fMask;
    if (mask & MIM_MAXHEIGHT)
        m->info.cyMax = lpmi->cyMax;
    if (mask & MIM_BACKGROUND)
        m->info.hbrBack = lpmi->hbrBack;
    if (mask & MIM_HELPID)
        m->info.dwContextHelpID = lpmi->dwContextHelpID;
    if (mask & MIM_MENUDATA)
        m->info.dwMenuData = lpmi->dwMenuData;
    if (mask & MIM_STYLE)
        m->info.dwStyle = lpmi->dwStyle;
    if (mask & MIM_APPLYTOSUBMENUS)
        for (auto& it : m->items)
            if (it.sub)
            {
                MENUINFO sub = *lpmi;
                SetMenuInfo(it.sub, &sub);
            }
    return TRUE;
}

HMENU GetMenu(HWND hWnd)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || (w->style & WS_CHILD))
        return nullptr;
    return reinterpret_cast<HMENU>(w->id);
}

BOOL SetMenu(HWND hWnd, HMENU hMenu)
{
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w || (w->style & WS_CHILD) || (hMenu && !FindMenu(hMenu)))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        w->id = reinterpret_cast<LONG_PTR>(hMenu);
    }
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL DrawMenuBar(HWND hWnd)
{
    return RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    if (!w || (w->style & WS_CHILD) || !(w->style & WS_SYSMENU))
        return nullptr;
    if (bRevert)
    {
        if (w->sysMenu)
            DestroyMenuTree(w->sysMenu, 0);
        w->sysMenu = nullptr;
        return nullptr;
    }
    if (w->sysMenu && FindMenu(w->sysMenu))
        return w->sysMenu;
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, u"&Move");
    AppendMenu(menu, MF_STRING, SC_SIZE, u"&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
    SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
    w->sysMenu = menu;
    return menu;
}

bool UiHasMenuBar(CUiWindow* w)
{
    return w && !(w->style & WS_CHILD) && w->id && FindMenu(reinterpret_cast<HMENU>(w->id));
}

// The bar items' rectangles in window coordinates, laid out as UiPaintMenuBar draws them.
static std::vector<RECT> MenuBarLayout(HWND hwnd)
{
    std::vector<RECT> rects;
    std::vector<std::u16string> titles;
    DWORD style = 0, exStyle = 0;
    RECT win{};
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        CUiMenu* m = w ? FindMenu(reinterpret_cast<HMENU>(w->id)) : nullptr;
        if (!m || (w->style & WS_CHILD))
            return rects;
        for (const auto& it : m->items)
            titles.push_back(it.text);
        style = w->style;
        exStyle = w->exStyle;
        win = RECT{0, 0, w->rcWindow.right - w->rcWindow.left, w->rcWindow.bottom - w->rcWindow.top};
    }
    RECT b;
    UiComputeNcCalc(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false, &b);
    int top = b.top, bottom = b.top + GetSystemMetrics(SM_CYMENU);
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    int x = b.left + 6;
    for (const auto& t : titles)
    {
        RECT calc{0, 0, 0, 0};
        DrawText(hdc, t.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
        rects.push_back(RECT{x, top, std::min<LONG>(x + calc.right + 12, win.right), bottom});
        x = rects.back().right;
    }
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    return rects;
}

// The popup menus and the menu bar's modal loops.
namespace
{
// Where a menu bar stands while it is tracked: the title highlighted and whether its menu is
// open. The bar is painted with that title highlighted.
struct CBarState
{
    HWND frame = nullptr;
    int hot = -1;
    bool open = false;
    bool cues = false;  // mnemonics underlined: the bar was entered or used from the keyboard
};

thread_local CBarState* t_bar = nullptr;

// How a popup's loop ended when it chose no command.
enum class EPopupEnd
{
    Dismissed,  // every menu closes: a click elsewhere, Alt, F10, EndMenu, the capture lost
    Escaped,    // this popup only: Escape, or Left in a submenu
    Left,       // a menu of the bar: the menu of the title to the left
    Right,      // ... to the right
    Title,      // the pointer went onto another title of the bar
};

struct CPopupOutcome
{
    UINT chosen = 0;
    EPopupEnd end = EPopupEnd::Dismissed;
    int title = -1;  // with EPopupEnd::Title
};

// The bar a popup (and the submenus it opens) belongs to.
struct CBarContext
{
    HWND frame = nullptr;
    int title = -1;  // the title whose menu is open
};

// The character an item's text marks with '&' ("&&" is an ampersand), upper-cased; 0 for none.
WCHAR MnemonicOf(const std::u16string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&')
        {
            ++i;
            continue;
        }
        if (text[i + 1] == u'\t')
            return 0;
        WCHAR c = text[i + 1];
        return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c;
    }
    return 0;
}

WCHAR UpperKey(WCHAR c)
{
    return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c;
}

std::u16string ItemText(HMENU menu, int index)
{
    WCHAR text[256];
    GetMenuString(menu, static_cast<UINT>(index), text, 256, MF_BYPOSITION);
    return std::u16string(text);
}

bool Enabled(HMENU menu, int index)
{
    UINT state = ItemFlags(menu, static_cast<UINT>(index), MF_BYPOSITION);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

// The title of the bar with that mnemonic (enabled titles only), -1 for none.
int TitleOfMnemonic(HMENU bar, WCHAR key)
{
    key = UpperKey(key);
    int count = GetMenuItemCount(bar);
    for (int i = 0; key && i < count; ++i)
        if (Enabled(bar, i) && MnemonicOf(ItemText(bar, i)) == key)
            return i;
    return -1;
}

// The next enabled title in direction step (+1 or -1), round the bar; from itself when none.
int NextTitle(HMENU bar, int from, int step)
{
    int count = GetMenuItemCount(bar);
    for (int n = 1; n < count; ++n)
    {
        int i = ((from + step * n) % count + count) % count;
        if (Enabled(bar, i))
            return i;
    }
    return from;
}

// The title under a screen point, -1 for none.
int BarTitleAt(HWND frame, POINT screen)
{
    RECT wr;
    if (!GetWindowRect(frame, &wr))
        return -1;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    std::vector<RECT> rects = MenuBarLayout(frame);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p))
            return static_cast<int>(i);
    return -1;
}

void RunMenuBar(HWND hwnd, int title, bool open, bool keyboard);
// The item of a popup menu open on this thread, on the screen.
bool PopupItemRect(HMENU hMenu, UINT uItem, RECT* pRect);
}  // namespace

BOOL GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem)
{
    if (lprcItem && hMenu && (!hWnd || GetMenu(hWnd) != hMenu))
        return PopupItemRect(hMenu, uItem, lprcItem) ? TRUE : FALSE;
    RECT wr;
    if (!lprcItem || !hMenu || GetMenu(hWnd) != hMenu || !GetWindowRect(hWnd, &wr))
        return FALSE;
    std::vector<RECT> rects = MenuBarLayout(hWnd);
    if (uItem >= rects.size())
        return FALSE;
    *lprcItem = rects[uItem];
    OffsetRect(lprcItem, wr.left, wr.top);
    return TRUE;
}

void UiTrackMenuBar(HWND hwnd, POINT screen)
{
    int title = BarTitleAt(hwnd, screen);
    HMENU bar = GetMenu(hwnd);
    if (title < 0 || !bar || !Enabled(bar, title))
        return;
    RunMenuBar(hwnd, title, true, false);
}

void UiKeyboardMenuBar(HWND hwnd, WCHAR key)
{
    HMENU bar = GetMenu(hwnd);
    int count = bar ? GetMenuItemCount(bar) : 0;
    if (count <= 0 || t_bar)
        return;
    if (key == 0)
    {
        // Alt or F10 alone: the first title is highlighted, its menu not yet open.
        int first = Enabled(bar, 0) ? 0 : NextTitle(bar, 0, 1);
        RunMenuBar(hwnd, first, false, true);
        return;
    }
    int title = TitleOfMnemonic(bar, key);
    if (title < 0)
    {
        // No title has the mnemonic: the window may name one; else the key is refused.
        LRESULT answer = SendMessage(hwnd, WM_MENUCHAR, MAKEWPARAM(key, 0), reinterpret_cast<LPARAM>(bar));
        const int named = static_cast<int>(LOWORD(answer));
        if ((HIWORD(answer) == MNC_EXECUTE || HIWORD(answer) == MNC_SELECT) && named < count && Enabled(bar, named))
            RunMenuBar(hwnd, named, HIWORD(answer) == MNC_EXECUTE, true);
        else if (HIWORD(answer) == MNC_IGNORE)
            MessageBeep(0);
        return;
    }
    RunMenuBar(hwnd, title, true, true);
}

void UiRedrawMenuBarCues(HWND hwnd)
{
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root && GetMenu(root) && !t_bar)
        DrawMenuBar(root);
}

void UiPaintMenuBar(HWND hwnd, HDC hdc, const RECT& bar)
{
    std::vector<std::u16string> titles;
    std::vector<bool> grayed;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        CUiMenu* m = w ? FindMenu(reinterpret_cast<HMENU>(w->id)) : nullptr;
        if (!m)
            return;
        for (const auto& it : m->items)
        {
            titles.push_back(it.text);
            grayed.push_back((it.state & MF_GRAYED) != 0);
        }
    }
    const bool tracked = t_bar && t_bar->frame == hwnd;
    const int hot = tracked ? t_bar->hot : -1;
    // The mnemonics' underlines: while Alt is held, or while the bar is used from the keyboard.
    const UINT prefix = (tracked && t_bar->cues) || GetKeyState(VK_MENU) < 0 ? 0 : DT_HIDEPREFIX;
    FillRect(hdc, &bar, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    int x = bar.left + 6;
    for (size_t i = 0; i < titles.size(); ++i)
    {
        RECT calc{0, 0, 0, 0};
        DrawText(hdc, titles[i].c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
        RECT r{x, bar.top, x + calc.right + 12, bar.bottom};
        const bool lit = static_cast<int>(i) == hot;
        if (lit)
            FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(grayed[i] ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawText(hdc, titles[i].c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | prefix);
        x = r.right;
    }
    SelectObject(hdc, old);
}

namespace
{
struct CPopupState
{
    HMENU menu = nullptr;
    int hot = -1;
    bool cues = false;  // mnemonics underlined: opened or used from the keyboard
    int itemHeight = 19;
    int separatorHeight = 9;
    // Each item where it shows (client coordinates, after the scroll) and where it lies in the
    // whole menu (its columns side by side, y from 0 at the top of the items).
    std::vector<RECT> itemRects;
    std::vector<RECT> layoutRects;
    std::vector<int> barBreaks;  // x of the line drawn before a column MF_MENUBARBREAK starts
    RECT opener{};  // a submenu's: the item that opened it, on the screen
    CPopupState* outer = nullptr;  // the popup that opened this one, or null
    // Scrolling, when the items are taller than the popup may be: arrow items at the top and
    // the bottom, the items shown between them (client y viewTop..viewBottom) from scrollY.
    bool scrolls = false;
    int scrollY = 0;
    int maxScrollY = 0;
    int viewTop = 3;
    int viewBottom = 3;
    int width = 0;
    int height = 0;
    int scrollPart = 0;  // the arrow the pointer rests on: -1 up, 1 down, 0 none
    // While its loop runs (RunPopup):
    HWND window = nullptr;             // the popup's window
    HWND owner = nullptr;              // hears WM_MENUSELECT, WM_MENUCHAR and the choice
    const CBarContext* bar = nullptr;  // the bar the popup belongs to, or null
    UINT flags = 0;                    // TPM_*
    UINT menuFlags = 0;                // MF_SYSMENU for the system menu
    bool submenu = false;
    bool notify = true;                // WM_MENUSELECT is sent (no TPM_NONOTIFY)
    int count = 0;                     // the menu's items as it opened
    CPopupOutcome outcome;             // how the loop ended
    bool done = false;                 // the loop ends
};

constexpr int kPopupFrame = 3;
constexpr int kScrollArrowHeight = 12;
constexpr int kBarBreakGap = 4;
constexpr UINT_PTR kScrollTimer = 0x5C01;
constexpr UINT kScrollPeriodMs = 100;

// Lays the items out: a new column at each MF_MENUBREAK or MF_MENUBARBREAK item (the latter
// with a line before it), each column as wide as its widest item; a popup taller than maxHeight
// keeps that height and scrolls.
void LayoutPopup(CPopupState& s, HDC dc, int maxHeight)
{
    const int count = GetMenuItemCount(s.menu);
    s.layoutRects.assign(static_cast<size_t>(std::max(count, 0)), RECT{});
    s.barBreaks.clear();
    int x = kPopupFrame, y = 0, contentHeight = 0, columnWidth = 80 - 2 * kPopupFrame;
    size_t columnStart = 0;
    auto endColumn = [&](size_t end) {
        for (size_t k = columnStart; k < end; ++k)
        {
            s.layoutRects[k].left = x;
            s.layoutRects[k].right = x + columnWidth;
        }
        x += columnWidth;
    };
    for (int i = 0; i < count; ++i)
    {
        const UINT st = ItemFlags(s.menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (i > 0 && (st & (MF_MENUBREAK | MF_MENUBARBREAK)))
        {
            endColumn(static_cast<size_t>(i));
            if (st & MF_MENUBARBREAK)
            {
                s.barBreaks.push_back(x + kBarBreakGap / 2);
                x += kBarBreakGap;
            }
            columnStart = static_cast<size_t>(i);
            columnWidth = 0;
            y = 0;
        }
        const int h = (st & MF_SEPARATOR) ? s.separatorHeight : s.itemHeight;
        s.layoutRects[static_cast<size_t>(i)] = RECT{0, y, 0, y + h};
        y += h;
        contentHeight = std::max(contentHeight, y);
        std::u16string text = ItemText(s.menu, i);
        SIZE sz{0, 0};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        columnWidth = std::max<int>(columnWidth, sz.cx + 48 - 2 * kPopupFrame);
    }
    endColumn(s.layoutRects.size());
    s.width = x + kPopupFrame;
    // Scrolling needs room for both arrows and one item between them.
    const int natural = contentHeight + 2 * kPopupFrame;
    s.scrolls = natural > maxHeight && maxHeight >= 2 * kPopupFrame + 2 * kScrollArrowHeight + s.itemHeight;
    if (s.scrolls)
    {
        s.height = maxHeight;
        s.viewTop = kPopupFrame + kScrollArrowHeight;
        s.viewBottom = maxHeight - kPopupFrame - kScrollArrowHeight;
    }
    else
    {
        s.height = natural;
        s.viewTop = kPopupFrame;
        s.viewBottom = kPopupFrame + contentHeight;
    }
    s.maxScrollY = std::max(0, contentHeight - (s.viewBottom - s.viewTop));
    s.scrollY = std::clamp(s.scrollY, 0, s.maxScrollY);
}

// The items where they show after the scroll.
void PlaceItems(CPopupState& s)
{
    s.itemRects = s.layoutRects;
    for (RECT& r : s.itemRects)
        OffsetRect(&r, 0, s.viewTop - s.scrollY);
}

bool Navigable(HMENU menu, int index);

// The item the highlight goes to in the column beside the highlighted item's (step -1 left, 1
// right): the one nearest its height that it may rest on; -1 when there is no such column or
// nothing is highlighted.
int ItemInNextColumn(const CPopupState& s, int step)
{
    if (s.hot < 0 || static_cast<size_t>(s.hot) >= s.layoutRects.size())
        return -1;
    const RECT& from = s.layoutRects[static_cast<size_t>(s.hot)];
    // The column beside: the nearest left edge that way.
    int column = -1;
    for (const RECT& r : s.layoutRects)
        if (step > 0 ? r.left > from.left && (column < 0 || r.left < column)
                     : r.left < from.left && (column < 0 || r.left > column))
            column = r.left;
    if (column < 0)
        return -1;
    int best = -1, bestDistance = 0;
    for (size_t i = 0; i < s.layoutRects.size(); ++i)
    {
        const RECT& r = s.layoutRects[i];
        if (r.left != column || !Navigable(s.menu, static_cast<int>(i)))
            continue;
        const int distance = std::abs(r.top - from.top);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// The arrow items of a scrolling popup (client coordinates).
RECT ScrollArrowRect(const CPopupState& s, int part)
{
    return part < 0 ? RECT{kPopupFrame, kPopupFrame, s.width - kPopupFrame, s.viewTop}
                    : RECT{kPopupFrame, s.viewBottom, s.width - kPopupFrame, s.height - kPopupFrame};
}

// The arrow at a client point of a scrolling popup: -1 up, 1 down, 0 none.
int ScrollPartAt(const CPopupState& s, POINT client)
{
    if (!s.scrolls)
        return 0;
    for (int part : {-1, 1})
    {
        RECT r = ScrollArrowRect(s, part);
        if (PtInRect(&r, client))
            return part;
    }
    return 0;
}

thread_local CPopupState* t_popup = nullptr;
// The item (on the screen) of the submenu being opened.
thread_local RECT t_opener{};
// Set as a submenu closes because the pointer moved on to another item of a menu below.
thread_local bool t_pointerLeft = false;

bool PopupItemRect(HMENU hMenu, UINT uItem, RECT* pRect)
{
    // A popup menu open on this thread: where its item shows now (a scrolled-out item lies
    // outside the popup's band of items).
    for (CPopupState* s = t_popup; s; s = s->outer)
    {
        if (s->menu != hMenu)
            continue;
        HWND popup = nullptr;
        for (HWND h = FindWindow(u"#32768", nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
            if (reinterpret_cast<CPopupState*>(GetWindowLongPtr(h, GWLP_USERDATA)) == s)
                popup = h;
        if (!popup || uItem >= s->itemRects.size())
            return false;
        *pRect = s->itemRects[uItem];
        MapWindowPoints(popup, nullptr, reinterpret_cast<POINT*>(pRect), 2);
        return true;
    }
    return false;
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Each popup paints its own menu: a menu stays open below its submenu.
    CPopupState* own = reinterpret_cast<CPopupState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (msg == WM_PAINT && (own || t_popup))
    {
        CPopupState* const t_popup = own ? own : ::t_popup;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_MENU));
        RECT edge = rc;
        DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
        HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(hdc, TRANSPARENT);
        if (t_popup->scrolls)
        {
            // The arrow items: dark while there is more that way, else grey.
            for (int part : {-1, 1})
            {
                const RECT r = ScrollArrowRect(*t_popup, part);
                const bool more = part < 0 ? t_popup->scrollY > 0 : t_popup->scrollY < t_popup->maxScrollY;
                HBRUSH brush = CreateSolidBrush(GetSysColor(more ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
                HGDIOBJ oldBrush = SelectObject(hdc, brush);
                HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
                const int mid = (r.left + r.right) / 2, top = r.top + 3, bottom = r.bottom - 3;
                POINT up[3] = {{mid, top}, {mid + 6, bottom + 1}, {mid - 5, bottom + 1}};
                POINT down[3] = {{mid - 5, top}, {mid + 6, top}, {mid, bottom + 1}};
                Polygon(hdc, part < 0 ? up : down, 3);
                SelectObject(hdc, oldPen);
                SelectObject(hdc, oldBrush);
                DeleteObject(brush);
            }
        }
        // A scrolling popup's items are cut at its arrows (a clip region only then: every
        // drawing call pays for one).
        const int savedDC = SaveDC(hdc);
        if (t_popup->scrolls)
            IntersectClipRect(hdc, kPopupFrame, t_popup->viewTop, t_popup->width - kPopupFrame, t_popup->viewBottom);
        for (int x : t_popup->barBreaks)
        {
            RECT line{x - 1, t_popup->viewTop, x + 1, t_popup->viewBottom};
            DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
        }
        int count = GetMenuItemCount(t_popup->menu);
        for (int i = 0; i < count && static_cast<size_t>(i) < t_popup->itemRects.size(); ++i)
        {
            RECT r = t_popup->itemRects[static_cast<size_t>(i)];
            if (r.bottom <= t_popup->viewTop || r.top >= t_popup->viewBottom)
                continue;
            UINT state = ItemFlags(t_popup->menu, static_cast<UINT>(i), MF_BYPOSITION);
            if (state & MF_SEPARATOR)
            {
                RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
                DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
                continue;
            }
            bool hot = i == t_popup->hot;
            if (hot)
                FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            std::u16string label = ItemText(t_popup->menu, i), accel;
            size_t tab = label.find(u'\t');
            if (tab != std::u16string::npos)
            {
                accel = label.substr(tab + 1);
                label = label.substr(0, tab);
            }
            SetTextColor(hdc, GetSysColor((state & MF_GRAYED) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
            RECT tr{r.left + 18, r.top, r.right - 8, r.bottom};
            DrawText(hdc, label.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | (t_popup->cues ? 0 : DT_HIDEPREFIX));
            if (!accel.empty())
                DrawText(hdc, accel.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
            if (state & MF_POPUP)
            {
                // The arrow of an item that opens a submenu.
                const COLORREF ink = GetSysColor((state & MF_GRAYED) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
                HBRUSH brush = CreateSolidBrush(ink);
                HPEN pen = CreatePen(PS_SOLID, 1, ink);
                HGDIOBJ oldBrush = SelectObject(hdc, brush);
                HGDIOBJ oldPen = SelectObject(hdc, pen);
                const int mid = (r.top + r.bottom) / 2;
                POINT arrow[3] = {{r.right - 11, mid - 4}, {r.right - 7, mid}, {r.right - 11, mid + 4}};
                Polygon(hdc, arrow, 3);
                SelectObject(hdc, oldPen);
                SelectObject(hdc, oldBrush);
                DeleteObject(pen);
                DeleteObject(brush);
            }
            if (state & MF_CHECKED)
            {
                RECT cr{r.left + 3, r.top + 3, r.left + 16, r.bottom - 3};
                DrawFrameControl(hdc, &cr, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT);
            }
        }
        RestoreDC(hdc, savedDC);
        SelectObject(hdc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

int ItemAt(const CPopupState& s, POINT client)
{
    if (client.y < s.viewTop || client.y >= s.viewBottom)
        return -1;
    for (size_t i = 0; i < s.itemRects.size(); ++i)
        if (PtInRect(&s.itemRects[i], client))
            return static_cast<int>(i);
    return -1;
}

bool Selectable(HMENU menu, int index)
{
    if (index < 0)
        return false;
    UINT state = ItemFlags(menu, static_cast<UINT>(index), MF_BYPOSITION);
    return state != static_cast<UINT>(-1) && !(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
}

// An item the highlight may rest on: a command or a submenu, enabled.
bool Navigable(HMENU menu, int index)
{
    if (index < 0)
        return false;
    UINT state = ItemFlags(menu, static_cast<UINT>(index), MF_BYPOSITION);
    return state != static_cast<UINT>(-1) && !(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// The next item the highlight may rest on from `from` in direction step, round the menu; -1
// when there is none. From -1 the first (step +1) or the last (step -1).
int NextNavigable(HMENU menu, int from, int step)
{
    int count = GetMenuItemCount(menu);
    int next = from < 0 ? (step > 0 ? -1 : count) : from;
    for (int n = 0; n < count; ++n)
    {
        next = ((next + step) % count + count) % count;
        if (Navigable(menu, next))
            return next;
    }
    return -1;
}

// menuFlags: MF_SYSMENU for the system menu (told with WM_MENUSELECT and WM_MENUCHAR).
CPopupOutcome RunPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND owner, const CBarContext* bar, bool submenu, bool selectFirst,
                       UINT menuFlags = 0);

// WM_MENUSELECT for the item at index (by position for a submenu, else its command) as it is
// highlighted.
void SendMenuSelect(HWND owner, HMENU menu, int index, UINT extraFlags)
{
    UINT state = ItemFlags(menu, static_cast<UINT>(index), MF_BYPOSITION);
    if (index < 0 || state == static_cast<UINT>(-1))
        return;
    const bool popup = (state & MF_POPUP) != 0;
    UINT flags = (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_OWNERDRAW | MF_POPUP)) | MF_HILITE | extraFlags;
    UINT item = popup ? static_cast<UINT>(index) : GetMenuItemID(menu, index);
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(menu));
}

// WM_MENUSELECT telling that the menus closed.
void SendMenuClosed(HWND owner)
{
    if (IsWindow(owner))
        SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

// Opens the submenu of item index beside the popup and runs it.
CPopupOutcome OpenSubmenu(HMENU hMenu, int index, HWND popup, const RECT& item, HWND owner, const CBarContext* bar, bool keyboard)
{
    HMENU sub = GetSubMenu(hMenu, index);
    if (!sub)
        return CPopupOutcome{0, EPopupEnd::Escaped, -1};
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(index, FALSE));
    POINT corner{item.right, item.top};
    ClientToScreen(popup, &corner);
    t_opener = item;
    MapWindowPoints(popup, nullptr, reinterpret_cast<POINT*>(&t_opener), 2);
    CPopupOutcome outcome = RunPopup(sub, TPM_LEFTALIGN | TPM_TOPALIGN, corner.x, corner.y - 3, owner, bar, true, keyboard);
    SendMessage(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(sub), 0);
    if (IsWindow(popup))
        SetCapture(popup);
    return outcome;
}

// An enabled command item of the menu (or its submenus), or 0.
UINT CheckChoice(HMENU menu, UINT command)
{
    if (!command)
        return 0;
    UINT state = ItemFlags(menu, command, MF_BYCOMMAND);
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)))
        return 0;
    return command;
}

bool IsKeyDown(const MSG& msg)
{
    return msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
}

bool IsKeyRepeat(const MSG& msg)
{
    return (msg.lParam & (static_cast<LPARAM>(1) << 30)) != 0;
}

// Alt or F10 pressed (not held): the menus are left.
bool LeavesMenus(const MSG& msg)
{
    return IsKeyDown(msg) && (msg.wParam == VK_MENU || msg.wParam == VK_F10) && !IsKeyRepeat(msg);
}

// The popup's loop: one handler per message it takes (the map below names them). A handler
// answers false for a message that goes on to its window.
namespace PopupLoop
{
// The items move by dy pixels within the scroll's range; answers whether they moved.
bool ScrollBy(CPopupState& s, int dy)
{
    const int to = std::clamp(s.scrollY + dy, 0, s.maxScrollY);
    if (to == s.scrollY)
        return false;
    s.scrollY = to;
    PlaceItems(s);
    InvalidateRect(s.window, nullptr, TRUE);
    return true;
}

// An item taken from the keyboard is scrolled into view.
void ScrollTo(CPopupState& s, int item)
{
    if (!s.scrolls || item < 0 || static_cast<size_t>(item) >= s.layoutRects.size())
        return;
    const RECT& r = s.layoutRects[static_cast<size_t>(item)];
    const int view = s.viewBottom - s.viewTop;
    if (r.top < s.scrollY)
        ScrollBy(s, r.top - s.scrollY);
    else if (r.bottom > s.scrollY + view)
        ScrollBy(s, r.bottom - (s.scrollY + view));
}

// The highlight moves to the item (-1: none); how: MF_MOUSESELECT when the pointer moved it.
void SetHot(CPopupState& s, int item, UINT how)
{
    if (how != MF_MOUSESELECT)
        ScrollTo(s, item);
    if (item == s.hot)
        return;
    s.hot = item;
    InvalidateRect(s.window, nullptr, TRUE);
    if (s.notify && item >= 0)
        SendMenuSelect(s.owner, s.menu, item, how | s.menuFlags);
}

// The pointer resting on an arrow scrolls one item on each tick of the timer (a click on it
// one item at once).
void SetScrollPart(CPopupState& s, int part)
{
    if (part == s.scrollPart)
        return;
    s.scrollPart = part;
    if (part != 0)
        SetTimer(s.window, kScrollTimer, kScrollPeriodMs, nullptr);
    else
        KillTimer(s.window, kScrollTimer);
}

void End(CPopupState& s, EPopupEnd end)
{
    s.outcome.end = end;
    s.done = true;
}

// The menu of another title of the bar opens in place of this one.
void EndOnTitle(CPopupState& s, int title)
{
    End(s, EPopupEnd::Title);
    s.outcome.title = title;
}

// The item acted on: a command is chosen, a submenu opens (and runs).
void Activate(CPopupState& s, int item, bool keyboard)
{
    if (Selectable(s.menu, item))
    {
        s.outcome.chosen = GetMenuItemID(s.menu, item);
        s.done = true;
    }
    else if (Navigable(s.menu, item) && GetSubMenu(s.menu, item))
    {
        SetHot(s, item, keyboard ? 0 : MF_MOUSESELECT);
        CPopupOutcome sub = OpenSubmenu(s.menu, item, s.window, s.itemRects[static_cast<size_t>(item)], s.owner, s.bar, keyboard);
        // Escape (or Left) closed the submenu alone; anything else ends this popup too.
        if (sub.chosen || sub.end != EPopupEnd::Escaped)
        {
            s.outcome = sub;
            s.done = true;
        }
    }
}

// A mouse message's point in the popup's client area; answers whether it lies inside.
bool PointerIn(const CPopupState& s, const MSG& msg, POINT* pt)
{
    *pt = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    RECT client;
    GetClientRect(s.window, &client);
    return PtInRect(&client, *pt);
}

// Another enabled title of the bar under a point outside the popup, or -1.
int OtherTitleAt(const CPopupState& s, POINT pt)
{
    if (!s.bar)
        return -1;
    POINT onScreen = pt;
    ClientToScreen(s.window, &onScreen);
    const int title = BarTitleAt(s.bar->frame, onScreen);
    return title >= 0 && title != s.bar->title && Enabled(GetMenu(s.bar->frame), title) ? title : -1;
}

// The pointer moved outside the popup: onto another title of the bar that title's menu opens;
// onto another item of a menu below, this submenu closes and that menu takes the move;
// elsewhere nothing is highlighted.
void PointerOutside(CPopupState& s, const MSG& msg, POINT pt)
{
    const int title = OtherTitleAt(s, pt);
    POINT onScreen = pt;
    ClientToScreen(s.window, &onScreen);
    HWND under = WindowFromPoint(onScreen);
    WCHAR underClass[16] = {};
    if (under && under != s.window)
        GetClassName(under, underClass, 16);
    if (title >= 0)
        EndOnTitle(s, title);
    else if (s.submenu && std::u16string(underClass) == u"#32768" && !PtInRect(&s.opener, onScreen))
    {
        End(s, EPopupEnd::Escaped);
        t_pointerLeft = true;
        POINT there = onScreen;
        ScreenToClient(under, &there);
        PostMessage(under, WM_MOUSEMOVE, msg.wParam, MAKELPARAM(there.x, there.y));
    }
    else
        SetHot(s, -1, MF_MOUSESELECT);
}

// The pointer moved onto another item: it is highlighted, and a submenu of it opens.
void HoverItem(CPopupState& s, int item)
{
    SetHot(s, item, MF_MOUSESELECT);
    if (item < 0 || !Navigable(s.menu, item) || !GetSubMenu(s.menu, item))
        return;
    t_pointerLeft = false;
    Activate(s, item, false);
    // Closed by the pointer moving on: the next item it reaches opens again.
    if (!s.done && t_pointerLeft)
        s.hot = -1;
    t_pointerLeft = false;
}

bool OnMouseMove(CPopupState& s, MSG& msg)
{
    if (msg.hwnd != s.window)
        return false;
    POINT pt;
    const bool inside = PointerIn(s, msg, &pt);
    SetScrollPart(s, inside ? ScrollPartAt(s, pt) : 0);
    if (!inside)
        PointerOutside(s, msg, pt);
    else if (const int item = ItemAt(s, pt); item != s.hot)
        HoverItem(s, item);
    return true;
}

// A press outside the popup opens another title's menu or closes the menus (its own title's
// too); on an arrow it scrolls (a second quick click, a double click, scrolls again).
bool OnButtonDown(CPopupState& s, MSG& msg)
{
    if (msg.hwnd != s.window)
        return false;
    POINT pt;
    if (!PointerIn(s, msg, &pt))
    {
        if (const int title = OtherTitleAt(s, pt); title >= 0)
            EndOnTitle(s, title);
        s.done = true;
    }
    else if (const int part = ScrollPartAt(s, pt); part != 0)
        ScrollBy(s, part * s.itemHeight);
    return true;
}

// A release on an item acts on it (the right button's only with TPM_RIGHTBUTTON).
bool OnButtonUp(CPopupState& s, MSG& msg)
{
    if (msg.hwnd != s.window)
        return false;
    POINT pt;
    if (PointerIn(s, msg, &pt) && (msg.message == WM_LBUTTONUP || (s.flags & TPM_RIGHTBUTTON)))
        Activate(s, ItemAt(s, pt), false);
    return true;
}

// The wheel scrolls the popup by three items a notch, wherever the focus is.
bool OnMouseWheel(CPopupState& s, MSG& msg)
{
    if (!s.scrolls)
        return msg.hwnd == s.window;
    const int notches = GET_WHEEL_DELTA_WPARAM(msg.wParam) / WHEEL_DELTA;
    ScrollBy(s, -notches * 3 * s.itemHeight);
    return true;
}

bool OnTimer(CPopupState& s, MSG& msg)
{
    if (msg.hwnd != s.window || msg.wParam != kScrollTimer)
        return false;
    if (s.scrollPart == 0 || !ScrollBy(s, s.scrollPart * s.itemHeight))
        KillTimer(s.window, kScrollTimer);
    return true;
}

// A menu used from the keyboard shows its mnemonics (and the bar's).
void ShowCues(CPopupState& s)
{
    if (!s.cues)
    {
        s.cues = true;
        InvalidateRect(s.window, nullptr, TRUE);
    }
    if (t_bar && !t_bar->cues)
    {
        t_bar->cues = true;
        DrawMenuBar(t_bar->frame);
    }
}

void MoveHot(CPopupState& s, int item)
{
    if (item >= 0)
        SetHot(s, item, 0);
}

// In columns Left goes to the column to the left; from the first column it closes a submenu,
// and on a menu of the bar it goes to the title to the left (and closes a popup menu as Escape
// does).
void KeyLeft(CPopupState& s)
{
    if (const int beside = ItemInNextColumn(s, -1); beside >= 0)
        SetHot(s, beside, 0);
    else
        End(s, s.bar && !s.submenu ? EPopupEnd::Left : EPopupEnd::Escaped);
}

// Right opens the highlighted submenu, else goes to the column to the right, else to the
// bar's title to the right.
void KeyRight(CPopupState& s)
{
    if (Navigable(s.menu, s.hot) && GetSubMenu(s.menu, s.hot))
        Activate(s, s.hot, true);
    else if (const int beside = ItemInNextColumn(s, 1); beside >= 0)
        SetHot(s, beside, 0);
    else if (s.bar)
        End(s, EPopupEnd::Right);
}

// WM_KEYDOWN and WM_SYSKEYDOWN.
bool OnKeyDown(CPopupState& s, MSG& msg)
{
    ShowCues(s);
    switch (msg.wParam)
    {
    case VK_DOWN:
    case VK_UP: MoveHot(s, NextNavigable(s.menu, s.hot, msg.wParam == VK_DOWN ? 1 : -1)); break;
    case VK_HOME:
    case VK_END: MoveHot(s, NextNavigable(s.menu, -1, msg.wParam == VK_HOME ? 1 : -1)); break;
    case VK_ESCAPE: End(s, EPopupEnd::Escaped); break;
    case VK_LEFT: KeyLeft(s); break;
    case VK_RIGHT: KeyRight(s); break;
    case VK_RETURN: Activate(s, s.hot, true); break;
    default:
        if (LeavesMenus(msg))
            End(s, EPopupEnd::Dismissed);
        else
            TranslateMessage(&msg);  // a mnemonic comes as its character
        break;
    }
    return true;
}

// A mnemonic no item has: the owner may name one, close the menus, or let it pass.
void AskOwner(CPopupState& s, const MSG& msg)
{
    LRESULT answer = SendMessage(s.owner, WM_MENUCHAR, MAKEWPARAM(msg.wParam, MF_POPUP | s.menuFlags), reinterpret_cast<LPARAM>(s.menu));
    const int named = static_cast<int>(LOWORD(answer));
    switch (HIWORD(answer))
    {
    case MNC_CLOSE:
        End(s, EPopupEnd::Dismissed);
        break;
    case MNC_EXECUTE:
        if (Navigable(s.menu, named))
            Activate(s, named, true);
        break;
    case MNC_SELECT:
        if (Navigable(s.menu, named))
            SetHot(s, named, 0);
        break;
    default:
        MessageBeep(0);
        break;
    }
}

// WM_CHAR and WM_SYSCHAR: of the items with that mnemonic one is acted on; among several the
// highlight moves to the next.
bool OnChar(CPopupState& s, MSG& msg)
{
    WCHAR key = UpperKey(static_cast<WCHAR>(msg.wParam));
    std::vector<int> matches;
    for (int i = 0; key && i < s.count; ++i)
        if (Navigable(s.menu, i) && MnemonicOf(ItemText(s.menu, i)) == key)
            matches.push_back(i);
    if (matches.size() == 1)
        Activate(s, matches.front(), true);
    else if (!matches.empty())
    {
        auto after = std::upper_bound(matches.begin(), matches.end(), s.hot);
        SetHot(s, after == matches.end() ? matches.front() : *after, 0);
    }
    else
        AskOwner(s, msg);
    return true;
}

// Key releases and dead keys do nothing while a menu is open.
bool OnKeyUp(CPopupState&, MSG&)
{
    return true;
}

using Handler = bool (*)(CPopupState& s, MSG& msg);

constexpr auto kMap = UiMessageMap<Handler>({
    {WM_TIMER, OnTimer},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONDOWN, OnButtonDown},
    {WM_LBUTTONDBLCLK, OnButtonDown},
    {WM_RBUTTONDOWN, OnButtonDown},
    {WM_MBUTTONDOWN, OnButtonDown},
    {WM_LBUTTONUP, OnButtonUp},
    {WM_RBUTTONUP, OnButtonUp},
    {WM_KEYDOWN, OnKeyDown},
    {WM_SYSKEYDOWN, OnKeyDown},
    {WM_CHAR, OnChar},
    {WM_SYSCHAR, OnChar},
    {WM_KEYUP, OnKeyUp},
    {WM_SYSKEYUP, OnKeyUp},
    {WM_DEADCHAR, OnKeyUp},
    {WM_SYSDEADCHAR, OnKeyUp},
});

// Answers whether the loop took the message; the popup's other mouse messages do nothing.
bool Take(CPopupState& s, MSG& msg)
{
    if (const Handler handler = kMap.Find(msg.message))
        return handler(s, msg);
    return msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd == s.window;
}

// Runs until a command is chosen or the popup ends (a key, a click elsewhere, EndMenu, the
// capture lost, WM_QUIT, which is posted again for the loop outside).
void Run(CPopupState& s)
{
    MSG msg;
    while (!s.done && !t_endMenu)
    {
        if (!GetMessage(&msg, nullptr, 0, 0))
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsWindow(s.window) || GetCapture() != s.window)
            break;
        if (Take(s, msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
}  // namespace PopupLoop

void RegisterPopupClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = u"#32768";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_MENU + 1));
    registered = RegisterClass(&wc) != 0;
}

// The monitor of the point (the area a popup there stays within), and the popup's greatest
// height there: at most its menu's maximum height (SetMenuInfo) and the monitor's height.
RECT PopupArea(HMENU hMenu, POINT at, int* maxHeight)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor))
        monitor.rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT area = monitor.rcMonitor;
    *maxHeight = area.bottom - area.top;
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MAXHEIGHT;
    if (GetMenuInfo(hMenu, &info) && info.cyMax > 0)
        *maxHeight = std::min(*maxHeight, static_cast<int>(std::min<UINT>(info.cyMax, INT32_MAX)));
    return area;
}

// Lays the items out in the menus' font and places them.
void MeasurePopup(CPopupState& s, int maxHeight)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    LayoutPopup(s, screen, maxHeight);
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    PlaceItems(s);
}

// The popup's top-left corner: (x, y) aligned as the TPM_ flags ask, kept within the area.
POINT PopupCorner(const CPopupState& s, UINT uFlags, int x, int y, const RECT& area)
{
    if (uFlags & TPM_RIGHTALIGN)
        x -= s.width;
    else if (uFlags & TPM_CENTERALIGN)
        x -= s.width / 2;
    if (uFlags & TPM_BOTTOMALIGN)
        y -= s.height;
    else if (uFlags & TPM_VCENTERALIGN)
        y -= s.height / 2;
    x = std::clamp(x, static_cast<int>(area.left), std::max(static_cast<int>(area.left), static_cast<int>(area.right) - s.width));
    y = std::clamp(y, static_cast<int>(area.top), std::max(static_cast<int>(area.top), static_cast<int>(area.bottom) - s.height));
    return POINT{x, y};
}

// The popup shown, holding the mouse, and its loop run; the window goes after.
void RunPopupWindow(CPopupState& s)
{
    SetWindowLongPtr(s.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    ShowWindow(s.window, SW_SHOWNA);
    UpdateWindow(s.window);
    SetCapture(s.window);
    t_endMenu = false;
    PopupLoop::ScrollTo(s, s.hot);
    if (s.notify && s.hot >= 0)
        SendMenuSelect(s.owner, s.menu, s.hot, s.menuFlags);
    PopupLoop::Run(s);
    if (GetCapture() == s.window)
        ReleaseCapture();
    DestroyWindow(s.window);
}

CPopupOutcome RunPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND owner, const CBarContext* bar, bool submenu, bool selectFirst,
                       UINT menuFlags)
{
    RegisterPopupClass();
    CPopupState state;
    state.menu = hMenu;
    if (submenu)
        state.opener = t_opener;
    state.cues = selectFirst || (t_bar && t_bar->cues) || (t_popup && t_popup->cues);
    state.owner = owner;
    state.bar = bar;
    state.flags = uFlags;
    state.menuFlags = menuFlags;
    state.submenu = submenu;
    state.notify = !(uFlags & TPM_NONOTIFY);
    state.count = GetMenuItemCount(hMenu);
    int maxHeight = 0;
    const RECT area = PopupArea(hMenu, POINT{x, y}, &maxHeight);
    MeasurePopup(state, maxHeight);
    const POINT corner = PopupCorner(state, uFlags, x, y, area);
    if (selectFirst)
        state.hot = NextNavigable(hMenu, -1, 1);

    CPopupState* previous = t_popup;
    state.outer = previous;
    t_popup = &state;
    state.window = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, u"#32768", u"", WS_POPUP, corner.x, corner.y,
                                  state.width, state.height, owner, nullptr, nullptr, nullptr);
    if (state.window)
        RunPopupWindow(state);
    t_popup = previous;
    return state.outcome;
}

// The bar's modal loop: the menus of its titles open one after another as the keys and the
// pointer move along the bar, until a command is chosen or the bar is left. open: the title's
// menu opens at once (a click, a mnemonic), else the title is only highlighted (Alt, F10);
// keyboard: a menu opened selects its first item.
void RunMenuBar(HWND hwnd, int title, bool open, bool keyboard)
{
    HMENU bar = GetMenu(hwnd);
    if (!bar || title < 0 || title >= GetMenuItemCount(bar))
        return;
    SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    CBarState state{hwnd, title, open, keyboard};
    CBarState* previous = t_bar;
    t_bar = &state;
    DrawMenuBar(hwnd);
    SendMenuSelect(hwnd, bar, title, 0);
    // Another title highlighted: the owner hears of it.
    auto selectTitle = [&](int next) {
        if (next == state.hot)
            return;
        state.hot = next;
        SendMenuSelect(hwnd, bar, next, 0);
    };
    t_endMenu = false;
    UINT chosen = 0;
    MSG pending{};
    bool redispatch = false;
    while (!t_endMenu && IsWindow(hwnd) && GetMenu(hwnd) == bar)
    {
        if (state.open)
        {
            const int index = state.hot;
            if (!Enabled(bar, index))
            {
                state.open = false;
                continue;
            }
            HMENU sub = GetSubMenu(bar, index);
            if (!sub)
            {
                chosen = GetMenuItemID(bar, index);
                break;
            }
            std::vector<RECT> rects = MenuBarLayout(hwnd);
            RECT wr;
            GetWindowRect(hwnd, &wr);
            const RECT& r = rects[static_cast<size_t>(index)];
            SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(index, FALSE));
            CPopupOutcome outcome;
            if (!t_menuChoices.empty())
            {
                outcome.chosen = CheckChoice(sub, t_menuChoices.front());
                t_menuChoices.pop_front();
            }
            else
            {
                CBarContext context{hwnd, index};
                outcome = RunPopup(sub, TPM_LEFTALIGN | TPM_TOPALIGN, wr.left + r.left, wr.top + r.bottom, hwnd, &context, false, keyboard);
            }
            SendMessage(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(sub), 0);
            if (outcome.chosen)
            {
                chosen = outcome.chosen;
                break;
            }
            if (outcome.end == EPopupEnd::Dismissed)
                break;
            if (outcome.end == EPopupEnd::Escaped)
                state.open = false;
            else if (outcome.end == EPopupEnd::Title)
            {
                selectTitle(outcome.title);
                keyboard = false;
            }
            else
            {
                selectTitle(NextTitle(bar, index, outcome.end == EPopupEnd::Left ? -1 : 1));
                keyboard = true;
            }
            DrawMenuBar(hwnd);
            continue;
        }
        // Only highlighted: the keys move along the bar or open the title's menu; a click
        // anywhere leaves the bar and then counts as usual.
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0))
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        const bool press = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN ||
                           msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN || msg.message == WM_NCMBUTTONDOWN;
        if (press)
        {
            pending = msg;
            redispatch = true;
            break;
        }
        if (IsKeyDown(msg))
        {
            bool leave = false;
            state.cues = true;
            switch (msg.wParam)
            {
            case VK_LEFT:
            case VK_RIGHT:
                selectTitle(NextTitle(bar, state.hot, msg.wParam == VK_LEFT ? -1 : 1));
                DrawMenuBar(hwnd);
                break;
            case VK_DOWN:
            case VK_UP:
            case VK_RETURN:
                state.open = true;
                keyboard = true;
                break;
            case VK_ESCAPE:
                leave = true;
                break;
            default:
                if (LeavesMenus(msg))
                    leave = true;
                else
                    TranslateMessage(&msg);
                break;
            }
            if (leave)
                break;
            continue;
        }
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR)
        {
            int match = TitleOfMnemonic(bar, static_cast<WCHAR>(msg.wParam));
            bool open = match >= 0;
            if (match < 0)
            {
                // No title has it: the window may name one, close the bar, or let it pass.
                LRESULT answer = SendMessage(hwnd, WM_MENUCHAR, MAKEWPARAM(msg.wParam, 0), reinterpret_cast<LPARAM>(bar));
                const int named = static_cast<int>(LOWORD(answer));
                const UINT how = HIWORD(answer);
                if (how == MNC_CLOSE)
                    break;
                if ((how == MNC_EXECUTE || how == MNC_SELECT) && named < GetMenuItemCount(bar) && Enabled(bar, named))
                {
                    match = named;
                    open = how == MNC_EXECUTE;
                }
                else if (how != MNC_EXECUTE && how != MNC_SELECT)
                    MessageBeep(0);
            }
            if (match >= 0)
            {
                selectTitle(match);
                state.open = open;
                keyboard = true;
                DrawMenuBar(hwnd);
            }
            continue;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_DEADCHAR || msg.message == WM_SYSDEADCHAR)
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    t_bar = previous;
    // An Alt that left the menus is no Alt pressed alone once released.
    UiCurrentQueue()->altAlone = false;
    if (IsWindow(hwnd))
    {
        DrawMenuBar(hwnd);
        SendMenuClosed(hwnd);
        SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
        if (chosen)
            PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    if (redispatch)
    {
        TranslateMessage(&pending);
        DispatchMessage(&pending);
    }
}
}  // namespace

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS)
{
    if (!IsMenu(hMenu) || !IsWindow(hwnd))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool notify = !(uFlags & TPM_NONOTIFY);
    if (notify)
    {
        SendMessage(hwnd, WM_ENTERMENULOOP, TRUE, 0);
        SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
        SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
    }
    UINT chosen;
    if (!t_menuChoices.empty())
    {
        chosen = CheckChoice(hMenu, t_menuChoices.front());
        t_menuChoices.pop_front();
    }
    else
    {
        chosen = RunPopup(hMenu, uFlags, x, y, hwnd, nullptr, false, false).chosen;
        UiCurrentQueue()->altAlone = false;
        if (notify)
            SendMenuClosed(hwnd);
    }
    if (notify)
    {
        SendMessage(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
        SendMessage(hwnd, WM_EXITMENULOOP, TRUE, 0);
    }
    if (uFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && notify)
        PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL EndMenu()
{
    t_endMenu = true;
    return TRUE;
}

void HeadlessQueueMenuChoice(UINT uCommand)
{
    t_menuChoices.push_back(uCommand);
}

size_t HeadlessClearMenuChoices()
{
    const size_t nLeft = t_menuChoices.size();
    t_menuChoices.clear();
    return nLeft;
}

void UiKeyboardSystemMenu(HWND hwnd)
{
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (!menu || t_bar)
        return;
    // What this window can do now.
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    const bool zoomed = IsZoomed(hwnd) != FALSE, iconic = IsIconic(hwnd) != FALSE;
    auto enable = [&](UINT command, bool on) { EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    enable(SC_RESTORE, zoomed || iconic);
    enable(SC_MOVE, !zoomed && !iconic);
    enable(SC_SIZE, !zoomed && !iconic && (style & WS_THICKFRAME));
    enable(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
    enable(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
    enable(SC_CLOSE, true);

    SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    UINT chosen = 0;
    if (!t_menuChoices.empty())
    {
        chosen = CheckChoice(menu, t_menuChoices.front());
        t_menuChoices.pop_front();
    }
    else
    {
        // Below the caption's left end.
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        RECT frame;
        UiComputeNcCalc(static_cast<DWORD>(style) & ~(WS_VSCROLL | WS_HSCROLL), 0, false, &frame);
        chosen = RunPopup(menu, TPM_LEFTALIGN | TPM_TOPALIGN, wr.left + frame.left, wr.top + frame.top, hwnd, nullptr, false, true,
                          MF_SYSMENU)
                     .chosen;
        UiCurrentQueue()->altAlone = false;
    }
    if (!IsWindow(hwnd))
        return;
    SendMessage(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, MF_SYSMENU));
    SendMenuClosed(hwnd);
    SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
    // Sent, not posted: here posted messages queue behind input, and Move or Size must take
    // the keys typed after the item.
    if (chosen)
        SendMessage(hwnd, WM_SYSCOMMAND, chosen, 0);
}
