/*
 * Sorts the files below a type's root folder into categories and subcategories and shows them in
 * three linked lists. Build expands the shell tree and passes this object to it as visitor; Visit
 * then walks the nodes and fills the maps. The lists are filled from left to right, each from the
 * rows selected in the one before it, with m_working carrying the files of the chosen categories
 * to the item list. Row data holds ids, which lead back to the records. SetItems has to run before
 * Build, because the walked ids start after the given paths.
 */
#include "CCategoryBrowserData.h"

#include "BrowserListRows.h"
#include "CCategoryBrowserInstance.h"
#include "CCategoryBrowserType.h"
#include "CShellTreeNode.h"
#include "PathApi.h"
#include "PathHelpers.h"
#include "ResStrings.h"
#include "resource.h"

#include <algorithm>
#include <set>

namespace
{
constexpr int kMaxWalkDepth = 4;  // depths 0 to 4: five folder levels
constexpr int kExpandDepth = 5;

// The file name and the lowered extension (with its dot) of a path's last component.
void SplitName(const CString& path, CString* pName, CString* pExtension)
{
    // The folders are stripped first, so only the last component is split. The extension is
    // lowered for the type's test: "Bass.ABC" gives "Bass" and ".abc".
    CString last = path;
    PathStripPathCStr(&last);
    WCHAR name[_MAX_FNAME] = {};
    WCHAR extension[_MAX_EXT] = {};
    _wsplitpath(last.GetString(), nullptr, nullptr, name, extension);
    *pName = name;
    *pExtension = extension;
    pExtension->MakeLower();
}

CString LastComponent(const CString& path)
{
    CString last = path;
    PathStripPathCStr(&last);
    return last;
}

CString FullPath(ITreeNode* node)
{
    // Shell items without a file system path are known by their parsing name instead.
    const CString& path = node->GetFileSystemPath();
    return path.IsEmpty() ? node->GetParsingName() : path;
}

std::vector<int> SelectedRows(const CListBox* pList)
{
    std::vector<int> rows;
    const int nCount = pList->GetCount();
    for (int i = 0; i < nCount; ++i)
        if (pList->GetSel(i) > 0)
            rows.push_back(i);
    return rows;
}

// Every row deselected, then the one row selected (also as the caret).
void SelectOnly(CListBox* pList, int nRow)
{
    pList->SetSel(-1, FALSE);
    pList->SetCurSel(nRow);
    pList->SetSel(nRow, TRUE);
}

// The row whose text equals the name, compared without case; -1 for none.
int FindRow(const CListBox* pList, const CString& name)
{
    const int nRow = pList->FindStringExact(-1, name.GetString());
    return nRow >= 0 ? nRow : -1;
}
}  // namespace

// A null type is allowed: the limit is then off and Build does nothing.
CCategoryBrowserData::CCategoryBrowserData(const CCategoryBrowserType* pType)
    : m_pType(pType), m_entryLimit(pType != nullptr ? pType->GetEntryLimit() : kTreeNodeNoLimit)
{
}

CCategoryBrowserData::~CCategoryBrowserData()
{
    Clear();
}

// The given paths in m_fixedItems are left alone and so outlive a refresh. m_working also stays,
// until FillSubcategories rebuilds it.
void CCategoryBrowserData::EmptyMaps()
{
    m_files.clear();
    m_fileIndex.clear();
    m_subcategories.clear();
    m_categories.clear();
    m_pairs.clear();
    m_names.clear();
}

void CCategoryBrowserData::Clear()
{
    if (m_pDesktop != nullptr)
        m_pDesktop->DeleteChildren();
    delete m_pFolder;
    m_pFolder = nullptr;
    EmptyMaps();
    delete m_pDesktop;
    m_pDesktop = nullptr;
}

