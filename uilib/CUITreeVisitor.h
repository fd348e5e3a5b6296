#pragma once

// Puts a tree of ITreeNode objects into a tree control, keeping folders and the files whose
// extension is in a list. Items carry their node as item data and ask for their text and
// images by callback. Threads: [ui].

#include "CTreeVisitor.h"
#include "CString.h"
#include "CTreeCtrl.h"

#include <vector>

class ITreeNode;

class CUITreeVisitor : public CTreeVisitor
{
public:
    // Extensions with their dot, compared without regard to case; an empty list accepts every
    // file. Without an item the first node visited becomes a root item.
    CUITreeVisitor(CTreeCtrl* tree, const std::vector<CString>& extensions, HTREEITEM item);

    void Visit(ITreeNode* node) override;
    HTREEITEM GetItem() const { return m_item; }

private:
    HTREEITEM InsertNode(ITreeNode* node, HTREEITEM parent);
    void InsertChildren(ITreeNode* node, HTREEITEM item);
    bool IsAccepted(ITreeNode* node);

    CTreeCtrl* m_tree;
    HTREEITEM m_item;
    std::vector<CString> m_extensions;
    WCHAR m_extension[256] = {};
};
