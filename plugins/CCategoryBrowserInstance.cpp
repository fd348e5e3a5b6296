/*
 * Connects three list controls, the shared data and the client. SetType or SetTypeNoRegister has
 * to come first, since Enable and the selection calls need the data it attaches; the lists arrive
 * separately through OnListCreated. Selection changes run downwards: a category or subcategory
 * makes the data refill lists, and a file goes to the client as a record. The data serves several
 * browsers, so calls that fill or select pass this instance along.
 */
#include "CCategoryBrowserInstance.h"

#include "CCategoryBrowserData.h"
#include "CCategoryBrowserDataManager.h"
#include "ResStrings.h"
#include "resource.h"

CCategoryBrowserInstance::CCategoryBrowserInstance(IBrowserClient* pClient) : m_pClient(pClient) {}

CCategoryBrowserInstance::~CCategoryBrowserInstance()
{
    // Does nothing for an unregistered instance; for the last registered one it deletes the
    // manager and the data behind m_pData.
    CCategoryBrowserDataManager::UnregisterInstance(this);
}

HRESULT CCategoryBrowserInstance::SetType(const CCategoryBrowserType& type)
{
    // Repeating this for a later type is harmless: the set holds the instance once.
    HRESULT hr = CCategoryBrowserDataManager::RegisterInstance(this);
    if (FAILED(hr))
        return hr;
    return SetTypeNoRegister(type);
}

HRESULT CCategoryBrowserInstance::SetTypeNoRegister(const CCategoryBrowserType& type)
{
    CCategoryBrowserDataManager* pManager = CCategoryBrowserDataManager::GetCategoryBrowserDataManager();
    if (pManager == nullptr)
        return E_UNEXPECTED;
    CCategoryBrowserData* pData = nullptr;
    HRESULT hr = pManager->GetData(type, &pData);
    // On failure the previously attached data stays in use.
    if (SUCCEEDED(hr))
        m_pData = pData;
    return hr;
}

HRESULT CCategoryBrowserInstance::Enable(BOOL bOn)
{
    if (m_pData == nullptr)
        return E_UNEXPECTED;
    // Brings any nonzero value to TRUE, so that Enable(5) on an enabled browser compares equal and
    // returns 1.
    bOn = bOn ? TRUE : FALSE;
    if (bOn == m_bEnabled)
        return 1;
    m_bEnabled = bOn;
    CFilterListCtrl* lists[] = {m_pCategoryList, m_pSubcategoryList, m_pItemList};
    // A list may be unassigned or have no window yet, so each is checked before use.
    for (CFilterListCtrl* pList : lists)
        if (pList != nullptr && pList->GetSafeHwnd() != nullptr)
            pList->EnableWindow(bOn);
    if (bOn)
    {
        m_pData->FillCategories(this);
    }
    else
    {
        for (CFilterListCtrl* pList : lists)
            if (pList != nullptr && pList->GetSafeHwnd() != nullptr)
            {
                // The placeholder is not one of the numbered fixed rows, so their count is cleared
                // along with the content.
                pList->m_nNumberedRows = 0;
                pList->ResetContent();
                pList->AddString(LoadResString(IDS_BROWSER_DISABLED));
            }
    }
    for (CFilterListCtrl* pList : lists)
        if (pList != nullptr && pList->GetSafeHwnd() != nullptr)
            pList->Invalidate();
    return 0;
}

void CCategoryBrowserInstance::Refresh()
{
    if (m_pData != nullptr)
        m_pData->Refresh(this);
}

void CCategoryBrowserInstance::SetItems(const std::vector<CString>& paths)
{
    if (m_pData != nullptr)
        m_pData->SetItems(&paths, this);
}

HRESULT CCategoryBrowserInstance::SelectItem(LPCWSTR pszRelativePath)
{
    if (m_pData == nullptr)
        return E_UNEXPECTED;
    return m_pData->SelectPath(pszRelativePath, this);
}

