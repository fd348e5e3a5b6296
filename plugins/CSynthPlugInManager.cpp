/*
 * Builds the soft-synth list from the registry and answers which synths have windows of their own
 * that are not hosted. Enumerate turns each usable subkey into a record, has the records sorted
 * and grouped, removes registrations without a name, and last loads the non-hosted list that
 * IsNonHostedUI searches. The exclusion list must be loaded before Enumerate, which asks it about
 * each class id.
 */
#include "CSynthPlugInManager.h"

#include "AppProfile.h"
#include "CRegSynthPlugIn.h"
#include "ExcludedPlugIns.h"
#include "PlugInClassIds.h"
#include "PlugInRegInfo.h"
#include "RegApi.h"
#include "ResStrings.h"
#include "WinFormat.h"
#include "resource.h"

#include <new>

namespace
{
const WCHAR kSynthsKey[] = u"NivoSoftSynths";
const WCHAR kNonHostedSection[] = u"NonHostedSynthUIs";
} // namespace

CString CSynthPlugInManager::GetCategoryLabel()
{
    return LoadResString(IDS_SYNTH_CATEGORY);
}

UINT CSynthPlugInManager::GetMenuTitleId()
{
    return IDS_SYNTH_PLUGIN_MENU;
}

BOOL CSynthPlugInManager::BuildInsertMenu(HMENU hMenu, UINT uFirstId)
{
    const CString title = LoadResString(GetMenuTitleId());
    // Both strings live until the base call returns, so the raw pointers stay valid throughout it.
    return CPlugInManager::BuildInsertMenu(hMenu, GetCategoryLabel().GetString(), title.GetString(), uFirstId);
}

BOOL CSynthPlugInManager::Enumerate()
{
    // Stale ids are only collected during the loop: deleting a subkey there would shift the later
    // indices, and the next synth would be skipped.
    std::vector<CLSID> stale;
    for (DWORD i = 0; i < CountPlugInSubKeys(HKEY_CLASSES_ROOT, kSynthsKey); ++i)
    {
        CString keyName;
        CLSID clsid = GUID_NULL;
        if (!ReadPlugInSubKeyName(HKEY_CLASSES_ROOT, kSynthsKey, i, &keyName) || keyName.IsEmpty())
            continue;
        if (!ClassIdFromKeyName(keyName.GetString(), &clsid))
        {
            LogPlugInWarning(u"Soft synths: \"%s\" is no class id; passed over.", keyName.GetString());
            continue;
        }
        // Asked before the name is read, so an excluded synth that has no name keeps its
        // registration.
        if (IsPlugInExcluded(clsid))
            continue;
        CString name;
        if (!ReadPlugInUserTypeName(clsid, &name))
        {
            LogPlugInWarning(u"Soft synths: %s has no name; its registration is removed.", keyName.GetString());
            stale.push_back(clsid);
            continue;
        }
        // The full name serves as both name and label; -1 means no help topic.
        InsertSorted(new (std::nothrow) CRegSynthPlugIn(clsid, name.GetString(), name.GetString(), u"", u"", -1));
    }
    SortAndGroup();
    if (!stale.empty())
    {
        HKEY hKey = nullptr;
        // When the key cannot be opened for writing, the stale subkeys stay and the next Enumerate
        // meets them again.
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, kSynthsKey, 0, KEY_ALL_ACCESS, &hKey) == ERROR_SUCCESS)
        {
            for (const CLSID& clsid : stale)
                SHDeleteKeyW(hKey, ClassIdRegistryText(clsid).GetString());
            RegCloseKey(hKey);
        }
    }
    LoadNonHostedUIs();
    return 1;
}

BOOL CSynthPlugInManager::IsNonHostedUI(REFCLSID clsid) const
{
    return IsClassIdIn(clsid, m_nonHosted.data(), m_nonHosted.size()) ? TRUE : FALSE;
}

int CSynthPlugInManager::LoadNonHostedUIs()
{
    // Entries are numbered from 0: a Count of 3 reads "0", "1" and "2". The answer is this Count,
    // even when some entries were passed over.
    const int nCount = static_cast<int>(GetAppProfileInt(kNonHostedSection, u"Count", 0));
    for (int i = 0; i < nCount; ++i)
    {
        WCHAR entry[16] = {};
        wsprintf(entry, u"%d", i);
        const CString text = GetAppProfileString(kNonHostedSection, entry, u"");
        CLSID clsid = GUID_NULL;
        if (!text.IsEmpty() && ClassIdFromKeyName(text.GetString(), &clsid))
            m_nonHosted.push_back(clsid);
    }
    return nCount;
}
