/*
 * Keeps the plug-in records of one kind in a name-sorted list and turns that list into an insert
 * menu and a browser category map. InsertSorted places the records, SortAndGroup then gives
 * neighbours that share leading words a common group number, and BuildInsertMenu and
 * FillBrowserTree walk the finished list, finding group borders through SameGroupAsNext. Both
 * outputs refer to a record by its position, so the list must keep its order and length while a
 * menu or map made from it is in use.
 */
#include "CPlugInManager.h"

#include "MenuApi.h"
#include "PlugInExceptionGuard.h"
#include "PlugInManagers.h"
#include "ResStrings.h"
#include "TextApi.h"

#include <climits>
#include <new>

// Starts at 1 because SameGroupAsNext reads group 0 as ungrouped; the counter is static, so
// numbers run on from one manager to the next.
ULONG CPlugInManager::s_ulNextGroup = 1;

namespace
{
const WCHAR kNeverGrouped[] = u"Morvane Dorizaro";
const size_t kNeverGroupedLength = sizeof(kNeverGrouped) / sizeof(WCHAR) - 1;
const UINT kAllCategoryId = 146;

bool StartsWith(const CString& text, const WCHAR* prefix, size_t length)
{
    return static_cast<size_t>(text.GetLength()) >= length && std::char_traits<WCHAR>::compare(text.GetString(), prefix, length) == 0;
}
} // namespace

CPlugInManager::~CPlugInManager()
{
    DeleteRecords();
    ForgetPlugInManager(this);
}

void CPlugInManager::DeleteRecords()
{
    for (CRegPlugIn* pRecord : m_records)
        delete pRecord;
    m_records.clear();
}

void CPlugInManager::Shutdown()
{
    DeleteRecords();
    PlugInGuardClearNames();
    delete this;
}

// On a miss *pnIndex keeps its old value, so callers must test the returned pointer, not the
// index.
CRegPlugIn* CPlugInManager::FindByClsid(REFCLSID clsid, int* pnIndex) const
{
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        if (IsEqualGUID(m_records[i]->GetClassId(), clsid))
        {
            if (pnIndex != nullptr)
                *pnIndex = static_cast<int>(i);
            return m_records[i];
        }
    }
    return nullptr;
}

void CPlugInManager::MarkExcluded(REFCLSID clsid)
{
    for (size_t i = m_records.size(); i-- > 0;)
    {
        if (IsEqualGUID(m_records[i]->GetClassId(), clsid))
            m_records[i]->SetExcluded(TRUE);
    }
}

// Takes ownership at the call: if the list cannot grow, the record is deleted here, so the caller
// must not use its pointer afterwards.
void CPlugInManager::InsertSorted(CRegPlugIn* pRecord)
{
    if (pRecord == nullptr)
        return;
    auto it = m_records.begin();
    while (it != m_records.end() && _wcsicmp((*it)->GetName().GetString(), pRecord->GetName().GetString()) < 0)
        ++it;
    try
    {
        m_records.insert(it, pRecord);
    }
    catch (const std::bad_alloc&)
    {
        delete pRecord;
    }
}

