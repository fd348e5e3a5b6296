/*
 * Resolves paths and shell ID lists against the desktop folder through one shared instance, made
 * on demand. Init obtains the allocator first, then the desktop folder, and reads the folder names
 * last, because those steps build on each other. ParsePath swaps a friendly prefix for its parsing
 * name and lets the desktop folder parse the result; PathExists and IsFolder rest on it. The list
 * helpers walk items that start with their own 16-bit size, up to an item of size 0.
 */
#include "CShellNamespace.h"

#include "TextApi.h"
#include "COleException.h"

#include <cstring>

CShellNamespace* CShellNamespace::s_instance = nullptr;

namespace
{
    const WCHAR kMyDocumentsParsingName[] = u"::{450d8fba-ad25-11d0-98a8-0800361b1103}";

    USHORT ItemSize(LPCITEMIDLIST item)
    {
        // Copied bytewise because an item inside a list may start at an odd address. The size
        // includes these two bytes.
        USHORT cb;
        std::memcpy(&cb, item, sizeof(cb));
        return cb;
    }

    LPCITEMIDLIST NextItem(LPCITEMIDLIST item)
    {
        return reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(item) + ItemSize(item));
    }

    // When text begins with from, from is replaced by to; otherwise text stays.
    void ReplacePrefix(const CString& from, const CString& to, CString& text)
    {
        // An empty prefix, such as a folder name that could not be read, leaves the text alone.
        // The length test also keeps the comparison below within the text.
        if (from.IsEmpty() || text.GetLength() < from.GetLength())
            return;
        // Compares raw characters, so upper and lower case differ.
        if (std::memcmp(text.GetString(), from.GetString(), static_cast<size_t>(from.GetLength()) * sizeof(WCHAR)) != 0)
            return;
        text.Delete(0, from.GetLength());
        text.Insert(0, to);
    }
} // namespace

CShellNamespace* CShellNamespace::GetInstance()
{
    if (!s_instance)
    {
        auto* instance = new CShellNamespace;
        // The instance is published only after Init succeeds; a failure deletes it and passes the
        // exception on, and the next call tries again. Nothing here locks.
        try
        {
            instance->Init();
        }
        catch (...)
        {
            delete instance;
            throw;
        }
        s_instance = instance;
    }
    return s_instance;
}

void CShellNamespace::DestroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

CShellNamespace::~CShellNamespace()
{
    Release();
}

void CShellNamespace::Init()
{
    if (m_initialised)
        Release();
    // The allocator comes first because Free, used in the later steps, throws without it.
    HRESULT hr = SHGetMalloc(&m_malloc);
    if (FAILED(hr))
    {
        Release();
        AfxThrowOleException(hr);
    }
    hr = SHGetDesktopFolder(&m_desktop);
    if (FAILED(hr))
    {
        Release();
        AfxThrowOleException(hr);
    }
    // A missing Network or My Documents list is tolerated and stays null, unlike the allocator,
    // the desktop folder and the icon list.
    m_pidlNetwork = GetSpecialFolderIDList(CSIDL_NETWORK);
    // ParseDisplayName takes a non-const buffer, hence a local array; its text must stay equal to
    // kMyDocumentsParsingName.
    WCHAR name[] = u"::{450d8fba-ad25-11d0-98a8-0800361b1103}";
    if (FAILED(m_desktop->ParseDisplayName(nullptr, nullptr, name, nullptr, &m_pidlMyDocuments, nullptr)))
        m_pidlMyDocuments = nullptr;
    LPITEMIDLIST desktop = GetSpecialFolderIDList(CSIDL_DESKTOP);
    SHFILEINFO info = {};
    // With SHGFI_PIDL the first argument is an ID list instead of a path, and with
    // SHGFI_SYSICONINDEX the return value is the system image list.
    auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(reinterpret_cast<LPCWSTR>(desktop), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON));
    // Freed before the icon list is checked, because Release gives up the allocator that Free
    // needs.
    if (desktop)
        Free(desktop);
    if (!images)
    {
        Release();
        AfxThrowOleException(E_FAIL);
    }
    m_systemImages.Attach(images);
    // These reads go through m_desktop, so they must follow its creation. A name that cannot be
    // read stays empty, and ReplacePrefix then skips it.
    m_drivesName = GetSpecialFolderName(CSIDL_DRIVES);
    m_drivesParsingName = GetSpecialFolderParsingName(CSIDL_DRIVES);
    m_myDocumentsName = GetSpecialFolderName(CSIDL_PERSONAL);
    m_networkName = GetSpecialFolderName(CSIDL_NETWORK);
    m_networkParsingName = GetSpecialFolderParsingName(CSIDL_NETWORK);
    m_initialised = true;
}

