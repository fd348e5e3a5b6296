/*
 * Fills a tree control from a node tree, depth first. Visit creates the starting item if there is
 * none yet, then InsertChildren adds the accepted descendants, and the direct children are sorted
 * once they are all in. The starting item stays in m_item, so a later Visit adds under the same
 * item. Items hold plain node pointers, so the nodes must live as long as the items use them.
 */
#include "CUITreeVisitor.h"

#include "CShellTreeCtrl.h"
#include "ITreeNode.h"
#include "PathApi.h"

#include <algorithm>

CUITreeVisitor::CUITreeVisitor(CTreeCtrl* tree, const std::vector<CString>& extensions, HTREEITEM item)
    : m_tree(tree), m_item(item)
{
    for (CString extension : extensions)
    {
        // The loop variable is a copy, so the caller's list keeps its case.
        extension.MakeLower();
        m_extensions.push_back(extension);
    }
}

HTREEITEM CUITreeVisitor::InsertNode(ITreeNode* node, HTREEITEM parent)
{
    TVINSERTSTRUCT insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = LPSTR_TEXTCALLBACK;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    insert.item.cChildren = node->HasChildren() ? 1 : 0;
    return m_tree->InsertItem(&insert);
}

void CUITreeVisitor::Visit(ITreeNode* node)
{
    if (!node || !m_tree)
        return;
    if (!m_item)
    {
        m_item = InsertNode(node, TVI_ROOT);
        if (!m_item)
            return;
    }
    if (!node->HasChildren())
    {
        // A node without children loses its item's children button.
        TVITEM item = {};
        item.mask = TVIF_CHILDREN | TVIF_HANDLE;
        item.hItem = m_item;
        m_tree->SetItem(&item);
        return;
    }
    InsertChildren(node, m_item);
    CShellTreeCtrl::SortNodeChildren(m_tree, m_item);
    if (!m_tree->GetChildItem(m_item))
    {
        // Nothing passed the filter: the folder shows no children.
        TVITEM item = {};
        item.mask = TVIF_CHILDREN | TVIF_HANDLE;
        item.hItem = m_item;
        m_tree->SetItem(&item);
    }
}

void CUITreeVisitor::InsertChildren(ITreeNode* node, HTREEITEM item)
{
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        ITreeNode* child = node->GetChild(i);
        if (!child || !IsAccepted(child))
            continue;
        // When an item can't be inserted, its whole subtree is skipped, since there is no parent
        // to hang it on.
        if (HTREEITEM inserted = InsertNode(child, item))
            InsertChildren(child, inserted);
    }
}

bool CUITreeVisitor::IsAccepted(ITreeNode* node)
{
    // Folders pass whatever the list says, because accepted files may lie below them.
    if (node->IsFolder() || m_extensions.empty())
        return true;
    WCHAR drive[_MAX_DRIVE];
    WCHAR folder[_MAX_DIR];
    WCHAR name[_MAX_FNAME];
    // The split keeps the dot, so "song.MID" gives ".MID", which becomes ".mid" and matches a list
    // entry of ".mid".
    _wsplitpath(node->GetParsingName(), drive, folder, name, m_extension);
    CString extension(m_extension);
    extension.MakeLower();
    return !extension.IsEmpty() && std::find(m_extensions.begin(), m_extensions.end(), extension) != m_extensions.end();
}