void CCategoryBrowserData::Build()
{
    if (m_pType == nullptr)
        return;
    // The root is kept between calls and made only when missing. If making it throws, the maps
    // stay as they were.
    if (m_pDesktop == nullptr)
    {
        try
        {
            m_pDesktop = CShellTreeNode::CreateRoot();
        }
        catch (CException* e)
        {
            e->Delete();
            return;
        }
    }
    m_pFolder = m_pDesktop->CreateChild(m_pType->GetRootFolder().GetString());
    if (m_pFolder == nullptr)
        return;
    m_pFolder->SetFlags(m_pFolder->GetFlags() | kTreeNodeListFiles);
    m_pFolder->SetExpandDepth(kExpandDepth);
    // A limited type passes a counter starting at zero along with its limit; an unlimited one
    // passes no counter.
    if (m_entryLimit == kTreeNodeNoLimit)
    {
        m_pFolder->Expand(nullptr, kTreeNodeNoLimit);
    }
    else
    {
        int counter = 0;
        m_pFolder->Expand(&counter, m_entryLimit);
    }
    m_pFolder->Accept(this);
}

void CCategoryBrowserData::Visit(ITreeNode* node)
{
    // Given paths are numbered from 1 by SetItems, so walked entries start after them: with three
    // given, the first folder or file gets 4.
    m_nextId = m_givenPaths + 1;
    EmptyMaps();
    m_walk[0] = WalkEntry{};
    WalkFolder(node, 0);
    if (m_pType != nullptr && m_pType->GetNoInstrument() != 0)
        AddNoInstrumentEntries();
}

// Walks depth first. Folders and files draw ids from the same counter, so no two walked entries
// share one. Beyond kMaxWalkDepth the call returns at once.
void CCategoryBrowserData::WalkFolder(ITreeNode* node, int depth)
{
    if (depth > kMaxWalkDepth || node == nullptr || node->GetChildCount() == 0)
        return;
    const int nChildren = node->GetChildCount();
    for (int i = 0; i < nChildren; ++i)
    {
        ITreeNode* child = node->GetChild(i);
        if (child == nullptr)
            continue;
        const CString path = FullPath(child);
        if (child->IsFolder() && child->HasChildren())
        {
            // Must be set before descending: AddFile reads m_walk[0] and m_walk[1] to learn which
            // folders the file lies in.
            m_walk[depth] = WalkEntry{child, m_nextId++};
            WalkFolder(child, depth + 1);
            continue;
        }
        CString name, extension;
        SplitName(path, &name, &extension);
        if (m_pType == nullptr || !m_pType->AcceptsExtension(extension))
            continue;
        AddFile(CCategoryBrowserItem{path, name, m_nextId++, 0}, depth);
    }
}

void CCategoryBrowserData::AddCategory(int depth)
{
    (void)depth;
    const WalkEntry& level1 = m_walk[0];
    // Made when the first accepted file below it turns up, so a folder without such files never
    // becomes a category.
    if (m_categories.count(level1.id) == 0)
    {
        const CString path = FullPath(level1.node);
        m_categories.emplace(level1.id, CCategoryBrowserItem{path, LastComponent(path), level1.id, 0});
    }
}

// Files under the pair of category and subcategory, with 0 for a missing level: a file in the root
// gets (0, 0), one directly in a category (category, 0). Files in deeper folders count towards the
// second-level folder above them.
void CCategoryBrowserData::AddFile(const CCategoryBrowserItem& file, int depth)
{
    if (depth == 0)
    {
        m_files.emplace(IdPair(0, 0), file);
        m_fileIndex.emplace(file.id, file);
        return;
    }
    const int category = m_walk[0].id;
    AddCategory(depth);
    if (depth == 1)
    {
        m_files.emplace(IdPair(category, 0), file);
        m_fileIndex.emplace(file.id, file);
        return;
    }
    const WalkEntry& level2 = m_walk[1];
    const CString subPath = FullPath(level2.node);
    const CString subName = LastComponent(subPath);
    auto named = m_names.find(subName);
    // Subcategories with the same name share the id of the first one met. If Bass is 1 and its
    // Kits 2, while Drums is 4 and its Kits 5, files in the second Kits are filed under (4, 2).
    const int subcategory = named != m_names.end() ? named->second : m_names.emplace(subName, level2.id).first->second;
    // The insert succeeds once for each pair, so a subcategory is recorded once per category
    // however many files it holds.
    if (m_pairs.insert(IdPair(category, subcategory)).second)
        m_subcategories.emplace(category, CCategoryBrowserItem{subPath, subName, subcategory, 0});
    m_files.emplace(IdPair(category, subcategory), file);
    m_fileIndex.emplace(file.id, file);
}

