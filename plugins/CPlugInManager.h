#pragma once

// CPlugInManager: the program-wide list of the installed plug-ins of one kind (audio effects,
// soft synths, MIDI effects, ReWire devices), built once at start-up by Enumerate and kept until
// Shutdown. The list is sorted by name (case-insensitively, as the names stood before grouping);
// SortAndGroup then lets records whose names share leading whole words form a group (one
// submenu), renaming its members without reordering them. A record's position is its index:
// insert menus give record k the command id first + k, the browser's category map stores k.
// Ownership: one per kind, created by its accessor (PlugInManagers.h); Shutdown deletes it.
// Owns its records.
// Threads: [ui] only; no lock.

#include "CPlugInCategoryMap.h"
#include "CRegPlugIn.h"
#include "Win32.h"
#include "WinUser.h"

#include <vector>

class CPlugInManager
{
public:
    CPlugInManager() = default;
    CPlugInManager(const CPlugInManager&) = delete;
    CPlugInManager& operator=(const CPlugInManager&) = delete;

    // [ui] never blocks. 1 in every manager.
    virtual BOOL IsAvailable() { return 1; }
    // [ui] may block. Builds the list from the system; 1 on success, 0 on a failure that stops
    // the start-up.
    virtual BOOL Enumerate() = 0;
    // [ui] never blocks. Deletes every record, empties the plug-in guard's name table and
    // deletes the manager itself.
    virtual void Shutdown();
    // [ui] never blocks. The string id of the placeholder text of the manager's insert menu.
    virtual UINT GetMenuTitleId() = 0;
    // [ui] never blocks. Turns the placeholder item of hMenu into the manager's popup; the
    // records get the command ids uFirstId, uFirstId + 1, ...
    virtual BOOL BuildInsertMenu(HMENU hMenu, UINT uFirstId) = 0;
    // [ui] never blocks. Fills the browser's category map (nothing for null).
    virtual void FillBrowserTree(CPlugInCategoryMap* pMap);
    virtual ~CPlugInManager();

    // [ui] never blocks.
    int GetCount() const { return static_cast<int>(m_records.size()); }
    BOOL IsValidIndex(UINT uIndex) const { return uIndex < m_records.size(); }
    // (borrowed) Null for an invalid index.
    CRegPlugIn* GetPlugIn(UINT uIndex) const { return IsValidIndex(uIndex) ? m_records[uIndex] : nullptr; }
    // (borrowed) The first record of the class id with its index, or null.
    CRegPlugIn* FindByClsid(REFCLSID clsid, int* pnIndex) const;
    // Sets the excluded flag of every record of the class id.
    void MarkExcluded(REFCLSID clsid);
    // The grouping pass; every Enumerate runs it once after building its list.
    void SortAndGroup();
    // The shared insert-menu builder: finds the placeholder (the item whose text is pszTitle;
    // nothing when an item pszCategoryLabel exists already) and puts the popup of the records in
    // its place. FALSE when no placeholder was found or a menu call failed.
    BOOL BuildInsertMenu(HMENU hMenu, LPCWSTR pszCategoryLabel, LPCWSTR pszTitle, UINT uFirstId);

protected:
    // Takes the record into the list before the first record whose name compares greater than
    // or equal to its own (case-insensitively), so records of equal names keep the reverse of
    // their arrival order. A null record (a failed allocation) is ignored.
    void InsertSorted(CRegPlugIn* pRecord);
    // Deletes every record.
    void DeleteRecords();
    // The position of the placeholder item pszTitle in hMenu; -1 when there is none or the
    // menu already holds pszCategoryLabel.
    static int FindPlaceholder(HMENU hMenu, LPCWSTR pszCategoryLabel, LPCWSTR pszTitle);
    // Puts the popup in place of the item at nPosition, labelled pszCategoryLabel.
    static BOOL ReplacePlaceholder(HMENU hMenu, int nPosition, HMENU hPopup, LPCWSTR pszCategoryLabel);
    // Enters every record's class id and label in the plug-in guard's name table (what the
    // grouping pass does first for each record).
    void RegisterGuardNames();
    // Whether records nIndex and nIndex + 1 are in one group.
    BOOL SameGroupAsNext(size_t nIndex) const;

    std::vector<CRegPlugIn*> m_records; // owned

private:
    static ULONG s_ulNextGroup;
};
