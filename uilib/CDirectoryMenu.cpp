/*
 * Fills a popup menu from a folder tree and remembers which command id stands for which file. The
 * constructor normalises the extensions and builds the tree; Populate then creates the popup, has
 * the tree visit this object so that BuildMenu adds the items, and hangs the popup in place of a
 * placeholder item. m_popup is set only while Populate works, and m_nextId runs on through the
 * nested folders. The ids can be looked up until the maps are cleared by Reset or by a Populate
 * call that asks for it.
 */
#include "CDirectoryMenu.h"

#include "CShellTreeNode.h"
#include "MenuApi.h"

#include <algorithm>

CDirectoryMenu::CDirectoryMenu(LPCWSTR rootFolder, const std::vector<CString>& extensions, int depth)
    : m_rootFolder(rootFolder ? rootFolder : u""), m_depth(depth)
{
    // Works on a copy, so the caller's list stays as it is: "WAV" becomes ".wav", matching the
    // lower-case form BuildMenu compares.
    for (CString extension : extensions)
    {
        extension.MakeLower();
        if (!extension.IsEmpty() && extension[0] != u'.')
            extension.Insert(0, u'.');
        m_extensions.push_back(extension);
    }
    BuildTree();
}

CDirectoryMenu::~CDirectoryMenu()
{
    DiscardTree();
    delete m_root;
}

void CDirectoryMenu::BuildTree()
{
    // The root is made once and kept through Reset; only the folder below it is rebuilt.
    if (!m_root)
        m_root = CShellTreeNode::CreateRoot();
    m_folder = m_root->CreateChild(m_rootFolder);
    if (!m_folder)
        return;
    // Flags and depth have to be in place before Expand runs.
    m_folder->SetFlags(m_folder->GetFlags() | kTreeNodeListFiles);
    m_folder->SetExpandDepth(m_depth);
    m_folder->Expand(nullptr, kTreeNodeNoLimit);
}

void CDirectoryMenu::DiscardTree()
{
    delete m_folder;
    m_folder = nullptr;
    if (m_popup)
    {
        m_popup->DestroyMenu();
        delete m_popup;
        m_popup = nullptr;
    }
}

HRESULT CDirectoryMenu::Populate(CMenu* menu, LPCWSTR placeholder, int firstId, BOOL clearMaps)
{
    if (!menu || !placeholder)
        return E_UNEXPECTED;
    // Looks through the menu's own items only, not its submenus, and takes the first exact match.
    int position = -1;
    const int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i)
    {
        CString text;
        menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        if (text == placeholder)
        {
            position = i;
            break;
        }
    }
    if (position < 0)
        return E_UNEXPECTED;
    // Keeping the maps lets one object fill several menus, provided the id ranges do not overlap:
    // a repeated id replaces the earlier entry.
    if (clearMaps)
    {
        m_paths.clear();
        m_names.clear();
    }
    m_nextId = firstId;
    m_popup = new CMenu;
    if (!m_popup->CreatePopupMenu())
    {
        delete m_popup;
        m_popup = nullptr;
        return E_UNEXPECTED;
    }
    if (m_folder)
        m_folder->Accept(this);
    // The menu owns the popup from here on.
    if (!menu->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP,
                          reinterpret_cast<UINT_PTR>(m_popup->GetSafeHmenu()), u"Hola"))
    {
        // The popup was not attached to the menu, so it still has to be destroyed here.
        m_popup->DestroyMenu();
        delete m_popup;
        m_popup = nullptr;
        return E_UNEXPECTED;
    }
    // Detached first, because deleting the CMenu would otherwise destroy the popup now in use by
    // the menu.
    m_popup->Detach();
    delete m_popup;
    m_popup = nullptr;
    return S_OK;
}

void CDirectoryMenu::Visit(ITreeNode* node)
{
    if (m_popup)
        BuildMenu(node, m_popup);
}

void CDirectoryMenu::BuildMenu(ITreeNode* node, CMenu* menu)
{
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        ITreeNode* child = node->GetChild(i);
        if (!child)
            continue;
        const CString& parsing = child->GetParsingName();
        CString name = parsing;
        if (parsing.GetLength() < MAX_PATH)
        {
            // "C:\Music\a.wav" has its last separator at 8 and gives "a.wav"; with no separator
            // the position is -1 and the whole name is kept.
            const int slash = std::max(parsing.ReverseFind(u'\\'), parsing.ReverseFind(u'/'));
            name = parsing.Mid(slash + 1);
        }
        if (child->IsFolder() && child->HasChildren())
        {
            CMenu sub;
            if (!sub.CreatePopupMenu())
                continue;
            menu->AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub.GetSafeHmenu()), name);
            // A submenu uses up an id without entering the maps: starting at 100, a folder takes
            // 100 and the first file in it gets 101.
            ++m_nextId;
            BuildMenu(child, &sub);
            // The parent menu owns the submenu now; without this the local CMenu would destroy it
            // on leaving the block.
            sub.Detach();
            continue;
        }
        if (child->IsFolder())
            continue;   // an empty folder
        const int dot = name.ReverseFind(u'.');
        if (dot < 0)
            continue;
        CString extension = name.Mid(dot);
        extension.MakeLower();
        if (std::find(m_extensions.begin(), m_extensions.end(), extension) == m_extensions.end())
            continue;
        // Only the last dot counts: "a.b.wav" is listed as "a.b".
        const CString title = name.Left(dot);
        menu->AppendMenu(MF_STRING, static_cast<UINT_PTR>(m_nextId), title);
        m_paths[m_nextId] = parsing;
        m_names[m_nextId] = title;
        ++m_nextId;
    }
}

CString CDirectoryMenu::GetPathForId(int id) const
{
    auto found = m_paths.find(id);
    return found == m_paths.end() ? CString() : found->second;
}

CString CDirectoryMenu::GetNameForId(int id) const
{
    auto found = m_names.find(id);
    return found == m_names.end() ? CString() : found->second;
}

void CDirectoryMenu::Reset()
{
    // Ids handed out before are unknown from here on, so the menus need a new Populate.
    m_nextId = 0;
    m_paths.clear();
    m_names.clear();
    DiscardTree();
    BuildTree();
}
