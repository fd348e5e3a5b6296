#pragma once

// A node of the shell tree: one per namespace item, with its ID lists, names, icons and
// children, listed when expanded and to a bounded depth.
// Ownership: owns its children, its ID lists, its folder and icon source references.
// Threads: [ui].

#include "ITreeNode.h"

#include <vector>

class CShellTreeNode : public ITreeNode
{
public:
    // The desktop root. Throws COleException* when the namespace cannot be reached (the node's
    // message says why) and never hands out a half-made node.
    static CShellTreeNode* CreateRoot();

    // Takes the relative list over; the absolute list is the parent's followed by it.
    CShellTreeNode(CShellTreeNode* parent, LPITEMIDLIST relative, DWORD flags, int level, int depth);
    ~CShellTreeNode() override;

    // Only on the root: the node of a path (its absolute list as the relative one), or null.
    CShellTreeNode* CreateChild(LPCWSTR path);

    void Accept(CTreeVisitor* visitor) override;
    void DeleteChildren() override;
    void Expand(int* counter, int limit) override;
    ITreeNode* FindByIDList(LPCITEMIDLIST pidl) override;
    ITreeNode* FindByPath(LPCWSTR path, int level) override;
    ITreeNode* FindChildByIDList(LPCITEMIDLIST* ppidl) override;
    ITreeNode* FindChildByPath(LPCWSTR path, int level) override;
    ITreeNode* GetChild(int index) override;
    int GetChildCount() override;
    ITreeNode* GetParent() override;
    IShellFolder* GetShellFolder() override;
    void SetExpandDepth(int depth) override;
    void SetFlags(DWORD flags) override;
    DWORD GetFlags() override;
    BOOL CanExpand() override;
    BOOL IsFolder() override;
    BOOL IsFileSystem() override;
    BOOL IsNetworkFolder() override;
    BOOL IsUnderNetwork() override;
    BOOL HasChildren() override;
    const CString& GetDisplayName() override;
    CString GetDiagnosticLabel() override;
    const CString& GetParsingName() override;
    const CString& GetFileSystemPath() override;
    const CString& GetFriendlyPath() override;
    BOOL IsSameAbsoluteIDList(LPCITEMIDLIST pidl) override;
    BOOL IsSameItem(LPCITEMIDLIST pidl) override;
    LPCITEMIDLIST GetRelativeIDList() override;
    LPCITEMIDLIST GetAbsoluteIDList() override;
    const SHFILEINFO& GetIcon() override;
    const SHFILEINFO& GetOpenIcon() override;
    int Compare(ITreeNode* other) override;
    int Open() override;

    int GetLevel() const { return m_level; }
    int GetExpandDepth() const { return m_depth; }
    const CString& GetMessage() const { return m_message; }

private:
    CShellTreeNode() = default;
    CShellTreeNode(const CShellTreeNode&) = delete;
    CShellTreeNode& operator=(const CShellTreeNode&) = delete;

    // Binds this node's folder (and icon source) on first need; false when it cannot.
    bool BindFolder();
    IShellFolder* ParentFolder() const;
    ULONG Attributes(ULONG requested) const;
    CString NameOf(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags) const;
    // Names a new child from its parent's folder, with the My Documents rule.
    void TakeNames(IShellFolder* folder);
    // Whether the folder lists any item (hidden items not counted).
    bool ListsAnything();
    // Expands; false once the counter has passed the limit.
    bool ExpandCounted(int* counter, int limit);
    void LazyExpand();
    const SHFILEINFO& Icon(SHFILEINFO& info, UINT extra);

    CShellTreeNode* m_parent = nullptr;
    std::vector<CShellTreeNode*> m_children;
    IShellFolder* m_folder = nullptr;
    IShellIcon* m_iconSource = nullptr;
    LPITEMIDLIST m_relative = nullptr;
    LPITEMIDLIST m_absolute = nullptr;
    DWORD m_flags = 0;
    CString m_displayName;
    CString m_parsingName;
    CString m_fileSystemPath;
    CString m_friendlyPath;
    CString m_diagnosticLabel;
    CString m_message;
    int m_level = 0;
    int m_depth = 0;
    SHFILEINFO m_icon = {};
    SHFILEINFO m_openIcon = {};
};