void CShellNamespace::Release()
{
    if (m_desktop)
    {
        m_desktop->Release();
        m_desktop = nullptr;
    }
    // The image list belongs to the shell, so it is detached rather than destroyed.
    m_systemImages.Detach();
    // The ID lists go back to the allocator before it is released itself. Clearing the pointers
    // makes a second Release harmless, as when the destructor follows a failed Init.
    if (m_malloc)
    {
        if (m_pidlNetwork)
            m_malloc->Free(m_pidlNetwork);
        if (m_pidlMyDocuments)
            m_malloc->Free(m_pidlMyDocuments);
        m_malloc->Release();
        m_malloc = nullptr;
    }
    m_pidlNetwork = nullptr;
    m_pidlMyDocuments = nullptr;
    m_initialised = false;
}

void* CShellNamespace::Alloc(size_t bytes)
{
    return m_malloc ? m_malloc->Alloc(bytes) : nullptr;
}

void CShellNamespace::Free(LPITEMIDLIST pidl)
{
    if (!m_malloc)
        AfxThrowOleException(E_UNEXPECTED);
    m_malloc->Free(pidl);
}

UINT CShellNamespace::GetSize(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return 0;
    // Starts with the two bytes of the terminator: items of 20 and 58 bytes give 2 + 20 + 58 = 80,
    // and an empty list gives 2.
    UINT size = sizeof(USHORT);
    for (; ItemSize(pidl) != 0; pidl = NextItem(pidl))
        size += ItemSize(pidl);
    return size;
}

UINT CShellNamespace::GetItemCount(LPCITEMIDLIST pidl)
{
    UINT count = 0;
    for (; pidl && ItemSize(pidl) != 0; pidl = NextItem(pidl))
        ++count;
    return count;
}

LPCITEMIDLIST CShellNamespace::GetItem(LPCITEMIDLIST pidl, UINT n)
{
    for (UINT i = 0; pidl && i < n; ++i)
    {
        // The terminator has size 0, so stepping on from it would stay in place; null tells the
        // caller that n lies past the end.
        if (ItemSize(pidl) == 0)
            return nullptr;
        pidl = NextItem(pidl);
    }
    return pidl;
}

LPITEMIDLIST CShellNamespace::CopyIDList(LPCITEMIDLIST pidl)
{
    const UINT size = GetSize(pidl);
    // Only a null list has size 0; an empty one still has its terminator and is copied.
    if (size == 0)
        return nullptr;
    auto* copy = static_cast<LPITEMIDLIST>(Alloc(size));
    if (copy)
        std::memcpy(copy, pidl, size);
    return copy;
}

