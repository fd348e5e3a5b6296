#pragma once

// The program-wide access to the shell namespace: the allocator, the desktop folder, ID lists,
// display names, the small-icon list and the translation between the paths the user sees
// (beginning with "My Computer", "My Documents" or the network's name) and the parsing names
// the namespace accepts.
// Ownership: one instance, made by GetInstance, deleted by DestroyInstance at exit. ID lists
// handed out are the caller's (Free). Threads: [ui].

#include "CString.h"
#include "CImageList.h"
#include "ShlObj.h"

class CShellNamespace
{
public:
    // Made (and initialised) on first call; initialisation failures throw COleException*.
    static CShellNamespace* GetInstance();
    static void DestroyInstance();
    // [ui] Whether the instance exists (made and not yet destroyed).
    static BOOL HasInstance() { return s_instance != nullptr ? TRUE : FALSE; }

    // Obtains the allocator, desktop folder, Network and My Documents lists and the icon list,
    // releasing the earlier ones first. Throws COleException* when the allocator, the desktop
    // folder or the icon list cannot be obtained, after releasing what it obtained.
    void Init();
    void Release();

    void* Alloc(size_t bytes);
    // Throws COleException* when there is no allocator.
    void Free(LPITEMIDLIST pidl);

    static UINT GetSize(LPCITEMIDLIST pidl);
    static UINT GetItemCount(LPCITEMIDLIST pidl);
    // The item n positions on (0: the list itself; the count: the terminator); null past it.
    static LPCITEMIDLIST GetItem(LPCITEMIDLIST pidl, UINT n);
    LPITEMIDLIST CopyIDList(LPCITEMIDLIST pidl);
    LPITEMIDLIST CopyFirstItem(LPCITEMIDLIST pidl);
    static BOOL IsSameItem(LPCITEMIDLIST a, LPCITEMIDLIST b);
    // True when b is a or lies inside it.
    static BOOL IsPrefixOf(LPCITEMIDLIST a, LPCITEMIDLIST b);
    // Null on failure; the caller frees the list.
    LPITEMIDLIST GetSpecialFolderIDList(int csidl);

    // A new reference (the caller releases it). Throws COleException* on failure.
    IShellFolder* GetDesktopFolder();
    void StrRetToString(STRRET* strret, LPCITEMIDLIST item, CString& out);
    CString GetSpecialFolderName(int csidl);
    CString GetSpecialFolderParsingName(int csidl);
    static CString GetMyDocumentsParsingName();
    const CString& GetMyDocumentsPath();

    // The absolute list of a path, or null; attributes requested in and answered out.
    LPITEMIDLIST ParsePath(LPCWSTR path, ULONG* attributes = nullptr);
    BOOL PathExists(LPCWSTR path);
    BOOL IsFolder(LPCWSTR path);
    static BOOL IsUncPath(LPCWSTR path);
    BOOL IsUnderNetwork(LPCITEMIDLIST pidl) const;
    void ToParsingPath(CString& path);
    void ToFriendlyPath(CString& path);
    static int CountPathComponents(LPCWSTR path);
    // Copies the first n components of the path (buffer of MAX_PATH characters); TRUE when
    // n components were found. The UNC flag tells whether the path starts with two backslashes.
    static BOOL CopyPathComponents(LPCWSTR path, LPWSTR buffer, BOOL* unc, int n);

    // The core's two shell questions (CoreUiHooks' pfnIsShellFolder and pfnGetDrivesFolderName),
    // for the application to install: IsFolder of the path, and the drives folder's in-folder
    // name; FALSE and an empty text when the namespace cannot be reached.
    static BOOL HookIsShellFolder(LPCWSTR path);
    static LPCWSTR HookGetDrivesFolderName();

    CImageList& GetSystemImageList() { return m_systemImages; }
    LPCITEMIDLIST GetNetworkIDList() const { return m_pidlNetwork; }
    LPCITEMIDLIST GetMyDocumentsIDList() const { return m_pidlMyDocuments; }

private:
    CShellNamespace() = default;
    ~CShellNamespace();
    // The desktop's name of a special folder in a SHGDN_* form; empty on failure.
    CString SpecialFolderDisplayName(int csidl, DWORD flags);
    CShellNamespace(const CShellNamespace&) = delete;
    CShellNamespace& operator=(const CShellNamespace&) = delete;

    static CShellNamespace* s_instance;

    IMalloc* m_malloc = nullptr;
    CImageList m_systemImages;
    LPITEMIDLIST m_pidlNetwork = nullptr;
    LPITEMIDLIST m_pidlMyDocuments = nullptr;
    IShellFolder* m_desktop = nullptr;
    CString m_myDocumentsPath;
    // The special folders' names, read at initialisation (the path translations use them).
    CString m_drivesName, m_drivesParsingName, m_myDocumentsName, m_networkName, m_networkParsingName;
    bool m_initialised = false;
};

// The last "." after the last space or backslash, or the terminating zero when there is none.
LPCWSTR FindExtension(LPCWSTR path);
