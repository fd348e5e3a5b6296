#pragma once

// CCategoryBrowserData: the folder tree of one browser type, read once per refresh into maps of
// categories (the folders below the root), subcategories (the folders below those, shared by
// name across categories) and accepted files, and the filling of a browser instance's three
// lists from them: the categories, the subcategories of the selected categories, the files of
// the selected subcategories after the caller's fixed items. Every instance of the type shares
// it; the instance passed to a call is the one whose lists are filled.
// Ownership: owned by the data manager; owns the shell tree it reads; the type is the manager's.
// Threads: [ui] only; no lock.

#include "CCategoryBrowserItem.h"
#include "CTreeVisitor.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

class CCategoryBrowserInstance;
class CCategoryBrowserType;
class CShellTreeNode;
class ITreeNode;

class CCategoryBrowserData : public CTreeVisitor
{
public:
    explicit CCategoryBrowserData(const CCategoryBrowserType* pType);
    ~CCategoryBrowserData() override;

    // [ui] The walk of the type's folder, called by the folder node the data accepts.
    void Visit(ITreeNode* node) override;

    // [ui] may block (reads the disk): Clear, Build, then the instance's lists are filled.
    void Refresh(CCategoryBrowserInstance* pInstance);
    // [ui] The caller's files shown first in the item list (those of an accepted extension), then
    // the instance's lists are filled; null only empties them.
    void SetItems(const std::vector<CString>* pPaths, CCategoryBrowserInstance* pInstance);
    // [ui] Selects a file by its path below the root folder ("\cat\sub\name.ext"): 0 when found,
    // 1 when there was nothing to do, E_UNEXPECTED when a part of it is not listed.
    HRESULT SelectPath(LPCWSTR pszRelativePath, CCategoryBrowserInstance* pInstance);
    // [ui] Selects the item row of a file name (its extension ignored): 0, or E_UNEXPECTED.
    HRESULT SelectItemByName(LPCWSTR pszName, CCategoryBrowserInstance* pInstance);
    // [ui] Selects the "No Instrument" category and item: 0, or E_UNEXPECTED.
    HRESULT SelectNoInstrument(CCategoryBrowserInstance* pInstance);

    void FillCategories(CCategoryBrowserInstance* pInstance);
    void FillLists(CCategoryBrowserInstance* pInstance);
    void FillSubcategories(CCategoryBrowserInstance* pInstance);
    void FillItems(CCategoryBrowserInstance* pInstance);
    // [ui] Frees the tree and empties the maps read from it; the fixed items stay.
    void Clear();

    // The records handed to the clients: valid until the next build or SetItems.
    const CCategoryBrowserItem* FindFile(int id) const;
    const CCategoryBrowserItem* GetFixedItem(int index) const;
    int GetFixedItemCount() const { return static_cast<int>(m_fixedItems.size()); }

private:
    using IdPair = std::pair<int, int>;

    void Build();
    void EmptyMaps();
    void WalkFolder(ITreeNode* node, int depth);
    void AddFile(const CCategoryBrowserItem& file, int depth);
    void AddCategory(int depth);
    void AddNoInstrumentEntries();

    std::multimap<IdPair, CCategoryBrowserItem> m_files;       // (category, subcategory) -> file
    std::map<int, CCategoryBrowserItem> m_fileIndex;           // id -> file
    std::multimap<IdPair, CCategoryBrowserItem> m_working;     // (subcategory, category) -> file
    std::vector<CCategoryBrowserItem> m_fixedItems;
    std::multimap<int, CCategoryBrowserItem> m_subcategories;  // category -> subcategory record
    std::map<int, CCategoryBrowserItem> m_categories;          // id -> category record
    std::set<IdPair> m_pairs;                                  // pairs with a subcategory record
    std::map<CString, int> m_names;                            // subcategory name -> id
    CShellTreeNode* m_pDesktop = nullptr;                      // owned
    CShellTreeNode* m_pFolder = nullptr;                       // owned
    struct WalkEntry
    {
        ITreeNode* node = nullptr;
        int id = 0;
    };
    WalkEntry m_walk[5];
    int m_nextId = 1;
    int m_givenPaths = 0;  // the length of the list given to SetItems: the walk's ids start after it
    const CCategoryBrowserType* m_pType;
    int m_entryLimit;
};