// Compares neighbours only, so the list must be sorted already. For "Warm Comp", "Warm Delay",
// "Zed", the first pair agrees over 5 characters, the second differs at once, and the run closes
// with group name "Warm" and labels "Comp" and "Delay".
void CPlugInManager::SortAndGroup()
{
    BOOL bInGroup = FALSE;
    BOOL bGroupOpen = FALSE;
    std::vector<CRegPlugIn*> members;
    int nCommon = INT_MAX;
    const size_t count = m_records.size();
    for (size_t i = 0; i < count; ++i)
    {
        CRegPlugIn* pRecord = m_records[i];
        // Registered before its run closes, so the guard gets the full label and not the one
        // shortened by SetGroup.
        PlugInGuardRegisterName(pRecord->GetClassId(), pRecord->GetLabel().GetString());
        if (StartsWith(pRecord->GetLabel(), kNeverGrouped, kNeverGroupedLength))
            continue;

        const BOOL bWasInGroup = bInGroup;
        if (i + 1 < count)
        {
            const CString& a = pRecord->GetName();
            const CString& b = m_records[i + 1]->GetName();
            const int na = a.GetLength();
            const int nb = b.GetLength();
            int k = 0;
            while (k < na && k < nb)
            {
                // Whitespace at the same place in both names, with everything before it equal,
                // proves a shared whole word; "Compact" and "Compressor" differ earlier and stay
                // apart.
                if (iswspace(a[k]) && iswspace(b[k]))
                {
                    bGroupOpen = TRUE;
                    bInGroup = TRUE;
                    while (k < na && k < nb && a[k] == b[k])
                        ++k;
                    if ((k >= na || k >= nb) && k > 0)
                    {
                        // One name is a leading part of the other: the common part ends at the
                        // last word boundary of this name.
                        int j = k - 1;
                        while (j >= 1 && !iswspace(a[j]))
                            --j;
                        // "Warm EQ" against "Warm EQ Pro" runs to 7, steps back to the space at 4
                        // and gives 5, so the first record keeps "EQ" as its label rather than
                        // nothing.
                        k = j >= 1 ? j + 1 : 0;
                    }
                    if (k < nCommon)
                        nCommon = k;
                    break;
                }
                if (a[k] != b[k])
                {
                    bInGroup = FALSE;
                    break;
                }
                ++k;
            }
        }
        else
        {
            bInGroup = FALSE;
        }

        if (bGroupOpen)
            members.push_back(pRecord);

        if (bWasInGroup && !bInGroup && bGroupOpen)
        {
            const CString name = pRecord->GetName();
            const int nLength = name.GetLength();
            const int c = nCommon;
            int p = 0;
            // With 5 shared characters in "Warm Delay", p steps from the D back over the space to
            // the m at 3, so the group name ends on a whole word. If p stays or ends at 0, the run
            // gets no group.
            if (c > 0 && c < nLength)
            {
                p = c;
                if (!iswspace(name[c]))
                {
                    while (p > 0 && iswalnum(name[p]))
                        --p;
                    while (p > 0 && !iswalnum(name[p]))
                        --p;
                }
                else
                {
                    p = c - 1;
                    while (p > 0 && !iswalnum(name[p]))
                        --p;
                }
            }
            if (p > 0)
            {
                const CString groupName = name.Left(p + 1);
                const ULONG ulGroup = s_ulNextGroup++;
                for (CRegPlugIn* pMember : members)
                {
                    const CString& label = pMember->GetLabel();
                    // The offset was measured in a name but is applied to the labels, so it relies
                    // on both starting with the same text at this point.
                    int start = p + 1;
                    while (start < label.GetLength() && !iswalnum(label[start]))
                        ++start;
                    pMember->SetGroup(ulGroup, groupName, start < label.GetLength() ? label.Mid(start) : CString());
                }
            }
            members.clear();
            bGroupOpen = FALSE;
            nCommon = INT_MAX;
        }
    }
}

void CPlugInManager::RegisterGuardNames()
{
    for (const CRegPlugIn* pRecord : m_records)
        PlugInGuardRegisterName(pRecord->GetClassId(), pRecord->GetLabel().GetString());
}

// Also false for the last member of a group, so the menu and tree builders remember the previous
// answer to tell that member from an ungrouped record.
BOOL CPlugInManager::SameGroupAsNext(size_t nIndex) const
{
    return nIndex + 1 < m_records.size() && m_records[nIndex]->GetGroup() != 0 &&
           m_records[nIndex]->GetGroup() == m_records[nIndex + 1]->GetGroup();
}

int CPlugInManager::FindPlaceholder(HMENU hMenu, LPCWSTR pszCategoryLabel, LPCWSTR pszTitle)
{
    const int nItems = GetMenuItemCount(hMenu);
    for (int i = 0; i < nItems; ++i)
    {
        WCHAR text[256] = {};
        GetMenuString(hMenu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        if (wcscmp(text, pszCategoryLabel) == 0)
            return -1;
        if (wcscmp(text, pszTitle) == 0)
            return i != 0xFFFF ? i : -1;
    }
    return -1;
}

// Takes over the popup: on success the menu owns it, on failure it is destroyed here with its
// submenus, so callers must not free it.
BOOL CPlugInManager::ReplacePlaceholder(HMENU hMenu, int nPosition, HMENU hPopup, LPCWSTR pszCategoryLabel)
{
    if (!ModifyMenu(hMenu, static_cast<UINT>(nPosition), MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hPopup),
                    pszCategoryLabel))
    {
        DestroyMenu(hPopup);
        return FALSE;
    }
    return TRUE;
}

