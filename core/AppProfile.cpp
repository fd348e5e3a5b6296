/*
 * Reads and writes single values of the application's profile in the registry. Each call builds
 * its own key object for the section, does its one access and keeps nothing between calls; readers
 * open the key with FALSE, writers with TRUE.
 */
#include "AppProfile.h"

#include "CRegKeyBase.h"

LPCWSTR GetAppRegistryKeyPath()
{
    return u"Software\\Quillane Music Software\\Morvane\\2.0";
}

CString GetAppProfileString(LPCWSTR pszSection, LPCWSTR pszEntry, LPCWSTR pszDefault)
{
    CRegKeyBase key(GetAppRegistryKeyPath(), pszSection, FALSE, CRegKeyBase::kRootCurrentUser);
    CString strValue;
    if (!key.IsOpen())
        return CString(pszDefault ? pszDefault : u"");
    // An empty REG_SZ is a value too: read it as it is.
    DWORD dwType = 0;
    DWORD cb = 0;
    // Checks that the value exists as REG_SZ before reading it, so a missing entry or a REG_DWORD
    // of the same name gives the default.
    if (RegQueryValueEx(key.GetKey(), pszEntry, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS || dwType != REG_SZ)
        return CString(pszDefault ? pszDefault : u"");
    key.ReadString(pszEntry, u"", strValue);
    return strValue;
}

UINT GetAppProfileInt(LPCWSTR pszSection, LPCWSTR pszEntry, int nDefault)
{
    CRegKeyBase key(GetAppRegistryKeyPath(), pszSection, FALSE, CRegKeyBase::kRootCurrentUser);
    // A negative default comes back as its unsigned bit pattern: -1 as 0xFFFFFFFF.
    return key.ReadDword(pszEntry, static_cast<DWORD>(nDefault));
}

BOOL WriteAppProfileString(LPCWSTR pszSection, LPCWSTR pszEntry, LPCWSTR pszValue)
{
    CRegKeyBase key(GetAppRegistryKeyPath(), pszSection, TRUE, CRegKeyBase::kRootCurrentUser);
    if (!pszValue)
        return key.DeleteValue(pszEntry);
    return key.WriteString(pszEntry, pszValue);
}

BOOL WriteAppProfileInt(LPCWSTR pszSection, LPCWSTR pszEntry, int nValue)
{
    CRegKeyBase key(GetAppRegistryKeyPath(), pszSection, TRUE, CRegKeyBase::kRootCurrentUser);
    return key.WriteDword(pszEntry, static_cast<DWORD>(nValue));
}
