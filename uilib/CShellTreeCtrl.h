#pragma once

// A part of the shell namespace in a tree control: folders and the files of the program's
// types (".WAV", ".PTN", ".MID"), with the namespace's small icons, in the namespace's order,
// listed when the user opens a folder. Every item's data is the node it shows; the nodes
// belong to the control's root node, not to the items.
// Ownership: owns its root node; the owner deletes it (DeleteAllNodes(TRUE)) before the window
// goes. Threads: [ui].

#include "CHiddenScrollBarTreeCtrl.h"
#include "ShlObj.h"

#include <vector>

class CShellTreeNode;
class ITreeNode;

class CShellTreeCtrl : public CHiddenScrollBarTreeCtrl
{
    DECLARE_DYNAMIC(CShellTreeCtrl)
public:
    CShellTreeCtrl();
    ~CShellTreeCtrl() override;

    virtual LPCITEMIDLIST GetSelectedRelativeIDList();
    virtual LPCITEMIDLIST GetSelectedAbsoluteIDList();
    virtual CString GetSelectedDisplayName();
    // Both image lists are the namespace's small-icon list (never destroyed with the control).
    virtual void SetImageLists();

    // Makes the root node on first use, removes every item (the nodes stay) and sets the root's
    // node flags (kTreeNodeFileSystemOnly, kTreeNodeListFiles).
    void PrepareRoot(DWORD flags);
    // A negative CSIDL is the desktop.
    void SetRootFolder(DWORD flags, int csidl);
    void ShowIDList(DWORD flags, LPCITEMIDLIST pidl);
    void ShowPath(DWORD flags, LPCWSTR path);
    HTREEITEM SelectSpecialFolder(int csidl, HTREEITEM start);
    HTREEITEM SelectIDList(LPCITEMIDLIST pidl, HTREEITEM start);
    HTREEITEM SelectPath(LPCWSTR path);
    HTREEITEM FindItemByNode(ITreeNode* node, HTREEITEM start = nullptr);
    CString GetSelectedPath();
    void SortChildren(HTREEITEM parent);
    void DeleteAllNodes(BOOL deleteRoot);

    // Sorts an item's direct children by their nodes' order (the nodes are the item data).
    static void SortNodeChildren(CTreeCtrl* tree, HTREEITEM parent);
    CShellTreeNode* GetRootNode() const { return m_root; }
    const std::vector<CString>& GetFilter() const { return m_filter; }

protected:
    ITreeNode* NodeOf(HTREEITEM item) const;
    afx_msg void OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    // Shows the node found from a start (or the root when it is not found).
    void ShowNode(ITreeNode* node);

    CShellTreeNode* m_root = nullptr;
    CString m_texts[3];
    int m_lastText = -1;
    std::vector<CString> m_filter;
};
