/*
 * Puts keys below an application path held in one function-local static string, which
 * GetAppKeyPath replaces with GetAppRegistryKeyPath() while it is empty.
 */
#include "CMorvaRegKey.h"

#include "AppProfile.h"

namespace
{
    CString& AppKeyPath()
    {
        static CString s_strPath;
        return s_strPath;
    }
}

CMorvaRegKey::CMorvaRegKey(LPCWSTR pszSubKey, BOOL bCreate, int nRootCode, BOOL /*bForce*/)
    : CRegKeyBase(GetAppKeyPath(), pszSubKey ? pszSubKey : u"", bCreate, nRootCode)
{
}

CMorvaRegKey::CMorvaRegKey(LPCWSTR pszSubKey, BOOL bCreate, HKEY hParent, BOOL /*bForce*/)
    : CRegKeyBase(pszSubKey ? pszSubKey : u"", bCreate, hParent)
{
}

LPCWSTR CMorvaRegKey::GetAppKeyPath()
{
    // The pointer returned may point into the static string, so SetAppKeyPath can invalidate it.
    const CString& strPath = AppKeyPath();
    return strPath.IsEmpty() ? GetAppRegistryKeyPath() : static_cast<LPCWSTR>(strPath);
}

void CMorvaRegKey::SetAppKeyPath(LPCWSTR pszPath)
{
    AppKeyPath() = pszPath ? pszPath : u"";
}