// Adds a category with a single item that has fixed ids and an empty path. It runs after the walk
// because Visit empties the maps first.
void CCategoryBrowserData::AddNoInstrumentEntries()
{
    const CCategoryBrowserItem item{CString(), LoadResString(IDS_BROWSER_NO_INSTRUMENT_ITEM), kBrowserNoInstrumentItem, 0};
    m_files.emplace(IdPair(kBrowserNoInstrumentCategory, 0), item);
    m_fileIndex.emplace(kBrowserNoInstrumentItem, item);
    m_categories.emplace(kBrowserNoInstrumentCategory,
                         CCategoryBrowserItem{CString(), LoadResString(IDS_BROWSER_NO_INSTRUMENT), kBrowserNoInstrumentCategory, 0});
}

void CCategoryBrowserData::Refresh(CCategoryBrowserInstance* pInstance)
{
    Clear();
    Build();
    FillCategories(pInstance);
}

// Takes a list of paths shown ahead of the walked files. A null list drops the earlier ones but
// does not refill the lists.
void CCategoryBrowserData::SetItems(const std::vector<CString>* pPaths, CCategoryBrowserInstance* pInstance)
{
    m_fixedItems.clear();
    if (pPaths == nullptr)
        return;
    m_givenPaths = static_cast<int>(pPaths->size());
    int position = 0;
    for (const CString& path : *pPaths)
    {
        // Counts rejected paths too, so an id is the path's place in the caller's list: if the
        // second of three is refused, the ids are 1 and 3.
        ++position;
        CString name, extension;
        SplitName(path, &name, &extension);
        if (m_pType != nullptr && m_pType->AcceptsExtension(extension))
            m_fixedItems.push_back(CCategoryBrowserItem{path, name, position, 0});
    }
    FillCategories(pInstance);
}

// Covers walked files and the no-instrument item. The id of a given path is not in the index and
// yields null. The pointer is good until the maps are emptied.
const CCategoryBrowserItem* CCategoryBrowserData::FindFile(int id) const
{
    auto found = m_fileIndex.find(id);
    return found != m_fileIndex.end() ? &found->second : nullptr;
}

const CCategoryBrowserItem* CCategoryBrowserData::GetFixedItem(int index) const
{
    // The index counts accepted paths from 0, unlike the ids, which count all given paths from 1.
    return index >= 0 && index < GetFixedItemCount() ? &m_fixedItems[static_cast<size_t>(index)] : nullptr;
}

void CCategoryBrowserData::FillCategories(CCategoryBrowserInstance* pInstance)
{
    CFilterListCtrl* pList = pInstance != nullptr ? pInstance->GetCategoryList() : nullptr;
    if (pList == nullptr)
        return;
    pList->ResetContent();
    AddBrowserRow(pList, LoadResString(IDS_BROWSER_ALL), kBrowserAllRow);
    // The map sorts the names and keeps one row for each.
    std::map<CString, int> byName;
    for (const auto& [id, record] : m_categories)
        byName.emplace(record.name, id);
    for (const auto& [name, id] : byName)
        AddBrowserRow(pList, name.GetString(), id);
    // Row 0 is the "all" row added above, so a refill starts with everything shown.
    SelectOnly(pList, 0);
    FillLists(pInstance);
}

void CCategoryBrowserData::FillLists(CCategoryBrowserInstance* pInstance)
{
    // Must come first, as it rebuilds m_working and the subcategory selection that FillItems
    // reads.
    FillSubcategories(pInstance);
    FillItems(pInstance);
}

