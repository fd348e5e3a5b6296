// The namespace's calls: the allocator, the desktop, special folders, file information and
// opening an item with the desktop's program.

#include "CHostShellFolder.h"
#include "ShellIcons.h"
#include "ShlObj.h"
#include "FileApi.h"
#include "PathApi.h"
#include "TextApi.h"
#include "UserFolders.h"
#include "ComApi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace
{
    // Guards g_hook, which is replaced by SetShellExecuteHook and copied by ShellExecuteEx.
    std::mutex g_hookLock;
    ShellExecuteHook g_hook;

    bool SpecialFolderItems(int csidl, shellns::ItemPath& items)
    {
        switch (csidl)
        {
        case CSIDL_DESKTOP:
            // The desktop is the root of the namespace, so its path is the empty one and nothing
            // is added.
            return true;
        case CSIDL_PERSONAL:
            items.push_back(shellns::VirtualItem(shellns::kVirtualDocuments));
            return true;
        case CSIDL_DRIVES:
            items.push_back(shellns::VirtualItem(shellns::kVirtualComputer));
            return true;
        case CSIDL_NETWORK:
            items.push_back(shellns::VirtualItem(shellns::kVirtualNetwork));
            return true;
        default:
            return false;
        }
    }

    // Cuts the text to fit and ends it with a NUL: a capacity of 80 keeps at most 79 characters.
    // The capacity must be at least 1, or the subtraction wraps round.
    void CopyText(WCHAR* dest, size_t capacity, const std::u16string& text)
    {
        const size_t n = std::min(text.size(), capacity - 1);
        std::memcpy(dest, text.data(), n * sizeof(WCHAR));
        dest[n] = 0;
    }

    // Builds the type text from the item alone, without looking at the file's content. "take.mid"
    // gives "MID File"; "take" and "take." both give plain "File", since there is no extension to
    // show.
    std::u16string TypeName(const shellns::ItemPath& items)
    {
        if (items.empty() || items.back().kind != shellns::kKindEntry)
            return u"System Folder";
        if (items.back().IsFolder())
            return u"File Folder";
        const std::string& name = items.back().data;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot + 1 == name.size())
            return u"File";
        std::u16string ext = FromUtf8(name.substr(dot + 1));
        for (auto& ch : ext)
            ch = towupper(ch);
        return ext + u" File";
    }
} // namespace

HRESULT SHGetMalloc(IMalloc** ppMalloc)
{
    return CoGetMalloc(MEMCTX_TASK, ppMalloc);
}

// An empty item path stands for the desktop. The new object starts with one reference, which
// passes to the caller.
HRESULT SHGetDesktopFolder(IShellFolder** ppshf)
{
    if (!ppshf)
        return E_POINTER;
    *ppshf = new CHostShellFolder(shellns::ItemPath());
    return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl)
{
    if (!ppidl)
        return E_POINTER;
    *ppidl = nullptr;
    shellns::ItemPath items;
    if (!SpecialFolderItems(csidl, items))
        return E_INVALIDARG;
    *ppidl = shellns::MakeIdList(items);
    return *ppidl ? S_OK : E_OUTOFMEMORY;
}

BOOL SHGetSpecialFolderPath(HWND, LPWSTR pszPath, int csidl, BOOL fCreate)
{
    if (!pszPath)
        return FALSE;
    // Emptied first, so the failures below leave an empty string behind.
    pszPath[0] = 0;
    std::string host;
    if (csidl == CSIDL_PERSONAL)
        host = shellns::DocumentsHostFolder();
    else if (csidl == CSIDL_DESKTOPDIRECTORY)
        host = shellns::DesktopHostFolder();
    else if (csidl == CSIDL_INTERNET_CACHE)
        host = HostCacheFolder();
    else
        return FALSE;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
    {
        // mkdir makes only the last level; when the parent folder is missing too, the call fails.
        if (!fCreate || ::mkdir(host.c_str(), 0777) != 0)
            return FALSE;
    }
    std::u16string path = WindowsPathFromHost(host.c_str());
    // Trailing backslashes go, but the length limit of 3 keeps the one in a drive root such as
    // "C:\".
    while (path.size() > 3 && path.back() == u'\\')
        path.pop_back();
    CopyText(pszPath, MAX_PATH, path);
    return TRUE;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPWSTR pszPath)
{
    if (!pszPath)
        return FALSE;
    pszPath[0] = 0;
    shellns::ItemPath items;
    if (!pidl || !shellns::DecodeIdList(pidl, items) || items.empty())
        return FALSE;
    const shellns::Item& last = items.back();
    // Of the virtual items only the documents folder has a path to give; the others, and the
    // desktop's empty list above, are refused.
    if (last.kind == shellns::kKindVirtual && last.data[0] != shellns::kVirtualDocuments)
        return FALSE;
    std::u16string path;
    if (last.kind == shellns::kKindVirtual)
    {
        WCHAR buffer[MAX_PATH];
        if (!SHGetSpecialFolderPath(nullptr, buffer, CSIDL_PERSONAL, FALSE))
            return FALSE;
        path = buffer;
    }
    else
    {
        path = shellns::NameOf(items, SHGDN_FORPARSING);
    }
    // A path of MAX_PATH characters would leave no room for the NUL, and CopyText would shorten it
    // silently, so it is refused here.
    if (path.size() >= MAX_PATH)
        return FALSE;
    CopyText(pszPath, MAX_PATH, path);
    return TRUE;
}

