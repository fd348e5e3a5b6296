#pragma once

// CPlugInCategoryMap: the plug-in browser's category map: category key -> {name, entries}, each
// entry the index of a record in its manager's list and the label to show. The managers fill it
// (CPlugInManager::FillBrowserTree): "- All -" under key 0 for the ungrouped plug-ins, each name
// group under the next free key (the map's size at the time).
// Ownership: a plain value owned by the browser view. Threads: [ui].

#include "CString.h"

#include <map>
#include <vector>

struct CPlugInCategoryEntry
{
    int nIndex;
    CString strLabel;
};

struct CPlugInCategory
{
    CString strName;
    std::vector<CPlugInCategoryEntry> entries;
};

class CPlugInCategoryMap : public std::map<int, CPlugInCategory>
{
public:
    // Adds an empty category under the next free key and answers the key.
    int AddCategory(const CString& strName)
    {
        const int nKey = static_cast<int>(size());
        (*this)[nKey].strName = strName;
        return nKey;
    }
};