HRESULT CCategoryBrowserInstance::SelectNoInstrument()
{
    if (m_pData == nullptr)
        return E_UNEXPECTED;
    return m_pData->SelectNoInstrument(this);
}

void CCategoryBrowserInstance::OnListCreated(CFilterListCtrl* pList)
{
    if (pList == nullptr)
        return;
    switch (pList->GetKind())
    {
    case kCategoryList: m_pCategoryList = pList; break;
    case kSubcategoryList: m_pSubcategoryList = pList; break;
    // Both item roles share one pointer, so the code that reads the selected row need not know
    // which kind the browser has.
    case kItemList:
    case kDragItemList: m_pItemList = pList; break;
    default: break;
    }
}

const CCategoryBrowserItem* CCategoryBrowserInstance::SelectedItem(bool bFixedRows) const
{
    if (m_pData == nullptr || m_pItemList == nullptr)
        return nullptr;
    const int nRow = m_pItemList->GetCurSel();
    if (nRow < 0)
        return nullptr;
    // Fixed items fill the first rows, so the row number is their index: with 3 of them, row 2 is
    // fixed item 2, while row 3 is looked up by the id in its row data. When bFixedRows is false,
    // every row goes by its row data.
    if (bFixedRows && nRow < m_pData->GetFixedItemCount())
        return m_pData->GetFixedItem(nRow);
    return m_pData->FindFile(static_cast<int>(m_pItemList->GetItemData(nRow)));
}

void CCategoryBrowserInstance::OnListNotify(int nRole)
{
    if (m_pData == nullptr)
        return;
    switch (nRole)
    {
    case kCategoryList: m_pData->FillLists(this); break;
    case kSubcategoryList: m_pData->FillItems(this); break;
    case kItemList:
        if (const CCategoryBrowserItem* pItem = SelectedItem(true); pItem != nullptr && m_pClient != nullptr)
            m_pClient->OnItemChosen(pItem);
        break;
    case kDragItemList:
    {
        if (m_pClient == nullptr || m_pItemList == nullptr)
            break;
        const int nRow = m_pItemList->GetCurSel();
        // In the drag list, selecting a fixed row chooses it, and selecting another row starts a
        // drag. With 2 fixed items, row 1 gives OnItemChosen and row 2 gives OnBeginDrag.
        if (nRow >= 0 && nRow < m_pData->GetFixedItemCount())
            m_pClient->OnItemChosen(m_pData->GetFixedItem(nRow));
        else if (const CCategoryBrowserItem* pItem = SelectedItem(false))
            m_pClient->OnBeginDrag(pItem);
        break;
    }
    default: break;
    }
}

void CCategoryBrowserInstance::OnListClick(int nRole)
{
    if (m_pClient == nullptr)
        return;
    if (nRole == kDragItemList)
    {
        // Selecting a file row in this list starts a drag, so the click is what reports that file
        // as chosen.
        if (const CCategoryBrowserItem* pItem = SelectedItem(false))
            m_pClient->OnItemChosen(pItem);
        return;
    }
    // Relies on the three plain roles being consecutive, 0 to 2.
    if (nRole >= kCategoryList && nRole <= kItemList)
        m_pClient->OnListClicked(nRole);
}

void CCategoryBrowserInstance::OnListDblClk(int nRole)
{
    if (nRole == kItemList && m_pClient != nullptr)
        m_pClient->OnItemDoubleClicked();
}

int CCategoryBrowserInstance::IsItemAlternate(int nRow)
{
    // The row is checked against the list's count before its data is read; a row without a file
    // record also answers FALSE.
    if (m_pClient == nullptr || nRow < 0 || m_pData == nullptr || m_pItemList == nullptr || nRow >= m_pItemList->GetCount())
        return FALSE;
    const CCategoryBrowserItem* pItem = m_pData->FindFile(static_cast<int>(m_pItemList->GetItemData(nRow)));
    return pItem != nullptr && m_pClient->IsItemMarked(pItem) ? TRUE : FALSE;
}
