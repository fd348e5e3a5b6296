#pragma once

// A node of a folder tree mirroring the shell namespace: its ID lists, names, icons and
// children, listed lazily to a bounded depth. CShellTreeNode is the one implementation.
// Ownership: a node owns its children. Threads: [ui].

#include "CString.h"
#include "ShlObj.h"

class CTreeVisitor;

// Node flags. Other bits are carried to the children unread.
enum : DWORD
{
    kTreeNodeFileSystemOnly = 1,   // list only file-system items and their ancestors
    kTreeNodeListFiles = 2,        // list files, not only folders
    kTreeNodeHasChildren = 4,      // kept by the node itself
};

// The limit that expands without bound.
constexpr int kTreeNodeNoLimit = 2147483647;

class ITreeNode
{
public:
    virtual ~ITreeNode() = default;
    virtual void Accept(CTreeVisitor* visitor) = 0;
    virtual void DeleteChildren() = 0;
    // Lists the children down to the expand depth; counts nodes made in counter (when given)
    // and stops the whole expansion once it passes the limit.
    virtual void Expand(int* counter, int limit) = 0;
    virtual ITreeNode* FindByIDList(LPCITEMIDLIST pidl) = 0;
    virtual ITreeNode* FindByPath(LPCWSTR path, int level) = 0;
    // Advances *ppidl by one item when a child is found.
    virtual ITreeNode* FindChildByIDList(LPCITEMIDLIST* ppidl) = 0;
    virtual ITreeNode* FindChildByPath(LPCWSTR path, int level) = 0;
    virtual ITreeNode* GetChild(int index) = 0;
    virtual int GetChildCount() = 0;
    virtual ITreeNode* GetParent() = 0;
    virtual IShellFolder* GetShellFolder() { return nullptr; }
    virtual void SetExpandDepth(int depth) = 0;
    virtual void SetFlags(DWORD flags) = 0;
    virtual DWORD GetFlags() = 0;
    virtual BOOL CanExpand() = 0;
    virtual BOOL IsFolder() = 0;
    virtual BOOL IsFileSystem() = 0;
    virtual BOOL IsNetworkFolder() = 0;
    virtual BOOL IsUnderNetwork() = 0;
    virtual BOOL HasChildren() = 0;
    virtual const CString& GetDisplayName() = 0;
    virtual CString GetDiagnosticLabel() = 0;
    virtual const CString& GetParsingName() = 0;
    virtual const CString& GetFileSystemPath() = 0;
    virtual const CString& GetFriendlyPath() = 0;
    virtual BOOL IsSameAbsoluteIDList(LPCITEMIDLIST pidl) = 0;
    virtual BOOL IsSameItem(LPCITEMIDLIST pidl) = 0;
    virtual LPCITEMIDLIST GetRelativeIDList() = 0;
    virtual LPCITEMIDLIST GetAbsoluteIDList() = 0;
    virtual const SHFILEINFO& GetIcon() = 0;
    virtual const SHFILEINFO& GetOpenIcon() = 0;
    // Negative, 0 or positive: the order of two siblings.
    virtual int Compare(ITreeNode* other) = 0;
    virtual int Open() = 0;
};
