/*
 * Turns text into a usable folder path in place, with IsFolderPath as the shared test of the
 * result; the caller's string may be changed even when the answer is FALSE.
 */
#include "UserFolderPaths.h"

#include "CoreUiHooks.h"
#include "FolderPaths.h"

BOOL IsFolderPath(CString& strPath)
{
    int nLength = strPath.GetLength();
    if (nLength > 3 && strPath[nLength - 1] == u'\\')
        strPath = strPath.Left(nLength - 1);
    return GetCoreUiHooks().pfnIsShellFolder(strPath);
}

BOOL NormalizeFolderPath(CString& strPath)
{
    strPath.Trim(u' ');
    if (IsFolderPath(strPath))
        return TRUE;
    if (strPath.GetLength() >= MAX_PATH)
        return FALSE;
    WCHAR szDrive[_MAX_DRIVE] = {};
    WCHAR szDir[_MAX_DIR] = {};
    // C:\Music\a.wav splits into C: and \Music\, so the second test is made on C:\Music\.
    _wsplitpath(strPath, szDrive, szDir, nullptr, nullptr);
    strPath = szDrive;
    strPath += szDir;
    return IsFolderPath(strPath);
}

CString GetNormalizedFallbackFolder()
{
    CString strFolder = GetUserContentFolderPath();
    NormalizeFolderPath(strFolder);
    return strFolder;
}

BOOL ValidateFolderPath(CString& strPath, BOOL bSubstitute)
{
    LPCWSTR pszDrives = GetCoreUiHooks().pfnGetDrivesFolderName();
    if (pszDrives && pszDrives[0] && strPath.Find(pszDrives) == 0)
        return TRUE;
    strPath.Trim(u' ');
    if (!strPath.IsEmpty() && IsFolderPath(strPath))
        return TRUE;
    if (!bSubstitute)
        return FALSE;
    strPath = GetUserContentFolderPath();
    return NormalizeFolderPath(strPath);
}
