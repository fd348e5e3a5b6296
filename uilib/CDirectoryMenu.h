#pragma once

// A folder on disk as a popup menu: subfolders become submenus, files of the wanted extensions
// become commands, and each command id maps back to the file's path and name.
// Ownership: owns its node tree and the popup while it builds one; the menus it fills belong
// to their callers. Threads: [ui].

#include "CTreeVisitor.h"
#include "CString.h"
#include "CMenu.h"

#include <map>
#include <vector>

class CShellTreeNode;

class CDirectoryMenu : public CTreeVisitor
{
public:
    // Extensions with their dot (".chn"); compared without regard to case. The whole folder
    // tree down to the depth is listed here.
    CDirectoryMenu(LPCWSTR rootFolder, const std::vector<CString>& extensions, int depth);
    ~CDirectoryMenu() override;

    // Replaces the first item of the menu whose text is the placeholder by a popup ("Hola")
    // holding the folder tree, commands numbered from firstId. E_UNEXPECTED when no item has
    // that text or the popup cannot be made.
    HRESULT Populate(CMenu* menu, LPCWSTR placeholder, int firstId, BOOL clearMaps);
    void Visit(ITreeNode* node) override;
    // Empty for an id never handed out.
    CString GetPathForId(int id) const;
    CString GetNameForId(int id) const;
    // Lists the folder again; the next Populate shows its current content.
    void Reset();
    // The folder listed, as given.
    const CString& GetRootFolder() const { return m_rootFolder; }

private:
    CDirectoryMenu(const CDirectoryMenu&) = delete;
    CDirectoryMenu& operator=(const CDirectoryMenu&) = delete;

    void BuildTree();
    void DiscardTree();
    void BuildMenu(ITreeNode* node, CMenu* menu);

    CString m_rootFolder;
    int m_depth;
    std::vector<CString> m_extensions;
    int m_nextId = 0;
    CShellTreeNode* m_root = nullptr;
    CShellTreeNode* m_folder = nullptr;
    CMenu* m_popup = nullptr;
    std::map<int, CString> m_paths;
    std::map<int, CString> m_names;
};
