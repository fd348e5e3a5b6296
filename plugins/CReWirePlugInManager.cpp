/*
 * Lists the ReWire devices that the Tethra object reports and offers them as a popup menu.
 * Enumerate asks that object for its device names and hands a record for each accepted one to
 * InsertSorted. BuildInsertMenu and FindByClsidAndName then work from m_records by position, so a
 * menu id or returned index is good only while that list stays unchanged.
 */
#include "CReWirePlugInManager.h"

#include "CRegSynthPlugIn.h"
#include "ComPtr.h"
#include "ITethraDevice.h"
#include "MenuApi.h"
#include "PlugInCreation.h"
#include "PlugInRegInfo.h"
#include "ResStrings.h"
#include "TextApi.h"
#include "resource.h"

#include <new>

CString CReWirePlugInManager::GetCategoryLabel()
{
    return LoadResString(IDS_REWIRE_CATEGORY);
}

UINT CReWirePlugInManager::GetMenuTitleId()
{
    return IDS_REWIRE_PLUGIN_MENU;
}

BOOL CReWirePlugInManager::Enumerate()
{
    CComPtr<ITethraDevice> pTethra;
    // A Tethra object that cannot be created counts as having no devices, so the result is still
    // success.
    if (FAILED(CreatePlugInObject(CLSID_Tethra, IID_ITethraDevice, reinterpret_cast<void**>(&pTethra))) || pTethra == nullptr)
        return 1;
    int nCount = 0;
    HRESULT hr = PlugInGuardedCall("GetDeviceCount", pTethra.p, [&] { return pTethra->GetDeviceCount(&nCount); });
    if (FAILED(hr))
    {
        // The devices cannot be listed: the program goes on without them.
        LogPlugInWarning(u"ReWire devices: the device count failed (0x%08X); none are listed.", static_cast<unsigned>(hr));
        return 1;
    }
    const CString ownName = LoadResString(IDS_MORVANE_REWIRE_NAME);
    for (int i = 0; i < nCount; ++i)
    {
        char name[256] = {};
        hr = PlugInGuardedCall("GetDeviceName", pTethra.p, [&] { return pTethra->GetDeviceName(i, name, 256); });
        // One failed name ends the listing; the records inserted before it stay.
        if (FAILED(hr))
            break;
        // Forces a terminator, because the conversion below reads up to the first zero byte.
        name[255] = 0;
        WCHAR wide[256] = {};
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 256) <= 0)
            continue;
        wide[255] = 0;
        if (_wcsicmp(wide, ownName.GetString()) == 0)
            continue;
        InsertSorted(new (std::nothrow) CRegSynthPlugIn(CLSID_Tethra, wide, wide, u"", u"", -1));
    }
    // A device is opened by its full name: the names are not grouped.
    RegisterGuardNames();
    return 1;
}

BOOL CReWirePlugInManager::BuildInsertMenu(HMENU hMenu, UINT uFirstId)
{
    const CString title = LoadResString(GetMenuTitleId());
    const CString label = GetCategoryLabel();
    const int nPosition = FindPlaceholder(hMenu, label.GetString(), title.GetString());
    if (nPosition < 0)
        return FALSE;
    HMENU hPopup = CreatePopupMenu();
    if (hPopup == nullptr)
        return FALSE;
    UINT uInsert = 0;
    UINT uId = uFirstId;
    // The id advances for excluded records too, so id minus uFirstId is the record's index: with
    // uFirstId 100 and record 1 excluded, the items get 100 and 102.
    for (size_t i = 0; i < m_records.size() && uId != 0xFFFFFFFFu; ++i, ++uId)
    {
        if (!m_records[i]->IsExcluded())
            InsertMenu(hPopup, uInsert++, MF_BYPOSITION | MF_STRING, uId, m_records[i]->GetName().GetString());
    }
    return ReplacePlaceholder(hMenu, nPosition, hPopup, label.GetString());
}

HRESULT CReWirePlugInManager::FindByClsidAndName(REFCLSID clsid, LPCWSTR pszName, int* pnIndex) const
{
    if (pnIndex == nullptr)
        return E_UNEXPECTED;
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        // A null name matches no record, and *pnIndex is written only on a match.
        if (IsEqualGUID(m_records[i]->GetClassId(), clsid) && pszName != nullptr && _wcsicmp(m_records[i]->GetName().GetString(), pszName) == 0)
        {
            *pnIndex = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_FAIL;
}
