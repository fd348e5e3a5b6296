#pragma once

// The shell namespace over this machine's files, in the program's path form (docs/paths.md).
//
// The desktop is a virtual root holding My Documents (the XDG documents folder, else the home
// folder), My Computer and My Network Places. My Computer holds C: (the host root) and one
// drive per one-letter folder of the drive folder (MORVANE_DRIVES, default "/mnt"). The network
// folder is empty; network (UNC) paths do not parse. A hidden item is a name starting with ".".
//
// ID lists hold items of this layer's own making: a 16-bit byte count (counting itself), a
// kind byte, a flag byte and the kind's data (for a file or folder, its host name as stored
// on disk). The same item always has the same bytes, so items compare byte by byte. Lists are
// allocated with the task allocator (CoTaskMemAlloc, SHGetMalloc) and freed by their holder.
//
// Threads: [ui] unless marked. Folder objects are COM-counted.

#include "Win32.h"
#include "ObjIdl.h"
#include "Unknwn.h"

struct IBindCtx;

#include <functional>
#include <string>

#pragma pack(push, 1)
struct SHITEMID
{
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST
{
    SHITEMID mkid;
};
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef const ITEMIDLIST* PCUIDLIST_RELATIVE;

// A name handed back by a folder.
#define STRRET_WSTR 0x0000
#define STRRET_OFFSET 0x0001
#define STRRET_CSTR 0x0002
struct STRRET
{
    UINT uType;
    union
    {
        WCHAR* pOleStr;
        UINT uOffset;
        char cStr[MAX_PATH];
    };
};
typedef STRRET* LPSTRRET;

// Display-name forms.
#define SHGDN_NORMAL 0x0000
#define SHGDN_INFOLDER 0x0001
#define SHGDN_FOREDITING 0x1000
#define SHGDN_FORADDRESSBAR 0x4000
#define SHGDN_FORPARSING 0x8000

// Enumeration contents.
#define SHCONTF_FOLDERS 0x0020
#define SHCONTF_NONFOLDERS 0x0040
#define SHCONTF_INCLUDEHIDDEN 0x0080

// Item attributes.
#define SFGAO_CANCOPY 0x00000001L
#define SFGAO_CANMOVE 0x00000002L
#define SFGAO_CANRENAME 0x00000010L
#define SFGAO_CANDELETE 0x00000020L
#define SFGAO_READONLY 0x00040000L
#define SFGAO_HIDDEN 0x00080000L
#define SFGAO_STREAM 0x00400000L
#define SFGAO_BROWSABLE 0x08000000L
#define SFGAO_FILESYSANCESTOR 0x10000000L
#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L
#define SFGAO_HASSUBFOLDER 0x80000000L
typedef ULONG SFGAOF;

// Special folders.
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_DRIVES 0x0011
#define CSIDL_NETWORK 0x0012
#define CSIDL_INTERNET_CACHE 0x0020

struct IEnumIDList : public IUnknown
{
    virtual HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumIDList** ppenum) = 0;

protected:
    ~IEnumIDList() = default;
};
typedef IEnumIDList* LPENUMIDLIST;
MORVANE_DEFINE_IID(IEnumIDList, 0x000214F2, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// A folder of the namespace. Lists given to a folder are relative to it (several items allowed).
// BindToStorage, CreateViewObject, GetUIObjectOf and SetNameOf are not offered here (E_NOTIMPL).
struct IShellFolder : public IUnknown
{
    // The list of a display name relative to this folder (the desktop takes full paths and the
    // special folders' "::{...}" names); ERROR_FILE_NOT_FOUND for a missing item,
    // ERROR_BAD_NETPATH for a network path, E_INVALIDARG for a malformed one.
    virtual HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten,
                                     LPITEMIDLIST* ppidl, ULONG* pdwAttributes) = 0;
    // S_FALSE (and no enumerator) when the folder cannot be read.
    virtual HRESULT EnumObjects(HWND hwnd, DWORD grfFlags, IEnumIDList** ppenumIDList) = 0;
    // IID_IShellFolder only. Refuses an item that is no folder, cannot be read, has a name that
    // is not UTF-8, or is a link back to a folder on its own path.
    virtual HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) = 0;
    virtual HRESULT BindToStorage(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) = 0;
    // Column 0: folders first, then names without regard to case (then bytes, so only the same
    // item compares equal). The order is the signed low 16 bits of a success code.
    virtual HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) = 0;
    virtual HRESULT CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv) = 0;
    virtual HRESULT GetAttributesOf(UINT cidl, PCUITEMID_CHILD* apidl, SFGAOF* rgfInOut) = 0;
    virtual HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, PCUITEMID_CHILD* apidl, REFIID riid, UINT* rgfReserved,
                                  void** ppv) = 0;
    // Always STRRET_WSTR (free pOleStr with the task allocator).
    virtual HRESULT GetDisplayNameOf(PCUIDLIST_RELATIVE pidl, DWORD uFlags, STRRET* pName) = 0;
    virtual HRESULT SetNameOf(HWND hwnd, PCUIDLIST_RELATIVE pidl, LPCWSTR pszName, DWORD uFlags,
                              LPITEMIDLIST* ppidlOut) = 0;