LPITEMIDLIST CShellNamespace::CopyFirstItem(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return nullptr;
    const USHORT cb = ItemSize(pidl);
    // Two extra bytes hold a new terminator, which makes the copied item a list of its own. An
    // empty list yields just a terminator.
    auto* copy = static_cast<BYTE*>(Alloc(cb + sizeof(USHORT)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, pidl, cb);
    std::memset(copy + cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

BOOL CShellNamespace::IsSameItem(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    if (!a || !b)
        return FALSE;
    // Sizes are compared first, then the bytes after the size field: two 20-byte items compare 18
    // bytes. Two terminators count as the same.
    const USHORT cb = ItemSize(a);
    return cb == ItemSize(b) &&
           (cb <= sizeof(USHORT) ||
            std::memcmp(reinterpret_cast<const BYTE*>(a) + 2, reinterpret_cast<const BYTE*>(b) + 2, cb - 2u) == 0);
}

BOOL CShellNamespace::IsPrefixOf(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    if (!a || !b)
        return FALSE;
    // An empty list a has no items to compare and so is a prefix of any non-null b. If b ends
    // first, the answer is FALSE.
    const UINT count = GetItemCount(a);
    for (UINT i = 0; i < count; ++i, a = NextItem(a), b = NextItem(b))
    {
        if (ItemSize(b) == 0 || !IsSameItem(a, b))
            return FALSE;
    }
    return TRUE;
}

LPITEMIDLIST CShellNamespace::GetSpecialFolderIDList(int csidl)
{
    LPITEMIDLIST pidl = nullptr;
    // S_FALSE is a success code but means that the folder does not exist, so anything other than
    // S_OK is treated as failure.
    if (SHGetSpecialFolderLocation(nullptr, csidl, &pidl) != S_OK)
    {
        if (pidl)
            Free(pidl);
        return nullptr;
    }
    return pidl;
}

IShellFolder* CShellNamespace::GetDesktopFolder()
{
    IShellFolder* folder = nullptr;
    const HRESULT hr = SHGetDesktopFolder(&folder);
    // A success code with a null folder is turned into E_FAIL, so callers never receive null.
    if (FAILED(hr) || !folder)
        AfxThrowOleException(FAILED(hr) ? hr : E_FAIL);
    return folder;
}

void CShellNamespace::StrRetToString(STRRET* strret, LPCITEMIDLIST item, CString& out)
{
    out.Empty();
    if (!strret)
        return;
    WCHAR buffer[MAX_PATH];
    switch (strret->uType)
    {
    // In this form the callee allocated the string, so it is freed here; clearing the pointer
    // keeps a second call from using it again.
    case STRRET_WSTR:
        if (strret->pOleStr)
        {
            out.SetString(strret->pOleStr, static_cast<int>(std::min<size_t>(std::char_traits<WCHAR>::length(strret->pOleStr), MAX_PATH - 1)));
            if (m_malloc)
                m_malloc->Free(strret->pOleStr);
            strret->pOleStr = nullptr;
        }
        break;
    case STRRET_OFFSET:
        if (item)
        {
            // Here the text lies inside the item itself, which is why the caller must pass the
            // item the name was asked for.
            const auto* text = reinterpret_cast<const char*>(item) + strret->uOffset;
            const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, MAX_PATH);
            // A source length of -1 makes the count include the terminating zero, hence n - 1. The
            // STRRET_CSTR case passes an explicit length, so there n is used whole.
            if (n > 0)
                out.SetString(buffer, n - 1);
        }
        break;
    case STRRET_CSTR:
    {
        const int n = MultiByteToWideChar(CP_ACP, 0, strret->cStr, static_cast<int>(strnlen(strret->cStr, MAX_PATH)), buffer, MAX_PATH);
        if (n > 0)
            out.SetString(buffer, n);
        break;
    }
    default:
        break;
    }
}

CString CShellNamespace::SpecialFolderDisplayName(int csidl, DWORD flags)
{
    CString name;
    LPITEMIDLIST pidl = GetSpecialFolderIDList(csidl);
    if (pidl && m_desktop)
    {
        STRRET strret = {};
        if (SUCCEEDED(m_desktop->GetDisplayNameOf(pidl, flags, &strret)))
            StrRetToString(&strret, pidl, name);
    }
    if (pidl)
        Free(pidl);
    return name;
}

CString CShellNamespace::GetSpecialFolderName(int csidl)
{
    return SpecialFolderDisplayName(csidl, SHGDN_INFOLDER);
}

CString CShellNamespace::GetSpecialFolderParsingName(int csidl)
{
    return SpecialFolderDisplayName(csidl, SHGDN_FORPARSING);
}

CString CShellNamespace::GetMyDocumentsParsingName()
{
    return CString(kMyDocumentsParsingName);
}

const CString& CShellNamespace::GetMyDocumentsPath()
{
    // The path is looked up once and kept. A failed lookup leaves it empty, so the next call tries
    // again. FALSE below means that a missing folder is not created.
    if (m_myDocumentsPath.IsEmpty())
    {
        WCHAR path[MAX_PATH];
        if (SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE))
            m_myDocumentsPath = path;
    }
    return m_myDocumentsPath;
}

LPITEMIDLIST CShellNamespace::ParsePath(LPCWSTR path, ULONG* attributes)
{
    if (!path || !m_desktop)
        return nullptr;
    // The desktop's own friendly name names the desktop.
    LPITEMIDLIST desktop = GetSpecialFolderIDList(CSIDL_DESKTOP);
    if (desktop)
    {
        STRRET strret = {};
        CString desktopName;
        if (SUCCEEDED(m_desktop->GetDisplayNameOf(desktop, SHGDN_INFOLDER, &strret)))
            StrRetToString(&strret, desktop, desktopName);
        if (!desktopName.IsEmpty() && desktopName == path)
        {
            // Only this branch asks for attributes separately; otherwise ParseDisplayName fills
            // them in below.
            if (attributes)
                m_desktop->GetAttributesOf(0, nullptr, attributes);
            return desktop;
        }
        Free(desktop);
    }
    CString parsing(path);
    ToParsingPath(parsing);
    // ParseDisplayName takes a non-const string, so it gets a writable copy.
    WCHAR buffer[MAX_PATH];
    const int n = std::min(parsing.GetLength(), MAX_PATH - 1);
    std::memcpy(buffer, parsing.GetString(), static_cast<size_t>(n) * sizeof(WCHAR));
    buffer[n] = 0;
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(m_desktop->ParseDisplayName(nullptr, nullptr, buffer, nullptr, &pidl, attributes)))
    {
        if (pidl)
            Free(pidl);
        return nullptr;
    }
    return pidl;
}

