/*
 * Presents one folder as a COM object on top of the shellns functions, which do the parsing,
 * listing and naming. The folder is nothing but its item path, fixed at construction; calls that
 * take a child's list append it to that path through Below and pass the full path on. Entering a
 * child creates another folder object with the longer path, and listing hands the children to a
 * CHostEnumIDList.
 */
#include "CHostShellFolder.h"

#include "CHostEnumIDList.h"
#include "ComApi.h"

#include <cstring>

CHostShellFolder::CHostShellFolder(shellns::ItemPath items) : CSimpleUnknown(1), m_items(std::move(items)) {}

bool CHostShellFolder::Below(PCUIDLIST_RELATIVE pidl, shellns::ItemPath& out) const
{
    out = m_items;
    return shellns::DecodeIdList(pidl, out);
}

HRESULT CHostShellFolder::ParseDisplayName(HWND, IBindCtx*, LPWSTR pszDisplayName, ULONG* pchEaten,
                                           LPITEMIDLIST* ppidl, ULONG* pdwAttributes)
{
    if (!ppidl)
        return E_POINTER;
    *ppidl = nullptr;
    if (!pszDisplayName)
        return E_INVALIDARG;
    const std::u16string name(pszDisplayName);
    shellns::ItemPath items;
    const HRESULT hr = shellns::ParseName(m_items, name, items);
    if (FAILED(hr))
        return hr;
    // The list is relative to this folder.
    const shellns::ItemPath relative(items.begin() + static_cast<std::ptrdiff_t>(m_items.size()), items.end());
    *ppidl = shellns::MakeIdList(relative);
    if (!*ppidl)
        return E_OUTOFMEMORY;
    if (pchEaten)
        *pchEaten = static_cast<ULONG>(name.size());
    if (pdwAttributes)
        *pdwAttributes = shellns::AttributesOf(items, *pdwAttributes);
    return S_OK;
}

HRESULT CHostShellFolder::EnumObjects(HWND, DWORD grfFlags, IEnumIDList** ppenumIDList)
{
    if (!ppenumIDList)
        return E_POINTER;
    *ppenumIDList = nullptr;
    std::vector<shellns::Item> children;
    // Nothing to list is answered with S_FALSE and a null enumerator, so callers must test for
    // S_OK and not just for success.
    if (!shellns::ListChildren(m_items, grfFlags, children))
        return S_FALSE;
    *ppenumIDList = new CHostEnumIDList(std::move(children));
    return S_OK;
}

HRESULT CHostShellFolder::BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IShellFolder)
        return E_NOINTERFACE;
    shellns::ItemPath items;
    // An equal size means the list held no items and would bind the folder to itself.
    if (!pidl || !Below(pidl, items) || items.size() == m_items.size())
        return E_INVALIDARG;
    if (!shellns::CanEnter(items))
        return E_FAIL;
    *ppv = static_cast<IShellFolder*>(new CHostShellFolder(std::move(items)));
    return S_OK;
}

HRESULT CHostShellFolder::BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT CHostShellFolder::CompareIDs(LPARAM, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2)
{
    shellns::ItemPath a;
    shellns::ItemPath b;
    if (!shellns::DecodeIdList(pidl1, a) || !shellns::DecodeIdList(pidl2, b))
        return E_INVALIDARG;
    // Both lists are relative to the same folder, so its own items are left out of the comparison.
    const int order = shellns::Compare(a, b);
    // The order travels in the low 16 bits of a success code: -1 becomes 0xFFFF, which the caller
    // reads back as a signed short.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(static_cast<SHORT>(order)));
}

HRESULT CHostShellFolder::CreateViewObject(HWND, REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT CHostShellFolder::GetAttributesOf(UINT cidl, PCUITEMID_CHILD* apidl, SFGAOF* rgfInOut)
{
    if (!rgfInOut || (cidl > 0 && !apidl))
        return E_POINTER;
    ULONG attributes = *rgfInOut;
    // Without children the question is about this folder itself.
    if (cidl == 0)
        attributes = shellns::AttributesOf(m_items, attributes);
    for (UINT i = 0; i < cidl; ++i)
    {
        shellns::ItemPath items;
        if (!Below(apidl[i], items))
            return E_INVALIDARG;
        // Each result is the request for the next item. The caller's value is replaced only after
        // the whole loop, so a list that does not decode leaves it untouched.
        attributes = shellns::AttributesOf(items, attributes);
    }
    *rgfInOut = attributes;
    return S_OK;
}

HRESULT CHostShellFolder::GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD*, REFIID, UINT*, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT CHostShellFolder::GetDisplayNameOf(PCUIDLIST_RELATIVE pidl, DWORD uFlags, STRRET* pName)
{
    if (!pName)
        return E_POINTER;
    shellns::ItemPath items;
    if (!Below(pidl, items))
        return E_INVALIDARG;
    const std::u16string name = shellns::NameOf(items, uFlags);
    // The text comes from the COM task allocator because the caller takes it over and releases it
    // with CoTaskMemFree.
    auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
    if (!text)
        return E_OUTOFMEMORY;
    std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    pName->uType = STRRET_WSTR;
    pName->pOleStr = text;
    return S_OK;
}

HRESULT CHostShellFolder::SetNameOf(HWND, PCUIDLIST_RELATIVE, LPCWSTR, DWORD, LPITEMIDLIST* ppidlOut)
{
    if (ppidlOut)
        *ppidlOut = nullptr;
    return E_NOTIMPL;
}
