/*
 * Holds the exclusion list in memory and fills it from the user's registry key.
 * LoadExcludedPlugIns replaces the contents, and the other functions read or empty the same list
 * without touching the registry. Changes made to the key later therefore show only after another
 * load.
 */
#include "ExcludedPlugIns.h"

#include "PlugInClassIds.h"
#include "PlugInRegInfo.h"
#include "RegApi.h"

// Stands outside the unnamed namespace because the header declares it extern for other users.
const WCHAR kExcludedPlugInsKey[] = u"Software\\Quillane Music Software\\ExcludedPlugIns";

namespace
{
std::vector<CLSID>& List()
{
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::vector<CLSID> s_list;
    return s_list;
}
} // namespace

BOOL LoadExcludedPlugIns()
{
    std::vector<CLSID>& list = List();
    list.clear();
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kExcludedPlugInsKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return 1;

    DWORD reset = 0;
    DWORD type = 0;
    DWORD cb = sizeof(reset);
    // The size must match too; a missing value or one of another size counts as no reset.
    if (RegQueryValueEx(hKey, u"Reset", nullptr, &type, reinterpret_cast<BYTE*>(&reset), &cb) == ERROR_SUCCESS && cb == sizeof(reset) &&
        reset != 0)
    {
        // Closed before the deletion, since Windows keeps a deleted key until its last handle is
        // closed.
        RegCloseKey(hKey);
        SHDeleteKeyW(HKEY_CURRENT_USER, kExcludedPlugInsKey);
        return 1;
    }

    DWORD count = 0;
    if (RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
    {
        LogPlugInWarning(u"Excluded plug-ins: the key cannot be read; nothing of it is excluded.");
        // A count of 0 skips the loop, but the key is still closed below.
        count = 0;
    }
    for (DWORD i = 0; i < count; ++i)
    {
        WCHAR name[256] = {};
        DWORD cch = 256;
        CLSID clsid = GUID_NULL;
        if (RegEnumKeyEx(hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            LogPlugInWarning(u"Excluded plug-ins: subkey %u cannot be read; passed over.", static_cast<unsigned>(i));
            continue;
        }
        // Cuts the name to 127 characters, which also bounds the log line.
        name[127] = 0;
        if (!ClassIdFromKeyName(name, &clsid))
        {
            LogPlugInWarning(u"Excluded plug-ins: \"%s\" is no class id; passed over.", name);
            continue;
        }
        list.push_back(clsid);
    }
    RegCloseKey(hKey);
    for (const CLSID& clsid : g_BuiltInExclusions)
        list.push_back(clsid);
    return 1;
}

BOOL IsPlugInExcluded(REFCLSID clsid)
{
    const std::vector<CLSID>& list = List();
    return IsClassIdIn(clsid, list.data(), list.size()) ? TRUE : FALSE;
}

const std::vector<CLSID>& GetExcludedPlugIns()
{
    // This is the live list, not a copy: a later load or clear changes what the caller sees.
    return List();
}

void ClearExcludedPlugIns()
{
    List().clear();
}
