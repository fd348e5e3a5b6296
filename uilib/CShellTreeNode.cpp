/*
 * Mirrors the shell namespace as a tree of nodes. CreateRoot binds the desktop folder;
 * ExpandCounted then enumerates a node's folder and makes a named child for each item it keeps,
 * and the find methods descend from there, listing folders on the way through LazyExpand. A node
 * is asked about through its parent's folder, so a parent must be bound and must outlive its
 * children. The depth steers listing: 0 means not to be listed, and each level down gets one less.
 * Icons and the node's own folder are fetched on first need and then kept.
 */
#include "CShellTreeNode.h"

#include "CShellNamespace.h"
#include "CTreeVisitor.h"
#include "ComApi.h"
#include "COleException.h"
#include "WinUser.h"

#include <cstring>

namespace
{
    CShellNamespace& Namespace()
    {
        return *CShellNamespace::GetInstance();
    }

    // Compares the raw bytes, terminator included. A null list equals nothing, not even another
    // null.
    bool SameList(LPCITEMIDLIST a, LPCITEMIDLIST b)
    {
        const UINT size = CShellNamespace::GetSize(a);
        return a && b && size == CShellNamespace::GetSize(b) && std::memcmp(a, b, size) == 0;
    }

    // "C:\Songs\a.mid" gives "a.mid"; text without a separator comes back whole, and text ending
    // in one gives an empty string.
    CString LastElement(const CString& path)
    {
        int cut = path.GetLength();
        while (cut > 0 && path[cut - 1] != u'\\' && path[cut - 1] != u'/')
            --cut;
        return path.Mid(cut);
    }

    void ResetIcon(SHFILEINFO& info)
    {
        // The index -1 marks an icon not fetched yet, which is what Icon tests for.
        info = {};
        info.iIcon = -1;
    }
} // namespace

CShellTreeNode* CShellTreeNode::CreateRoot()
{
    auto* root = new CShellTreeNode;
    // The private constructor leaves icon index 0, which Icon would take for an icon already
    // fetched.
    ResetIcon(root->m_icon);
    ResetIcon(root->m_openIcon);
    try
    {
        CShellNamespace& ns = Namespace();
        root->m_folder = ns.GetDesktopFolder();
        if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root->m_relative) != S_OK || !root->m_relative)
        {
            root->m_message = u"Cannot obtain DESKTOP's namespace PIDL";
            AfxThrowOleException(E_FAIL);
        }
        root->m_absolute = ns.CopyIDList(root->m_relative);
        if (!root->m_absolute)
            AfxThrowOleException(E_OUTOFMEMORY);
        root->m_displayName = root->NameOf(root->m_folder, root->m_relative, SHGDN_INFOLDER);
        root->m_parsingName = root->NameOf(root->m_folder, root->m_relative, SHGDN_FORPARSING);
        root->m_fileSystemPath = root->m_parsingName;
        root->m_friendlyPath = root->m_displayName;
        // The icon source is optional, so a folder without IShellIcon still makes a valid root.
        if (FAILED(root->m_folder->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(&root->m_iconSource))))
            root->m_iconSource = nullptr;
        ns.Init();
    }
    catch (...)
    {
        // The destructor copes with members that are still null, so it releases whatever was
        // obtained before the failure.
        delete root;
        throw;
    }
    return root;
}

