/*
 * Wraps menu handles in objects and ties each handle to its wrapper through a map kept per thread.
 * Handles that are created, loaded or attached go through Attach, which registers the object as
 * the permanent wrapper; Detach undoes that, and DestroyMenu goes through Detach. FromHandle and
 * GetSubMenu ask the same map for a wrapper. The remaining methods pass m_hMenu straight to the
 * system call of the same name.
 */
#include "CMenu.h"

#include "AfxHandleMap.h"
#include "CWnd.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace
{
CMenu* CreateTempMenu(HMENU hMenu)
{
    CMenu* p = new CMenu;
    p->m_hMenu = hMenu;
    return p;
}

void ClearTempMenu(CMenu* p)
{
    // With the handle cleared, the wrapper's destructor finds nothing to destroy. Otherwise
    // deleting a temporary wrapper would destroy a menu that belongs to someone else.
    p->m_hMenu = nullptr;
}

CAfxHandleMap<CMenu, HMENU>& MenuMap()
{
    // Built on a thread's first use. Wrappers registered on one thread are not found from another.
    static thread_local CAfxHandleMap<CMenu, HMENU> map(CreateTempMenu, ClearTempMenu);
    return map;
}
} // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    return MenuMap().FromHandle(hMenu);
}

void CMenu::DeleteTempMap()
{
    MenuMap().DeleteTemp();
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // The object must be empty here: attaching over a held menu would drop its handle undestroyed
    // and leave its map entry behind.
    ASSERT(m_hMenu == nullptr);
    if (hMenu == nullptr)
        return FALSE;
    m_hMenu = hMenu;
    MenuMap().SetPermanent(hMenu, this);
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU hMenu = m_hMenu;
    // The entry is removed just when it names this object, so another wrapper registered for the
    // same handle keeps its own.
    if (hMenu != nullptr && MenuMap().LookupPermanent(hMenu) == this)
        MenuMap().RemoveHandle(hMenu);
    m_hMenu = nullptr;
    return hMenu;
}

BOOL CMenu::CreateMenu()
{
    // A failed creation yields null, which Attach turns into FALSE. The two LoadMenu paths and
    // CreatePopupMenu rely on the same check.
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName)
{
    return Attach(::LoadMenu(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    return LoadMenu(MAKEINTRESOURCE(nIDResource));
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    // Detach runs first, so the map and m_hMenu no longer refer to the handle when it is
    // destroyed.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::ModifyMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    // Takes the item out but leaves its submenu alive for reuse, whereas DeleteMenu destroys the
    // submenu as well.
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

int CMenu::GetMenuItemCount() const
{
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const
{
    return ::GetMenuString(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    rString.Empty();
    // With no buffer the call answers the text's length without the terminator. "Open" gives 4, so
    // the second call is told 5 to have room for the terminator.
    int nLen = ::GetMenuString(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (nLen <= 0)
        return 0;
    LPTSTR pBuffer = rString.GetBufferSetLength(nLen);
    int nCopied = ::GetMenuString(m_hMenu, nIDItem, pBuffer, nLen + 1, nFlags);
    rString.ReleaseBuffer(nCopied < 0 ? 0 : nCopied);
    return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, AfxSafeHwnd(pWnd), lpRect);
}