// Gathers the subcategories and files of the selected categories, then refills the list while
// keeping the user's selection where it can.
void CCategoryBrowserData::FillSubcategories(CCategoryBrowserInstance* pInstance)
{
    m_working.clear();
    // Borrowed here to note which names are already listed; the next walk empties it again before
    // use.
    m_names.clear();
    CFilterListCtrl* pCategories = pInstance != nullptr ? pInstance->GetCategoryList() : nullptr;
    CFilterListCtrl* pList = pInstance != nullptr ? pInstance->GetSubcategoryList() : nullptr;
    std::vector<std::pair<CString, int>> kept;
    if (pCategories != nullptr)
        for (int nRow : SelectedRows(pCategories))
        {
            const int category = BrowserRowData(pCategories, nRow);
            const bool all = category == kBrowserAllRow;
            auto [first, last] = all ? std::make_pair(m_subcategories.begin(), m_subcategories.end())
                                     : m_subcategories.equal_range(category);
            for (auto it = first; it != last; ++it)
                if (m_names.emplace(it->second.name, it->second.id).second)
                    kept.emplace_back(it->second.name, it->second.id);
            for (const auto& [pair, file] : m_files)
                if (all || pair.first == category)
                    m_working.emplace(IdPair(pair.second, pair.first), file);
        }
    if (pList == nullptr)
        return;
    // Read before the list is emptied. Since equal names share an id, a selected Kits stays
    // selected when the user changes from Bass to Drums.
    std::set<int> remembered;
    for (int nRow : SelectedRows(pList))
        remembered.insert(BrowserRowData(pList, nRow));
    pList->ResetContent();
    AddBrowserRow(pList, LoadResString(IDS_BROWSER_ALL), kBrowserAllRow);
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, id] : kept)
        AddBrowserRow(pList, name.GetString(), id);
    bool any = false;
    const int nCount = pList->GetCount();
    for (int i = 0; i < nCount; ++i)
        if (remembered.count(BrowserRowData(pList, i)) != 0)
        {
            pList->SetSel(i, TRUE);
            any = true;
        }
    // None of the remembered rows exists any more, so the "all" row is selected; with no selection
    // the item list would get no walked files.
    if (!any)
        SelectOnly(pList, 0);
}

// Lists the given paths first, in their own order, then the walked files by name. Files lying
// directly in a category have subcategory 0 and so appear only under the "all" row.
void CCategoryBrowserData::FillItems(CCategoryBrowserInstance* pInstance)
{
    CFilterListCtrl* pList = pInstance != nullptr ? pInstance->GetItemList() : nullptr;
    if (pList == nullptr)
        return;
    pList->ResetContent();
    // Files with the same name share one row, which carries the id of the first one met.
    std::map<CString, int> byName;
    if (CFilterListCtrl* pSubcategories = pInstance->GetSubcategoryList())
        for (int nRow : SelectedRows(pSubcategories))
        {
            const int subcategory = BrowserRowData(pSubcategories, nRow);
            for (const auto& [pair, file] : m_working)
                if (subcategory == kBrowserAllRow || pair.first == subcategory)
                    byName.emplace(file.name, file.id);
        }
    pList->m_nNumberedRows = GetFixedItemCount();
    for (const CCategoryBrowserItem& item : m_fixedItems)
        AddBrowserRow(pList, item.name.GetString(), item.id);
    for (const auto& [name, id] : byName)
        AddBrowserRow(pList, name.GetString(), id);
    // The placeholder row has its own id, which tells it apart from a file.
    if (pList->GetCount() == 0)
    {
        AddBrowserRow(pList, LoadResString(IDS_BROWSER_EMPTY), kBrowserEmptyRow);
        pList->SetCurSel(0);
    }
}

// Selects the file a path relative to the root names, such as "\Bass\Kits\Deep.x": category Bass,
// subcategory Kits, item Deep. Returns 0 when it selects the item, 1 when it was selected already
// or the path names none, and an error otherwise. A failure part way leaves the lists as far as
// they were changed.
HRESULT CCategoryBrowserData::SelectPath(LPCWSTR pszRelativePath, CCategoryBrowserInstance* pInstance)
{
    if (pInstance == nullptr)
        return E_UNEXPECTED;
    const HRESULT hrEnable = pInstance->Enable(TRUE);
    if (FAILED(hrEnable))
        return hrEnable;
    CFilterListCtrl* pCategories = pInstance->GetCategoryList();
    CFilterListCtrl* pSubcategories = pInstance->GetSubcategoryList();
    CFilterListCtrl* pItems = pInstance->GetItemList();
    if (pCategories == nullptr || pSubcategories == nullptr || pItems == nullptr)
        return E_UNEXPECTED;
    const CString relative = pszRelativePath != nullptr ? pszRelativePath : u"";

    // Already selected?
    const int nSelected = pItems->GetCurSel();
    if (nSelected >= 0 && m_pType != nullptr)
        if (const CCategoryBrowserItem* pItem = FindFile(BrowserRowData(pItems, nSelected)))
        {
            CString lowered = pItem->path;
            lowered.MakeLower();
            CString root = m_pType->GetRootFolder();
            root.MakeLower();
            // The root is compared without case, but the remainder must match exactly, including
            // its leading backslash.
            if (lowered.Left(root.GetLength()) == root && pItem->path.Mid(root.GetLength()) == relative)
                return 1;
        }

    auto showAll = [&]() {
        SelectOnly(pCategories, 0);
        FillSubcategories(pInstance);
        // FillSubcategories may have restored an earlier selection, which would hide files from
        // the "all" view.
        SelectOnly(pSubcategories, 0);
        FillItems(pInstance);
    };
    // An empty path, a lone backslash or a path without the leading one names no file, so
    // everything is shown and nothing selected.
    if (relative.GetLength() < 2 || relative[0] != u'\\')
    {
        showAll();
        pItems->SetCurSel(-1);
        return 1;
    }
    CString rest = relative.Mid(1);
    int slash = rest.Find(u'\\');
    // No further backslash means the file lies in the root, which has no category row of its own.
    if (slash < 0)
    {
        showAll();
        return SelectItemByName(rest.GetString(), pInstance);
    }
    const int nCategory = FindRow(pCategories, rest.Left(slash));
    if (nCategory < 0)
        return E_UNEXPECTED;
    SelectOnly(pCategories, nCategory);
    FillSubcategories(pInstance);
    rest = rest.Mid(slash + 1);
    slash = rest.Find(u'\\');
    if (slash < 0)
    {
        // The file lies directly in the category, so only the "all" row can show it.
        SelectOnly(pSubcategories, 0);
        FillItems(pInstance);
        return SelectItemByName(rest.GetString(), pInstance);
    }
    const int nSubcategory = FindRow(pSubcategories, rest.Left(slash));
    if (nSubcategory < 0)
        return E_UNEXPECTED;
    SelectOnly(pSubcategories, nSubcategory);
    FillItems(pInstance);
    return SelectItemByName(rest.Mid(slash + 1).GetString(), pInstance);
}

HRESULT CCategoryBrowserData::SelectItemByName(LPCWSTR pszName, CCategoryBrowserInstance* pInstance)
{
    CFilterListCtrl* pItems = pInstance != nullptr ? pInstance->GetItemList() : nullptr;
    if (pItems == nullptr)
        return E_UNEXPECTED;
    CString name = pszName != nullptr ? pszName : u"";
    // Rows show names without their extension. Cutting at the last dot keeps earlier ones: "Lead
    // 1.5.x" is looked up as "Lead 1.5".
    const int dot = name.ReverseFind(u'.');
    if (dot >= 0)
        name = name.Left(dot);
    const int nRow = FindRow(pItems, name);
    if (nRow < 0)
        return E_UNEXPECTED;
    pItems->SetCurSel(nRow);
    return 0;
}

// Selects the no-instrument category and then its item; fails when the type does not offer them or
// a row is missing.
HRESULT CCategoryBrowserData::SelectNoInstrument(CCategoryBrowserInstance* pInstance)
{
    if (m_pType == nullptr || m_pType->GetNoInstrument() == 0 || pInstance == nullptr)
        return E_UNEXPECTED;
    CFilterListCtrl* pCategories = pInstance->GetCategoryList();
    CFilterListCtrl* pItems = pInstance->GetItemList();
    if (pCategories == nullptr || pItems == nullptr)
        return E_UNEXPECTED;
    // Looks rows up by id rather than by text, because the labels come from string resources.
    auto findData = [](const CListBox* pList, int data) {
        const int nCount = pList->GetCount();
        for (int i = 0; i < nCount; ++i)
            if (BrowserRowData(pList, i) == data)
                return i;
        return -1;
    };
    // Cleared before the search, so a missing category leaves no category selected.
    pCategories->SetSel(-1, FALSE);
    const int nCategory = findData(pCategories, kBrowserNoInstrumentCategory);
    if (nCategory < 0)
        return E_UNEXPECTED;
    SelectOnly(pCategories, nCategory);
    FillLists(pInstance);
    FillItems(pInstance);
    const int nItem = findData(pItems, kBrowserNoInstrumentItem);
    if (nItem < 0)
        return E_UNEXPECTED;
    pItems->SetCurSel(nItem);
    return 0;
}