CShellTreeNode::CShellTreeNode(CShellTreeNode* parent, LPITEMIDLIST relative, DWORD flags, int level, int depth)
    : m_parent(parent), m_relative(relative), m_flags(flags), m_level(level), m_depth(depth)
{
    ResetIcon(m_icon);
    ResetIcon(m_openIcon);
    CShellNamespace& ns = Namespace();
    const UINT parentSize = parent ? CShellNamespace::GetSize(parent->m_absolute) : 0;
    // The parent's two-byte terminator is cut off so that the lists join into one. A parent list
    // of 22 bytes gives a head of 20; with a relative list of 16 the result is 36 bytes and ends
    // with the relative list's own terminator. The desktop's empty list gives a head of 0.
    const UINT head = parentSize >= sizeof(USHORT) ? parentSize - sizeof(USHORT) : 0;
    const UINT size = head + CShellNamespace::GetSize(relative);
    m_absolute = static_cast<LPITEMIDLIST>(ns.Alloc(size ? size : sizeof(USHORT)));
    if (!m_absolute)
    {
        // A constructor that throws never runs its destructor, so the list taken over must be
        // freed here.
        ns.Free(m_relative);
        m_relative = nullptr;
        AfxThrowOleException(E_OUTOFMEMORY);
    }
    if (head)
        std::memcpy(m_absolute, parent->m_absolute, head);
    if (relative)
        std::memcpy(reinterpret_cast<BYTE*>(m_absolute) + head, relative, size - head);
    else
        std::memset(m_absolute, 0, sizeof(USHORT));
}

CShellTreeNode::~CShellTreeNode()
{
    // Deletes the whole subtree, as each child's destructor does the same.
    DeleteChildren();
    if (m_iconSource)
        m_iconSource->Release();
    if (m_folder)
        m_folder->Release();
    // The lists are task memory (the namespace's allocator), freed even after the namespace.
    CoTaskMemFree(m_relative);
    CoTaskMemFree(m_absolute);
}

// The new node is not added to m_children, so the caller owns it. It must be deleted before the
// root, whose folder it uses through m_parent.
CShellTreeNode* CShellTreeNode::CreateChild(LPCWSTR path)
{
    if (m_parent || !m_folder)
        return nullptr;
    LPITEMIDLIST pidl = Namespace().ParsePath(path);
    if (!pidl)
        return nullptr;
    auto* child = new CShellTreeNode(this, nullptr, m_flags & ~kTreeNodeHasChildren, m_level + 1, m_depth - 1);
    // The child's relative list is the path's absolute list (the root is the desktop).
    Namespace().Free(child->m_absolute);
    // The child owns the path's list from here on, so deleting it after a failed copy frees that
    // list too.
    child->m_relative = pidl;
    child->m_absolute = Namespace().CopyIDList(pidl);
    if (!child->m_absolute)
    {
        delete child;
        AfxThrowOleException(E_OUTOFMEMORY);
    }
    child->TakeNames(m_folder);
    return child;
}

void CShellTreeNode::Accept(CTreeVisitor* visitor)
{
    if (visitor)
        visitor->Visit(this);
}

// Tree items may hold pointers to these nodes as their data, so such items must be removed first.
void CShellTreeNode::DeleteChildren()
{
    for (CShellTreeNode* child : m_children)
        delete child;
    m_children.clear();
}

// Gives a borrowed pointer: null for the root, or while the parent is not bound. Attributes then
// reports no bits and Compare reports equality.
IShellFolder* CShellTreeNode::ParentFolder() const
{
    return m_parent ? m_parent->m_folder : nullptr;
}

bool CShellTreeNode::BindFolder()
{
    if (m_folder)
        return true;
    IShellFolder* parent = ParentFolder();
    if (!parent)
        return false;
    // A failure leaves m_folder null, so the next call tries to bind again.
    if (FAILED(parent->BindToObject(m_relative, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&m_folder))) || !m_folder)
    {
        m_folder = nullptr;
        return false;
    }
    if (FAILED(m_folder->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(&m_iconSource))))
        m_iconSource = nullptr;
    return true;
}

ULONG CShellTreeNode::Attributes(ULONG requested) const
{
    IShellFolder* parent = ParentFolder();
    if (!parent)
        return 0;
    LPCITEMIDLIST item = m_relative;
    // The same variable carries the requested bits in and the item's bits out. A failed call
    // returns 0, which reads as no attribute set.
    ULONG attributes = requested;
    if (FAILED(parent->GetAttributesOf(1, &item, &attributes)))
        return 0;
    return attributes;
}

CString CShellTreeNode::NameOf(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags) const
{
    CString name;
    STRRET strret = {};
    // The ID list goes along with the STRRET because the shell may return a name as an offset into
    // that list. A failure leaves the name empty.
    if (folder && SUCCEEDED(folder->GetDisplayNameOf(pidl, flags, &strret)))
        Namespace().StrRetToString(&strret, pidl, name);
    return name;
}

// Needs the ancestors to be named already, since their display names build the path below My
// Documents. Children are made after their parent, which ensures this.
void CShellTreeNode::TakeNames(IShellFolder* folder)
{
    CShellNamespace& ns = Namespace();
    m_displayName = NameOf(folder, m_relative, SHGDN_INFOLDER | SHGDN_FOREDITING);
    const CString parsing = NameOf(folder, m_relative, SHGDN_FORPARSING | SHGDN_FOREDITING);
    LPCITEMIDLIST myDocuments = ns.GetMyDocumentsIDList();
    if (SameList(m_absolute, myDocuments))
    {
        m_parsingName = CShellNamespace::GetMyDocumentsParsingName();
        m_fileSystemPath = ns.GetMyDocumentsPath();
    }
    else
    {
        // Below My Documents: the names of the folders between, then the item's own name.
        CString relative = LastElement(parsing);
        bool below = false;
        for (CShellTreeNode* up = m_parent; up; up = up->m_parent)
        {
            if (SameList(up->m_absolute, myDocuments))
            {
                below = true;
                break;
            }
            // For a.mid in the folder Songs below My Documents, relative grows from "a.mid" to
            // "Songs\a.mid" before the loop meets My Documents. If the loop runs past the root
            // instead, this text is dropped and the shell's parsing name is used.
            relative = up->m_displayName + u"\\" + relative;
        }
        if (below)
        {
            m_parsingName = CShellNamespace::GetMyDocumentsParsingName() + u"\\" + relative;
            m_fileSystemPath = ns.GetMyDocumentsPath() + u"\\" + relative;
        }
        else
        {
            m_parsingName = parsing;
            m_fileSystemPath = parsing;
        }
    }
    m_friendlyPath = m_parsingName;
    ns.ToFriendlyPath(m_friendlyPath);
}

bool CShellTreeNode::ListsAnything()
{
    DeleteChildren();
    if (!BindFolder())
        return false;
    IEnumIDList* items = nullptr;
    // EnumObjects may return S_FALSE with no enumerator, which is a success code, so the test is
    // for S_OK exactly.
    if (m_folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items) != S_OK || !items)
        return false;
    LPITEMIDLIST pidl = nullptr;
    ULONG fetched = 0;
    // One fetched item answers the question; it is freed at once and no node is made from it.
    const bool any = items->Next(1, &pidl, &fetched) == S_OK && fetched == 1;
    if (any)
        Namespace().Free(pidl);
    items->Release();
    return any;
}

void CShellTreeNode::Expand(int* counter, int limit)
{
    ExpandCounted(counter, limit);
}

// The result only tells whether to go on: a depth of 0, a folder that cannot be bound and a failed
// enumeration all return true, so siblings are still listed. False passes up through the recursion
// and stops every level.
bool CShellTreeNode::ExpandCounted(int* counter, int limit)
{
    if (m_depth == 0)
        return true;
    // Listing starts afresh, so node pointers from an earlier listing become invalid here.
    DeleteChildren();
    if (!BindFolder())
        return true;
    DWORD contents = SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN;
    if (m_flags & kTreeNodeListFiles)
        contents |= SHCONTF_NONFOLDERS;
    IEnumIDList* items = nullptr;
    if (m_folder->EnumObjects(nullptr, contents, &items) != S_OK || !items)
        return true;
    CShellNamespace& ns = Namespace();
    bool go = true;
    for (;;)
    {
        LPITEMIDLIST pidl = nullptr;
        ULONG fetched = 0;
        if (items->Next(1, &pidl, &fetched) != S_OK || fetched == 0 || !pidl)
            break;
        ULONG attributes = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
        LPCITEMIDLIST item = pidl;
        // With the attributes set to 0, an item that cannot be queried is left out when only file
        // system items are wanted.
        if (FAILED(m_folder->GetAttributesOf(1, &item, &attributes)))
            attributes = 0;
        // SFGAO_FILESYSANCESTOR keeps folders that are not on disk themselves but lead to ones
        // that are.
        if ((m_flags & kTreeNodeFileSystemOnly) && !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        {
            // No node has taken this list over, so it must be freed here; lists that pass the
            // filter belong to their child.
            ns.Free(pidl);
            continue;
        }
        m_flags |= kTreeNodeHasChildren;
        // The child inherits the listing flags but not kTreeNodeHasChildren, which is decided for
        // it below.
        auto* child = new CShellTreeNode(this, pidl, m_flags & ~kTreeNodeHasChildren, m_level + 1, m_depth - 1);
        child->TakeNames(m_folder);
        // A folder holding only files has no SFGAO_HASSUBFOLDER bit, so when files are listed its
        // contents are probed. The probe comes last because it binds and enumerates the folder.
        if ((attributes & (SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR)) ||
            ((m_flags & kTreeNodeListFiles) && (attributes & SFGAO_FILESYSTEM) && (attributes & SFGAO_FOLDER) &&
             child->ListsAnything()))
            child->m_flags |= kTreeNodeHasChildren;
        m_children.push_back(child);
        // The counter is shared by the whole recursion. With a limit of 100, the 101st child is
        // still added and then the listing stops; a null counter sets no limit.
        if (counter && ++*counter > limit)
        {
            go = false;
            break;
        }
        // From a depth of 2, children get 1 and are listed at once, while grandchildren get 0 and
        // wait until they are needed.
        if (child->m_depth != 0 && !child->ExpandCounted(counter, limit))
        {
            go = false;
            break;
        }
    }
    // Corrects a flag that was set from attributes alone when the folder turns out to have nothing
    // to show.
    if (m_children.empty())
        m_flags &= ~kTreeNodeHasChildren;
    items->Release();
    return go;
}

void CShellTreeNode::LazyExpand()
{
    // Acts only on a node not listed yet. Depth 1 then stays set, so even an empty folder is
    // enumerated just once by this route.
    if (m_children.empty() && m_depth == 0)
    {
        m_depth = 1;
        Expand(nullptr, kTreeNodeNoLimit);
    }
}

// The list is relative to this node: each level matches one element and passes the rest to the
// child, until only the terminator is left. The first matching child decides the result, with no
// second try among its siblings.
ITreeNode* CShellTreeNode::FindByIDList(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return this;
    // Runs before the terminator test so that the node found has its own children listed too.
    LazyExpand();
    USHORT cb;
    // ID lists need not be aligned, so the size is copied out and not read through a pointer.
    std::memcpy(&cb, pidl, sizeof(cb));
    if (cb == 0)
        return this;
    for (CShellTreeNode* child : m_children)
    {
        if (CShellNamespace::IsSameItem(child->m_relative, pidl))
            return child->FindByIDList(CShellNamespace::GetItem(pidl, 1));
    }
    return nullptr;
}

ITreeNode* CShellTreeNode::FindByPath(LPCWSTR path, int level)
{
    if (!path || !*path)
        return this;
    LazyExpand();
    if (ITreeNode* child = FindChildByPath(path, level))
        return child->FindByPath(path, level + 1);
    // level is the number of the component to match next, from 1. For a path of three components
    // the full match is asked at level 4, finds no further child, and 4 == 3 + 1 returns it. If
    // the third is missing, its parent stops at level 3 and the result is null.
    return level == CShellNamespace::CountPathComponents(path) + 1 ? this : nullptr;
}

// Searches only children already listed, so the node must be expanded first. The caller's pointer
// moves on by one element on a match and stays put otherwise.
ITreeNode* CShellTreeNode::FindChildByIDList(LPCITEMIDLIST* ppidl)
{
    if (!ppidl || !*ppidl || !BindFolder())
        return nullptr;
    CShellNamespace& ns = Namespace();
    // CompareIDs needs a list that ends after one element, while the caller's list may go on, so
    // the first element is copied.
    LPITEMIDLIST first = ns.CopyFirstItem(*ppidl);
    if (!first)
        return nullptr;
    ITreeNode* found = nullptr;
    for (CShellTreeNode* child : m_children)
    {
        const HRESULT hr = m_folder->CompareIDs(0, first, child->m_relative);
        if (SUCCEEDED(hr) && HRESULT_CODE(hr) == 0)
        {
            *ppidl = CShellNamespace::GetItem(*ppidl, 1);
            found = child;
            break;
        }
    }
    ns.Free(first);
    return found;
}

ITreeNode* CShellTreeNode::FindChildByPath(LPCWSTR path, int level)
{
    WCHAR buffer[MAX_PATH];
    BOOL unc = FALSE;
    CShellNamespace::CopyPathComponents(path, buffer, &unc, level);
    CString prefix(buffer);
    // Both sides get a closing separator, so "C:" and "C:\" compare as the same folder.
    if (prefix.IsEmpty() || (prefix[prefix.GetLength() - 1] != u'\\' && prefix[prefix.GetLength() - 1] != u'/'))
        prefix += u'\\';
    for (CShellTreeNode* child : m_children)
    {
        CString candidate = child->m_parsingName;
        if (unc && candidate.IsEmpty())
            candidate = CString(u"\\\\") + child->m_displayName;
        if (candidate.IsEmpty() || (candidate[candidate.GetLength() - 1] != u'\\' && candidate[candidate.GetLength() - 1] != u'/'))
            candidate += u'\\';
        if (candidate.CompareNoCase(prefix) == 0)
            return child;
    }
    return nullptr;
}

ITreeNode* CShellTreeNode::GetChild(int index)
{
    return index >= 0 && static_cast<size_t>(index) < m_children.size() ? m_children[static_cast<size_t>(index)] : nullptr;
}

int CShellTreeNode::GetChildCount()
{
    return static_cast<int>(m_children.size());
}

ITreeNode* CShellTreeNode::GetParent()
{
    return m_parent;
}

IShellFolder* CShellTreeNode::GetShellFolder()
{
    // Borrowed and null until the folder has been bound; a caller that keeps it needs its own
    // reference.
    return m_folder;
}

void CShellTreeNode::SetExpandDepth(int depth)
{
    // Takes effect at the next Expand and leaves existing children alone.
    m_depth = depth;
}

void CShellTreeNode::SetFlags(DWORD flags)
{
    // Replaces every bit, kTreeNodeHasChildren included; children already made keep their own
    // flags.
    m_flags = flags;
}

DWORD CShellTreeNode::GetFlags()
{
    return m_flags;
}

BOOL CShellTreeNode::CanExpand()
{
    // Speaks of the depth setting, not of children: an empty folder that has been listed still
    // gives TRUE.
    return m_depth != 0;
}

BOOL CShellTreeNode::IsFolder()
{
    // The root has no parent folder to ask for attributes, so its flag decides.
    if (!m_parent)
        return HasChildren();
    const ULONG attributes = Attributes(SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_BROWSABLE);
    return ((attributes & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER)) || HasChildren()) && !(attributes & SFGAO_BROWSABLE);
}

BOOL CShellTreeNode::IsFileSystem()
{
    return m_parent && (Attributes(SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) != 0;
}

BOOL CShellTreeNode::IsNetworkFolder()
{
    return SameList(m_absolute, Namespace().GetNetworkIDList());
}

BOOL CShellTreeNode::IsUnderNetwork()
{
    return Namespace().IsUnderNetwork(m_absolute);
}

BOOL CShellTreeNode::HasChildren()
{
    // Reads the flag and not m_children, so a folder can report children before they have been
    // listed.
    return (m_flags & kTreeNodeHasChildren) != 0;
}

const CString& CShellTreeNode::GetDisplayName()
{
    return m_displayName;
}

CString CShellTreeNode::GetDiagnosticLabel()
{
    const SHFILEINFO& normal = GetIcon();
    const SHFILEINFO& open = GetOpenIcon();
    // Each group prints bit 0, then bit 2, then bit 1 of the attributes: a value of 5 gives Sys=1,
    // Reg=1, Sync=0. The first group is the normal icon, the second the open one.
    m_diagnosticLabel.Format(u"[IId=%d;Sys=%d;Reg=%d;Sync=%d] [IId=%d;Sys=%d;Reg=%d;Sync=%d] ", normal.iIcon,
                             static_cast<int>(normal.dwAttributes & 1), static_cast<int>((normal.dwAttributes >> 2) & 1),
                             static_cast<int>((normal.dwAttributes >> 1) & 1), open.iIcon,
                             static_cast<int>(open.dwAttributes & 1), static_cast<int>((open.dwAttributes >> 2) & 1),
                             static_cast<int>((open.dwAttributes >> 1) & 1));
    m_diagnosticLabel += m_displayName;
    return m_diagnosticLabel;
}

const CString& CShellTreeNode::GetParsingName()
{
    return m_parsingName;
}

const CString& CShellTreeNode::GetFileSystemPath()
{
    return m_fileSystemPath;
}

const CString& CShellTreeNode::GetFriendlyPath()
{
    return m_friendlyPath;
}

BOOL CShellTreeNode::IsSameAbsoluteIDList(LPCITEMIDLIST pidl)
{
    return SameList(m_absolute, pidl);
}

BOOL CShellTreeNode::IsSameItem(LPCITEMIDLIST pidl)
{
    return CShellNamespace::IsSameItem(pidl, m_relative);
}

LPCITEMIDLIST CShellTreeNode::GetRelativeIDList()
{
    return m_relative;
}

LPCITEMIDLIST CShellTreeNode::GetAbsoluteIDList()
{
    return m_absolute;
}

const SHFILEINFO& CShellTreeNode::Icon(SHFILEINFO& info, UINT extra)
{
    if (info.iIcon == -1)
    {
        // With SHGFI_PIDL the first argument is an ID list, not a path, so items without a file
        // name get icons too.
        SHGetFileInfo(reinterpret_cast<LPCWSTR>(m_absolute), 0, &info, sizeof(info),
                      SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON | extra);
        // A lookup that leaves -1 falls back to index 0, which also keeps the shell from being
        // asked again for this node.
        if (info.iIcon < 0)
            info.iIcon = 0;
    }
    return info;
}

const SHFILEINFO& CShellTreeNode::GetIcon()
{
    return Icon(m_icon, 0);
}

const SHFILEINFO& CShellTreeNode::GetOpenIcon()
{
    return Icon(m_openIcon, SHGFI_OPENICON);
}

// Both nodes must be children of the same folder, since that folder compares their relative lists.
int CShellTreeNode::Compare(ITreeNode* other)
{
    IShellFolder* parent = ParentFolder();
    if (!parent || !other)
        return 0;
    const HRESULT hr = parent->CompareIDs(0, m_relative, other->GetRelativeIDList());
    // The order sits in the low 16 bits as a signed number: -1 arrives as 65535, and the cast to
    // short turns it back into -1.
    return static_cast<short>(HRESULT_CODE(hr));
}

int CShellTreeNode::Open()
{
    // A node whose folder is bound is not launched and gives 0, the same value as a failed launch.
    if (m_folder)
        return 0;
    SHELLEXECUTEINFO info = {};
    info.cbSize = sizeof(info);
    info.lpFile = m_parsingName.GetString();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteEx(&info);
}
