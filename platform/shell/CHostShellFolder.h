#pragma once

// A folder of the namespace over this machine's files (the desktop, a special folder, a drive
// or a file-system folder), known by its items from the desktop down.
// Ownership: COM-counted (created holding one reference). Threads: [ui].

#include "ShellItems.h"
#include "CSimpleUnknown.h"

class CHostShellFolder : public CSimpleUnknown<IShellFolder>
{
public:
    explicit CHostShellFolder(shellns::ItemPath items);

    HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten, LPITEMIDLIST* ppidl,
                             ULONG* pdwAttributes) override;
    HRESULT EnumObjects(HWND hwnd, DWORD grfFlags, IEnumIDList** ppenumIDList) override;
    HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) override;
    HRESULT BindToStorage(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) override;
    HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) override;
    HRESULT CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv) override;
    HRESULT GetAttributesOf(UINT cidl, PCUITEMID_CHILD* apidl, SFGAOF* rgfInOut) override;
    HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, PCUITEMID_CHILD* apidl, REFIID riid, UINT* rgfReserved,
                          void** ppv) override;
    HRESULT GetDisplayNameOf(PCUIDLIST_RELATIVE pidl, DWORD uFlags, STRRET* pName) override;
    HRESULT SetNameOf(HWND hwnd, PCUIDLIST_RELATIVE pidl, LPCWSTR pszName, DWORD uFlags,
                      LPITEMIDLIST* ppidlOut) override;

private:
    // This folder's items followed by those of a relative list; false for a foreign list.
    bool Below(PCUIDLIST_RELATIVE pidl, shellns::ItemPath& out) const;

    shellns::ItemPath m_items;
};