// Ungrouped records are inserted at a growing position at the top while submenus are appended at
// the end, so groups follow the single items whatever the list order.
BOOL CPlugInManager::BuildInsertMenu(HMENU hMenu, LPCWSTR pszCategoryLabel, LPCWSTR pszTitle, UINT uFirstId)
{
    const int nPosition = FindPlaceholder(hMenu, pszCategoryLabel, pszTitle);
    if (nPosition < 0)
        return FALSE;
    HMENU hPopup = CreatePopupMenu();
    if (hPopup == nullptr)
        return FALSE;
    if (m_records.empty())
        return ReplacePlaceholder(hMenu, nPosition, hPopup, pszCategoryLabel);

    UINT uInsert = 0;
    BOOL bAnyGroup = FALSE;
    BOOL bInGroup = FALSE;
    HMENU hSub = nullptr;
    HMENU hCurrent = hPopup;
    UINT uId = uFirstId;
    // The id advances for excluded records too: with first id 100 and record 1 excluded, record 2
    // still gets 102, so id minus first id is the index.
    for (size_t i = 0; i < m_records.size() && uId != 0xFFFFFFFFu; ++i, ++uId)
    {
        const CRegPlugIn* pRecord = m_records[i];
        const BOOL bWasInGroup = bInGroup;
        if (SameGroupAsNext(i))
        {
            if (!bInGroup)
            {
                hSub = CreatePopupMenu();
                if (hSub == nullptr)
                {
                    DestroyMenu(hPopup);
                    return FALSE;
                }
                hCurrent = hSub;
            }
            bInGroup = TRUE;
            bAnyGroup = TRUE;
        }
        else
        {
            bInGroup = FALSE;
        }
        if (!pRecord->IsExcluded())
        {
            if (hCurrent == hSub && hSub != nullptr)
                AppendMenu(hSub, MF_STRING, uId, pRecord->GetLabel().GetString());
            else
                InsertMenu(hPopup, uInsert++, MF_BYPOSITION | MF_STRING, uId, pRecord->GetName().GetString());
        }
        if (bWasInGroup && !bInGroup && hCurrent == hSub && hSub != nullptr)
        {
            AppendMenu(hPopup, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hSub), pRecord->GetName().GetString());
            hSub = nullptr;
            hCurrent = hPopup;
        }
    }
    if (uInsert > 0 && bAnyGroup)
        InsertMenu(hPopup, uInsert, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    return ReplacePlaceholder(hMenu, nPosition, hPopup, pszCategoryLabel);
}

void CPlugInManager::FillBrowserTree(CPlugInCategoryMap* pMap)
{
    if (pMap == nullptr)
        return;
    pMap->clear();
    if (m_records.empty())
        return;
    pMap->AddCategory(LoadResString(kAllCategoryId));
    BOOL bInGroup = FALSE;
    int nCurrent = 0;
    // If record 0 is ungrouped, 1 and 2 form a group and 3 is ungrouped, key 0 receives 0 and 3
    // and key 1 receives 1 and 2.
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        const CRegPlugIn* pRecord = m_records[i];
        const BOOL bWasInGroup = bInGroup;
        if (SameGroupAsNext(i))
        {
            if (!bInGroup)
                nCurrent = pMap->AddCategory(pRecord->GetName());
            bInGroup = TRUE;
        }
        else
        {
            bInGroup = FALSE;
        }
        if (!pRecord->IsExcluded())
            (*pMap)[nCurrent].entries.push_back(CPlugInCategoryEntry{static_cast<int>(i), pRecord->GetLabel()});
        if (bWasInGroup && !bInGroup)
            nCurrent = 0;
    }
}
