#pragma once

// CCategoryBrowserInstance: one category browser: three filter lists (categories,
// subcategories, files) filled from the data its type shares with every browser of that type,
// and the host of those lists, which turns their selection changes, clicks, double clicks and
// drags into the client's events with the file's record.
// Ownership: owned by its client (the view); the lists and the client are borrowed; the data
//   belongs to the data manager. Threads: [ui] only; no lock.

#include "CCategoryBrowserItem.h"
#include "CFilterListCtrl.h"

#include <vector>

class CCategoryBrowserData;
class CCategoryBrowserType;

class CCategoryBrowserInstance : public CFilterListCtrl::IHost
{
public:
    // The list roles a browser's lists are built with.
    enum : int
    {
        kCategoryList = 0,
        kSubcategoryList = 1,
        kItemList = 2,
        kDragItemList = 3,  // the item list with drag support and row marks
    };

    // The owner view: told when a file is chosen, dragged or double-clicked.
    class IBrowserClient
    {
    public:
        virtual void OnItemChosen(const CCategoryBrowserItem* pItem) = 0;
        virtual void OnListClicked(int nRole) = 0;
        virtual void OnBeginDrag(const CCategoryBrowserItem* pItem) = 0;
        virtual void OnItemDoubleClicked() = 0;
        virtual BOOL IsItemMarked(const CCategoryBrowserItem* pItem) = 0;

    protected:
        ~IBrowserClient() = default;
    };

    explicit CCategoryBrowserInstance(IBrowserClient* pClient);
    virtual ~CCategoryBrowserInstance();
    CCategoryBrowserInstance(const CCategoryBrowserInstance&) = delete;
    CCategoryBrowserInstance& operator=(const CCategoryBrowserInstance&) = delete;

    // [ui] Registers the instance and attaches the data of the type (not read yet).
    HRESULT SetType(const CCategoryBrowserType& type);
    // [ui] Attaches the data of the type without registering the instance.
    HRESULT SetTypeNoRegister(const CCategoryBrowserType& type);
    // [ui] Shows the data (on) or "-----" in each list (off): 0; 1 when already so; E_UNEXPECTED
    // without data.
    HRESULT Enable(BOOL bOn);
    // [ui] may block: reads the folder tree again and refills this instance's lists.
    void Refresh();
    // [ui] The files shown first, numbered, in the item list.
    void SetItems(const std::vector<CString>& paths);
    // [ui] Selects a file by its path below the root folder ("\cat\sub\name.ext"); see
    // CCategoryBrowserData::SelectPath. E_UNEXPECTED without data.
    HRESULT SelectItem(LPCWSTR pszRelativePath);
    HRESULT SelectNoInstrument();

    // The lists' host.
    void OnListCreated(CFilterListCtrl* pList) override;
    void OnListNotify(int nRole) override;
    void OnListClick(int nRole) override;
    void OnListDblClk(int nRole) override;
    int IsItemAlternate(int nRow) override;

    CFilterListCtrl* GetCategoryList() const { return m_pCategoryList; }
    CFilterListCtrl* GetSubcategoryList() const { return m_pSubcategoryList; }
    CFilterListCtrl* GetItemList() const { return m_pItemList; }
    CCategoryBrowserData* GetData() const { return m_pData; }
    BOOL IsEnabled() const { return m_bEnabled; }

private:
    // The record of the item list's selected row: a fixed item, or a file found by the row's data.
    const CCategoryBrowserItem* SelectedItem(bool bFixedRows) const;

    BOOL m_bEnabled = FALSE;
    CFilterListCtrl* m_pCategoryList = nullptr;
    CFilterListCtrl* m_pSubcategoryList = nullptr;
    CFilterListCtrl* m_pItemList = nullptr;
    IBrowserClient* m_pClient;
    CCategoryBrowserData* m_pData = nullptr;
};