BOOL CShellNamespace::PathExists(LPCWSTR path)
{
    LPITEMIDLIST pidl = ParsePath(path);
    if (!pidl)
        return FALSE;
    Free(pidl);
    return TRUE;
}

BOOL CShellNamespace::IsFolder(LPCWSTR path)
{
    // On input these bits select what is asked for; on output they tell which of them the item
    // has. A browsable item is not reported as a folder.
    ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_BROWSABLE;
    LPITEMIDLIST pidl = ParsePath(path, &attributes);
    if (!pidl)
        return FALSE;
    Free(pidl);
    return (attributes & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER)) != 0 && (attributes & SFGAO_BROWSABLE) == 0;
}

BOOL CShellNamespace::IsUncPath(LPCWSTR path)
{
    // The tests stop at the first mismatch, so an empty or one-character path is not read past its
    // terminating zero.
    return path && path[0] == u'\\' && path[1] == u'\\';
}

BOOL CShellNamespace::IsUnderNetwork(LPCITEMIDLIST pidl) const
{
    // When no Network list was obtained, IsPrefixOf gets null and the answer is FALSE.
    return IsPrefixOf(m_pidlNetwork, pidl);
}

void CShellNamespace::ToParsingPath(CString& path)
{
    ReplacePrefix(m_drivesName, m_drivesParsingName, path);
    ReplacePrefix(m_myDocumentsName, GetMyDocumentsParsingName(), path);
    ReplacePrefix(m_networkName, m_networkParsingName, path);
}