protected:
    ~IShellFolder() = default;
};
typedef IShellFolder* LPSHELLFOLDER;
MORVANE_DEFINE_IID(IShellFolder, 0x000214E6, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The icon of an item (folders here do not offer it; callers fall back on SHGetFileInfo).
struct IShellIcon : public IUnknown
{
    virtual HRESULT GetIconOf(PCUITEMID_CHILD pidl, UINT flags, int* pIconIndex) = 0;

protected:
    ~IShellIcon() = default;
};
MORVANE_DEFINE_IID(IShellIcon, 0x000214E5, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The task allocator (lists and names are allocated with it).
HRESULT SHGetMalloc(IMalloc** ppMalloc);
// A new reference on the desktop folder.
HRESULT SHGetDesktopFolder(IShellFolder** ppshf);
// The absolute list of a special folder (CSIDL_*); E_INVALIDARG for one this layer does not know.
HRESULT SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST* ppidl);
// The program-form path of a file-system special folder (CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY,
// CSIDL_INTERNET_CACHE: the user's cache folder).
BOOL SHGetSpecialFolderPath(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
// The program-form path of an absolute list; FALSE for a virtual item.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPWSTR pszPath);
// Frees a list (ILFree).
void ILFree(LPITEMIDLIST pidl);

// File information: the small-icon list of this layer's pictures and the item's index in it.
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_PIDL 0x000000008
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_TYPENAME 0x000000400
#define SHGFI_ATTRIBUTES 0x000000800
#define SHGFI_SYSICONINDEX 0x000004000
struct SHFILEINFOW
{
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
};
typedef SHFILEINFOW SHFILEINFO;
// The pictures of the small-icon list, in their order.
enum ShellIconIndex
{
    kShellIconComputer = 0,
    kShellIconDrive,
    kShellIconFolder,
    kShellIconFolderOpen,
    kShellIconDocuments,
    kShellIconNetwork,
    kShellIconFile,
    kShellIconWave,
    kShellIconMidi,
    kShellIconPattern,
    kShellIconCount
};
// pszPath is a program-form path, or an absolute list with SHGFI_PIDL. With SHGFI_SYSICONINDEX
// answers the image list (never destroy it), else non-zero on success; 0 for an item that
// does not exist (unless SHGFI_USEFILEATTRIBUTES, which looks only at the name and the
// directory attribute).
DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags);

// Opening an item with the desktop's program: xdg-open with the host path as its one argument,
// never through a shell.
#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_IDLIST 0x00000004
struct SHELLEXECUTEINFOW
{
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIconOrMonitor;
    HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;
// TRUE when the opener started (hInstApp > 32); FALSE with ERROR_FILE_NOT_FOUND for a file that
// does not exist, ERROR_BAD_NETPATH for a network path, ERROR_NO_ASSOCIATION when xdg-open
// cannot be started. Parameters and directory are not passed on.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo);
// [any] A test hook: while set, ShellExecuteEx hands it the program and its arguments instead
// of starting anything, and answers its result. Empty restores the real call.
using ShellExecuteHook = std::function<BOOL(const std::string& program, const std::string& argument)>;
void SetShellExecuteHook(ShellExecuteHook hook);

#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif
