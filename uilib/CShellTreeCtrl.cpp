/*
 * Fills a tree control with shell nodes level by level. The Show calls prepare the root node, look
 * up a start node by ID list or path and send a CUITreeVisitor to it. Deeper levels are listed in
 * OnItemExpanding when an item opens, and OnGetDispInfo takes text and icons from the node when
 * the control asks for them. The Select calls walk down the same tree, opening items on the way.
 * Items hold plain node pointers as their data, so items must be removed before the nodes they
 * show are deleted.
 */
#include "CShellTreeCtrl.h"

#include "CShellNamespace.h"
#include "CShellTreeNode.h"
#include "CUITreeVisitor.h"
#include "CWaitCursor.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CShellTreeCtrl, CHiddenScrollBarTreeCtrl)

BEGIN_MESSAGE_MAP(CShellTreeCtrl, CHiddenScrollBarTreeCtrl)
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
    ON_NOTIFY_REFLECT(TVN_GETDISPINFO, OnGetDispInfo)
END_MESSAGE_MAP()

namespace
{
    int CALLBACK CompareNodes(LPARAM a, LPARAM b, LPARAM)
    {
        auto* first = reinterpret_cast<ITreeNode*>(a);
        auto* second = reinterpret_cast<ITreeNode*>(b);
        // The sort passes item data, which is the node itself; a pair with a null node counts as
        // equal.
        return first && second ? first->Compare(second) : 0;
    }
} // namespace

CShellTreeCtrl::CShellTreeCtrl() : m_filter{CString(u".WAV"), CString(u".PTN"), CString(u".MID")} {}

CShellTreeCtrl::~CShellTreeCtrl()
{
    delete m_root;
}

ITreeNode* CShellTreeCtrl::NodeOf(HTREEITEM item) const
{
    return item ? reinterpret_cast<ITreeNode*>(GetItemData(item)) : nullptr;
}

LPCITEMIDLIST CShellTreeCtrl::GetSelectedRelativeIDList()
{
    // The returned list still belongs to the node: callers must not free it or keep it longer than
    // the node lives.
    ITreeNode* node = NodeOf(GetSelectedItem());
    return node ? node->GetRelativeIDList() : nullptr;
}

LPCITEMIDLIST CShellTreeCtrl::GetSelectedAbsoluteIDList()
{
    ITreeNode* node = NodeOf(GetSelectedItem());
    return node ? node->GetAbsoluteIDList() : nullptr;
}

CString CShellTreeCtrl::GetSelectedDisplayName()
{
    ITreeNode* node = NodeOf(GetSelectedItem());
    return node ? node->GetDisplayName() : CString();
}

void CShellTreeCtrl::SetImageLists()
{
    CImageList& images = CShellNamespace::GetInstance()->GetSystemImageList();
    SetImageList(&images, TVSIL_NORMAL);
    SetImageList(&images, TVSIL_STATE);
}

void CShellTreeCtrl::PrepareRoot(DWORD flags)
{
    if (!m_root)
    {
        m_root = CShellTreeNode::CreateRoot();
        SetImageLists();
    }
    // Items go while their nodes still exist. New flags reach child nodes only when the root is
    // listed again, since a child copies them on creation.
    DeleteAllItems();
    m_root->SetFlags(flags);
}

void CShellTreeCtrl::SetRootFolder(DWORD flags, int csidl)
{
    CShellNamespace* ns = CShellNamespace::GetInstance();
    LPITEMIDLIST pidl = ns->GetSpecialFolderIDList(csidl < 0 ? CSIDL_DESKTOP : csidl);
    // A null list shows the root, because FindByIDList returns the node it is called on for null.
    ShowIDList(flags, pidl);
    if (pidl)
        ns->Free(pidl);
}

void CShellTreeCtrl::ShowNode(ITreeNode* node)
{
    CUITreeVisitor visitor(this, m_filter, nullptr);
    (node ? node : m_root)->Accept(&visitor);
    if (HTREEITEM first = GetRootItem())
        SelectItem(first);
}

void CShellTreeCtrl::ShowIDList(DWORD flags, LPCITEMIDLIST pidl)
{
    CWaitCursor wait;
    PrepareRoot(flags);
    ShowNode(m_root->FindByIDList(pidl));
}

void CShellTreeCtrl::ShowPath(DWORD flags, LPCWSTR path)
{
    CWaitCursor wait;
    PrepareRoot(flags);
    CShellNamespace* ns = CShellNamespace::GetInstance();
    // A path such as \\server\share is searched below the network folder, and C:\Songs below the
    // drives folder.
    LPITEMIDLIST base = ns->GetSpecialFolderIDList(CShellNamespace::IsUncPath(path) ? CSIDL_NETWORK : CSIDL_DRIVES);
    ITreeNode* baseNode = base ? m_root->FindByIDList(base) : nullptr;
    if (base)
        ns->Free(base);
    // Without a base node the tree stays empty, as PrepareRoot has already removed the items. When
    // only the path is not found, ShowNode falls back to the root.
    if (!baseNode)
        return;
    ShowNode(baseNode->FindByPath(path, 1));
}

HTREEITEM CShellTreeCtrl::SelectSpecialFolder(int csidl, HTREEITEM start)
{
    CShellNamespace* ns = CShellNamespace::GetInstance();
    LPITEMIDLIST pidl = ns->GetSpecialFolderIDList(csidl);
    HTREEITEM item = SelectIDList(pidl, start);
    if (pidl)
        ns->Free(pidl);
    return item;
}

// Opens one level per list element. The list must lead through the start node, because its leading
// elements are skipped by count and not compared. When an element has no match the result is null,
// but the selection stays on the deepest item reached.
HTREEITEM CShellTreeCtrl::SelectIDList(LPCITEMIDLIST pidl, HTREEITEM start)
{
    HTREEITEM item = start ? start : GetRootItem();
    ITreeNode* node = NodeOf(item);
    if (!item || !node)
        return nullptr;
    // Expanding raises OnItemExpanding, which lists the node and adds its child items; the loop
    // below needs both.
    auto open = [this](HTREEITEM at) {
        SelectItem(at);
        SelectSetFirstVisible(at);
        Expand(at, TVE_EXPAND);
    };
    open(item);
    if (!pidl || node->IsSameAbsoluteIDList(pidl))
        return item;
    // With a start node two elements deep and a list of four, rest begins at the third element.
    LPCITEMIDLIST rest = CShellNamespace::GetItem(pidl, CShellNamespace::GetItemCount(node->GetAbsoluteIDList()));
    if (!rest || rest->mkid.cb == 0)
        return nullptr;
    for (;;)
    {
        open(item);
        ITreeNode* child = node->FindChildByIDList(&rest);
        // Each match moves rest on by one element, so having no child with rest at its terminator
        // means the current item is the target.
        if (!child)
            return rest->mkid.cb == 0 ? item : nullptr;
        item = FindItemByNode(child);
        node = child;
        if (!item)
            return nullptr;
    }
}

HTREEITEM CShellTreeCtrl::SelectPath(LPCWSTR path)
{
    CShellNamespace* ns = CShellNamespace::GetInstance();
    LPITEMIDLIST pidl = ns->ParsePath(path);
    if (!pidl)
        return nullptr;
    HTREEITEM item = SelectIDList(pidl, GetRootItem());
    ns->Free(pidl);
    return item;
}

// Searches depth-first by node pointer through the start item's subtree; a node whose item has not
// been inserted yet gives null.
HTREEITEM CShellTreeCtrl::FindItemByNode(ITreeNode* node, HTREEITEM start)
{
    HTREEITEM item = start ? start : GetRootItem();
    if (!item)
        return nullptr;
    if (NodeOf(item) == node)
        return item;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
    {
        if (HTREEITEM found = FindItemByNode(node, child))
            return found;
    }
    return nullptr;
}

CString CShellTreeCtrl::GetSelectedPath()
{
    ITreeNode* node = NodeOf(GetSelectedItem());
    return node ? node->GetParsingName() : CString();
}

void CShellTreeCtrl::SortNodeChildren(CTreeCtrl* tree, HTREEITEM parent)
{
    TVSORTCB sort = {};
    sort.hParent = parent;
    sort.lpfnCompare = &CompareNodes;
    tree->SortChildrenCB(&sort);
}

void CShellTreeCtrl::SortChildren(HTREEITEM parent)
{
    SortNodeChildren(this, parent);
}

void CShellTreeCtrl::DeleteAllNodes(BOOL deleteRoot)
{
    if (HTREEITEM first = GetRootItem())
        Expand(first, TVE_COLLAPSE);
    DeleteAllItems();
    if (deleteRoot)
    {
        // The items are already gone, so no item data points at the nodes freed here. The null
        // pointer makes the next PrepareRoot build a new root and set the image lists again.
        delete m_root;
        m_root = nullptr;
        SetImageList(nullptr, TVSIL_NORMAL);
    }
}

void CShellTreeCtrl::OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;   // the expansion is always allowed
    auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    // The mask drops modifier bits: 0x4002, a partial expand, becomes 2, which is TVE_EXPAND,
    // while a collapse gives 1 and leaves here.
    if ((nm->action & TVE_TOGGLE) != TVE_EXPAND)
        return;
    CWaitCursor wait;
    HTREEITEM item = nm->itemNew.hItem;
    ITreeNode* node = NodeOf(item);
    if (!node)
        return;
    // Depth 0 marks a node not listed yet. Depth 1 lists its direct children only and makes
    // CanExpand true, so opening it again does not enumerate the folder again.
    if (!node->CanExpand())
    {
        node->SetExpandDepth(1);
        node->Expand(nullptr, kTreeNodeNoLimit);
    }
    if (GetChildItem(item))
        return;
    if (ItemHasChildren(item) && node->HasChildren())
    {
        CUITreeVisitor visitor(this, m_filter, item);
        node->Accept(&visitor);
    }
}

void CShellTreeCtrl::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    auto* info = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
    auto* node = reinterpret_cast<ITreeNode*>(info->item.lParam);
    if (!node)
        return;
    if (info->item.mask & TVIF_IMAGE)
        info->item.iImage = node->GetIcon().iIcon;
    if (info->item.mask & TVIF_SELECTEDIMAGE)
        info->item.iSelectedImage = node->GetOpenIcon().iIcon;
    if (info->item.mask & TVIF_TEXT)
    {
        // A ring of three texts: one stays valid while the next two are made.
        m_lastText = (m_lastText + 1) % 3;
        // m_lastText starts at -1, so the slots run 0, 1, 2, 0. The control reads the text after
        // this handler returns, so a local string would not last long enough.
        m_texts[m_lastText] = node->GetDisplayName();
        info->item.pszText = const_cast<LPWSTR>(m_texts[m_lastText].GetString());
        info->item.cchTextMax = m_texts[m_lastText].GetLength();
    }
}