// The reverse of ToParsingPath: the same three name pairs with the sides swapped, so a pair added
// to one belongs in the other.
void CShellNamespace::ToFriendlyPath(CString& path)
{
    ReplacePrefix(m_drivesParsingName, m_drivesName, path);
    ReplacePrefix(GetMyDocumentsParsingName(), m_myDocumentsName, path);
    ReplacePrefix(m_networkParsingName, m_networkName, path);
}

// A component is copied with the separator that ends it. For "C:\a\b" and n = 2, the colon's
// separator makes found 1 and the one after "a" makes it 2, leaving "C:\a\" in the buffer. The
// buffer may be null only when path is null or n is not positive.
BOOL CShellNamespace::CopyPathComponents(LPCWSTR path, LPWSTR buffer, BOOL* unc, int n)
{
    auto isSeparator = [](WCHAR ch) { return ch == u'\\' || ch == u'/'; };
    const BOOL isUnc = IsUncPath(path);
    if (unc)
        *unc = isUnc;
    int found = 0;
    int out = 0;
    size_t i = 0;
    if (buffer)
        buffer[0] = 0;
    // Zero components are trivially found, even in a null path; asking a null path for more gives
    // FALSE.
    if (!path || n <= 0)
        return n <= 0;
    while (found < n && path[i] != 0)
    {
        if (isSeparator(path[i]))
        {
            size_t run = 0;
            while (isSeparator(path[i + run]))
                ++run;
            // A full buffer stops the copying but not the scan, so found stays right for long
            // paths.
            for (size_t k = 0; k < run && out < MAX_PATH - 1; ++k)
                buffer[out++] = path[i + k];
            i += run;
            // The two leading backslashes of a UNC path end no component: "\\srv\share" counts as
            // 2, the server and the share.
            if (run == 1 || !isUnc)
                ++found;
            continue;
        }
        if (out < MAX_PATH - 1)
            buffer[out++] = path[i];
        ++i;
        // Only an ordinary character gets here, so a path ending in a separator gains no empty
        // last component: "C:\" has one.
        if (path[i] == 0)
            ++found;   // the end of the path ends the last component
    }
    buffer[out] = 0;
    return found >= n;
}

int CShellNamespace::CountPathComponents(LPCWSTR path)
{
    WCHAR buffer[MAX_PATH];
    int n = 0;
    // Asks for one component more until that fails: "C:\a\b" succeeds for 1, 2 and 3, fails for 4
    // and gives 3. A null path gives 0.
    while (n < MAX_PATH && CopyPathComponents(path, buffer, nullptr, n + 1))
        ++n;
    return n;
}

BOOL CShellNamespace::HookIsShellFolder(LPCWSTR path)
{
    // Caught here so that a failed initialisation reaches the caller as FALSE instead of an MFC
    // exception; the handler must delete the exception object.
    try
    {
        return GetInstance()->IsFolder(path);
    }
    catch (CException* e)
    {
        e->Delete();
        return FALSE;
    }
}

LPCWSTR CShellNamespace::HookGetDrivesFolderName()
{
    // Static so that the returned pointer outlives the call; the next call assigns the string
    // again, so callers should not hold on to it.
    static CString s_name;
    try
    {
        s_name = GetInstance()->m_drivesName;
    }
    catch (CException* e)
    {
        e->Delete();
        s_name.Empty();
    }
    return s_name;
}

LPCWSTR FindExtension(LPCWSTR path)
{
    LPCWSTR dot = nullptr;
    LPCWSTR p = path;
    for (; *p; ++p)
    {
        // A later dot replaces an earlier one, and a space or backslash discards it: "a.b.c" gives
        // ".c", while "x.y\z" gives the terminating zero. The path must not be null.
        if (*p == u'.')
            dot = p;
        else if (*p == u' ' || *p == u'\\')
            dot = nullptr;
    }
    return dot ? dot : p;
}
