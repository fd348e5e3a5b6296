/*
 * Finds the program's folder and the user's folders, and creates missing folders level by level.
 * The program folder and the user folders each have an override, guarded by its own mutex, that is
 * used when it is not empty. Without one, a user folder is composed as a host path, converted to a
 * Windows path and created, and the program folder is the fallback if that fails.
 */
#include "FolderPaths.h"

#include "PathApi.h"
#include "UserFolders.h"

#include <cstdlib>
#include <mutex>
#include <string>

BOOL GetModuleFolderPath(HMODULE hModule, LPWSTR pszBuffer, DWORD cchBuffer, LPCWSTR pszFileName)
{
    if (!pszBuffer || cchBuffer == 0)
        return FALSE;
    pszBuffer[0] = 0;
    WCHAR szModule[MAX_PATH + 1] = {};
    DWORD cch = GetModuleFileName(hModule, szModule, MAX_PATH);
    // A count that reaches the buffer size means the name was cut off, so it is refused instead of
    // yielding a wrong folder.
    if (cch == 0 || cch >= MAX_PATH)
        return FALSE;
    szModule[cch] = 0;
    std::u16string path(szModule);
    size_t slash = path.rfind(u'\\');
    std::u16string result;
    if (pszFileName)
    {
        // Keeps the backslash so that the file name can follow directly; without a backslash in
        // the module path the file name stands alone.
        result = (slash == std::u16string::npos) ? std::u16string() : path.substr(0, slash + 1);
        result += pszFileName;
    }
    else if (slash == std::u16string::npos)
    {
        result.clear();
    }
    else if (slash == 2 && path[1] == u':')
    {
        result = path.substr(0, 3);  // the drive root keeps its backslash
    }
    else
    {
        result = path.substr(0, slash);
    }
    if (result.size() + 1 > cchBuffer)
    {
        // On this path the buffer receives the full module path although the answer is FALSE, so
        // callers must test the answer and not whether the buffer is empty.
        if (path.size() + 1 <= cchBuffer)
            lstrcpyn(pszBuffer, path.c_str(), static_cast<int>(cchBuffer));
        return FALSE;
    }
    lstrcpyn(pszBuffer, result.c_str(), static_cast<int>(cchBuffer));
    return TRUE;
}

namespace
{
BOOL MakeFolder(const std::u16string& path)
{
    DWORD dwAttributes = GetFileAttributes(path.c_str());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES)
        return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
    if (CreateDirectory(path.c_str(), nullptr))
        return TRUE;
    // Another process may create the folder between the first test and CreateDirectory; that
    // counts as success when it is a folder.
    return GetLastError() == ERROR_ALREADY_EXISTS &&
           (GetFileAttributes(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
}  // namespace

HRESULT CreateFolderPath(LPCWSTR pszPath)
{
    if (!pszPath || !pszPath[0])
        return E_FAIL;
    WCHAR szFull[MAX_PATH + 1] = {};
    if (!_wfullpath(szFull, pszPath, MAX_PATH))
        return E_FAIL;
    std::u16string path(szFull);
    // start skips the root, which cannot be created. For C:\Music\Sets it is 3, so the loop first
    // finds the backslash at 8 and makes C:\Music; the last level is made after the loop.
    size_t start = 0;
    if (path.size() >= 2 && path[1] == u':')
        start = (path.size() > 2 && path[2] == u'\\') ? 3 : 2;
    else if (path.compare(0, 2, u"\\\\") == 0)
        start = 2;
    else if (!path.empty() && path[0] == u'\\')
        start = 1;
    for (size_t pos = path.find(u'\\', start); pos != std::u16string::npos; pos = path.find(u'\\', pos + 1))
    {
        // At a doubled backslash the level before it has already been handled.
        if (pos == 0 || path[pos - 1] == u'\\')
            continue;
        if (!MakeFolder(path.substr(0, pos)))
            return E_FAIL;
    }
    // A path ending in a backslash had its last level made in the loop, and a bare drive root
    // needs nothing made.
    if (path.back() != u'\\' && !MakeFolder(path))
        return E_FAIL;
    return S_OK;
}

namespace
{
std::mutex s_programFolderLock;
CString s_strProgramFolder;  // guarded by s_programFolderLock; empty: the program's own
}  // namespace

CString GetProgramFolderPath()
{
    {
        // The copy is returned under the lock, which is released before the module is queried.
        std::lock_guard<std::mutex> lock(s_programFolderLock);
        if (!s_strProgramFolder.IsEmpty())
            return s_strProgramFolder;
    }
    WCHAR szFolder[MAX_PATH + 1] = {};
    // Without a file name the result is shorter than the module path, so it fits; if the module
    // path cannot be had, the folder is empty.
    GetModuleFolderPath(nullptr, szFolder, MAX_PATH, nullptr);
    return CString(szFolder);
}

void SetProgramFolderPath(LPCWSTR pszFolder)
{
    std::lock_guard<std::mutex> lock(s_programFolderLock);
    // Null or an empty text removes the override.
    s_strProgramFolder = pszFolder ? pszFolder : u"";
}

namespace
{
std::mutex s_userFoldersLock;
CString s_strUserFolders;  // guarded by s_userFoldersLock; empty: the user's own

// The folder a host path names, made when missing; the program folder when it cannot be.
CString MadeUserFolder(const std::string& host)
{
    {
        std::lock_guard<std::mutex> lock(s_userFoldersLock);
        // The one override serves for both the content and the data folder, and is returned as it
        // stands, without being created.
        if (!s_strUserFolders.IsEmpty())
            return s_strUserFolders;
    }
    const CString strFolder(WindowsPathFromHost(host.c_str()).c_str());
    if (strFolder.IsEmpty() || FAILED(CreateFolderPath(strFolder)))
        return GetProgramFolderPath();
    return strFolder;
}

std::string Below(std::string folder, const char* pszName)
{
    // Adds a slash only where needed: both /a and /a/ lead to /a/name, and an empty folder gives
    // /name.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + pszName;
}
}  // namespace

CString GetUserContentFolderPath()
{
    return MadeUserFolder(Below(HostMusicFolder(), "Morvane"));
}

CString GetUserDataFolderPath()
{
    return MadeUserFolder(Below(HostDataFolder(), "morvane"));
}

void SetUserFoldersPath(LPCWSTR pszFolder)
{
    std::lock_guard<std::mutex> lock(s_userFoldersLock);
    // As with the program folder, null or empty text brings back the user's own folders.
    s_strUserFolders = pszFolder ? pszFolder : u"";
}
