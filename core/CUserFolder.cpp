/*
 * Keeps a folder path and its default usable: paths pass through validation, and the chosen one is
 * read from or written to the current user's registry key. Construction settles a starting path
 * first, because Load falls back on it when reading.
 */
#include "CUserFolder.h"

#include "AppProfile.h"
#include "CRegKeyBase.h"
#include "UserFolderPaths.h"

namespace
{
const WCHAR kUserPathsKey[] = u"UserPaths";
}

CUserFolder::CUserFolder(LPCWSTR pszName, LPCWSTR pszDefaultPath)
    : m_strName(pszName ? pszName : u""), m_strPath(pszDefaultPath ? pszDefaultPath : u"")
{
    SetDefaultPath(pszDefaultPath);
    if (!pszDefaultPath || !ValidateFolderPath(m_strPath, FALSE))
        m_strPath = GetNormalizedFallbackFolder();
    Load();
}

void CUserFolder::Load()
{
    CRegKeyBase key(GetAppRegistryKeyPath(), kUserPathsKey, FALSE, CRegKeyBase::kRootCurrentUser);
    // A separate copy serves as the default, since m_strPath itself receives the result.
    CString strCurrent = m_strPath;
    key.ReadString(m_strName, strCurrent, m_strPath);
    ValidateFolderPath(m_strPath, TRUE);
}

void CUserFolder::SetPath(LPCWSTR pszPath, BOOL bStore)
{
    m_strPath = pszPath ? pszPath : u"";
    NormalizeFolderPath(m_strPath);
    ValidateFolderPath(m_strPath, TRUE);
    // Storing comes last, so the registry gets the validated path, not the raw argument.
    if (bStore)
        Store();
}

BOOL CUserFolder::Store()
{
    CRegKeyBase key(GetAppRegistryKeyPath(), kUserPathsKey, TRUE, CRegKeyBase::kRootCurrentUser);
    return key.WriteString(m_strName, m_strPath);
}

void CUserFolder::SetDefaultPath(LPCWSTR pszPath)
{
    m_strDefaultPath = pszPath ? pszPath : u"";
    NormalizeFolderPath(m_strDefaultPath);
    ValidateFolderPath(m_strDefaultPath, TRUE);
}