void ILFree(LPITEMIDLIST pidl)
{
    CoTaskMemFree(pidl);
}

// Turns the input into an item path in one of three ways, then fills the fields asked for from
// that path. SHGFI_PIDL wins over SHGFI_USEFILEATTRIBUTES and means pszPath really points to an
// item list. Apart from hIcon, which is cleared, fields not asked for keep what the caller had in
// them.
DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags)
{
    if (!pszPath || (psfi && cbFileInfo < sizeof(SHFILEINFO)))
        return 0;
    shellns::ItemPath items;
    if (uFlags & SHGFI_PIDL)
    {
        if (!shellns::DecodeIdList(reinterpret_cast<LPCITEMIDLIST>(pszPath), items))
            return 0;
    }
    else if (uFlags & SHGFI_USEFILEATTRIBUTES)
    {
        // The item is made up from the last part of the path and the caller's attributes, so the
        // file need not exist: "C:\Songs\a.mid" becomes an entry named "a.mid". A path ending in a
        // slash leaves no name and gets "." instead.
        std::u16string path(pszPath);
        const size_t slash = path.find_last_of(u"\\/");
        shellns::Item item;
        item.kind = shellns::kKindEntry;
        item.flags = (dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? shellns::kItemFolder : 0;
        item.data = ToUtf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
        if (item.data.empty())
            item.data = ".";
        items.push_back(item);
    }
    else if (FAILED(shellns::ParseName(shellns::ItemPath(), pszPath, items)))
    {
        return 0;
    }
    if (psfi)
    {
        psfi->hIcon = nullptr;
        if (uFlags & SHGFI_SYSICONINDEX)
            psfi->iIcon = shellns::IconOf(items, (uFlags & SHGFI_OPENICON) != 0);
        if (uFlags & SHGFI_ATTRIBUTES)
            psfi->dwAttributes = shellns::AttributesOf(items, 0xFFFFFFFF);
        if (uFlags & SHGFI_DISPLAYNAME)
            CopyText(psfi->szDisplayName, MAX_PATH, shellns::NameOf(items, SHGDN_NORMAL));
        if (uFlags & SHGFI_TYPENAME)
            CopyText(psfi->szTypeName, 80, TypeName(items));
    }
    // With this flag the result is the image list that iIcon indexes; otherwise 1 just reports
    // success.
    if (uFlags & SHGFI_SYSICONINDEX)
        return reinterpret_cast<DWORD_PTR>(shellns::SmallIconList());
    return 1;
}

void SetShellExecuteHook(ShellExecuteHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    // Storing an empty hook brings back the direct start of xdg-open.
    g_hook = std::move(hook);
}

// Resolves the request to one argument, an address or a host path, and gives it to the hook if one
// is set or else to xdg-open. The outcome goes into hInstApp as well as the return value; by
// Windows convention values above 32 mean success. hProcess stays null, so callers have no process
// to wait on.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo)
{
    if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFO))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pExecInfo->hProcess = nullptr;
    std::u16string path;
    // An item list takes precedence over lpFile. If it does not decode, the path stays empty and
    // lpFile is not tried.
    if ((pExecInfo->fMask & SEE_MASK_IDLIST) && pExecInfo->lpIDList)
    {
        shellns::ItemPath items;
        if (shellns::DecodeIdList(static_cast<LPCITEMIDLIST>(pExecInfo->lpIDList), items))
            path = shellns::NameOf(items, SHGDN_FORPARSING);
    }
    else if (pExecInfo->lpFile)
    {
        path = pExecInfo->lpFile;
    }
    // Addresses go to the opener as they stand; paths go as this machine's path.
    std::string argument;
    const size_t colon = path.find(u"://");
    if (colon != std::u16string::npos && colon > 1)
    {
        argument = ToUtf8(path);
    }
    else
    {
        shellns::ItemPath items;
        const HRESULT hr = shellns::ParseName(shellns::ItemPath(), path, items);
        argument = SUCCEEDED(hr) ? shellns::HostPathOf(items) : std::string();
        // Empty covers both a name that did not parse and an item without a host path. Only the
        // network error is told apart; the rest reports file not found.
        if (argument.empty())
        {
            const bool network = hr == HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
            pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(network ? 53 : 2));
            SetLastError(network ? ERROR_BAD_NETPATH : ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    }
    ShellExecuteHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        // The hook is copied under the lock and called after its release, so it can call
        // SetShellExecuteHook itself without a deadlock.
        hook = g_hook;
    }
    BOOL started = FALSE;
    if (hook)
    {
        started = hook("xdg-open", argument);
    }
    else
    {
        // The argument goes straight to the program without a shell, so spaces and quotes in a
        // path need no escaping.
        const char* argv[] = {"xdg-open", argument.c_str(), nullptr};
        pid_t pid = 0;
        // Zero means the process was started; whether xdg-open then finds a program for the item
        // is not known here.
        if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        {
            started = TRUE;
            // The opener ends at once; a thread of its own collects it.
            std::thread([pid]() {
                // Without this wait the ended child would remain as a zombie. The thread holds its
                // own copy of pid, as it can outlive this call.
                int status = 0;
                ::waitpid(pid, &status, 0);
            }).detach();
        }
    }
    if (!started)
    {
        pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(31));
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    return TRUE;
}
