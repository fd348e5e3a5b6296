/*
 * Keeps a track's cells in a vector behind a spin lock, so that edits and readers on other threads
 * don't meet. Edits hold the write side for the whole change, while copying and searching hold the
 * read side. Callers ask FindInsertIndex for a position and then call Insert, which doesn't check
 * the order itself. Removal also involves the owner, which can veto it.
 */
#include "CGroovePaneList.h"

#include "ITimelineOwner.h"
#include "InstanceListPersist.h"

namespace
{
    BOOL IdBefore(const CPatternInstanceGroove& a, const CPatternInstanceGroove& b)
    {
        // Ids compare as signed LONG values; equal ids are not before each other.
        return static_cast<LONG>(a.GetInstanceId()) < static_cast<LONG>(b.GetInstanceId());
    }
}

CGroovePaneList::CGroovePaneList(ITimelineOwner* pOwner) : CJovPersistObject(0, kClassId, nullptr, 0), m_pOwner(pOwner)
{
}

HRESULT CGroovePaneList::Insert(const int& nIndex, const CPatternInstanceGroove& cell)
{
    m_lock.LockWrite();
    HRESULT hr = CUndoVector<CPatternInstanceGroove>::Insert(nIndex, cell);
    m_lock.UnlockWrite();
    return hr;
}

HRESULT CGroovePaneList::Set(const int& nIndex, const CPatternInstanceGroove& cell)
{
    m_lock.LockWrite();
    HRESULT hr = CUndoVector<CPatternInstanceGroove>::Set(nIndex, cell);
    m_lock.UnlockWrite();
    return hr;
}

HRESULT CGroovePaneList::Remove(const int& nIndex)
{
    m_lock.LockWrite();
    HRESULT hr = S_OK;
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
    {
        hr = E_INVALIDARG;
    }
    else
    {
        const CPatternInstanceGroove& cell = (*this)[static_cast<size_t>(nIndex)];
        // The owner is called with the write lock held and before the erase, because the cell is a
        // reference into the vector and a failure must leave it in place.
        if (m_pOwner)
            hr = m_pOwner->OnInstanceRemoved(cell.GetInstanceId(), cell.GetTriggerKey());
        if (SUCCEEDED(hr))
        {
            erase(begin() + nIndex);
            // Other success codes from the owner become S_OK.
            hr = S_OK;
        }
    }
    m_lock.UnlockWrite();
    return hr;
}

HRESULT CGroovePaneList::CopyCellAt(int nIndex, CPatternInstanceGroove* pOut)
{
    if (!pOut)
        return E_POINTER;
    m_lock.LockRead();
    HRESULT hr = S_OK;
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        hr = E_INVALIDARG;
    else
        *pOut = (*this)[static_cast<size_t>(nIndex)];
    m_lock.UnlockRead();
    return hr;
}

// The lock is released on return, so the index holds only until the next edit of the list.
int CGroovePaneList::FindInsertIndex(const CPatternInstanceGroove& cell)
{
    m_lock.LockRead();
    int lo = 0;
    int hi = static_cast<int>(size());
    // After the last cell that does not sort after the new one.
    while (lo < hi)
    {
        // With ids 2, 5, 5, 9 and a new 5, mid 2 gives lo = 3, then mid 3 gives hi = 3: the new
        // cell goes after its equals.
        int mid = lo + (hi - lo) / 2;
        if (IdBefore(cell, (*this)[static_cast<size_t>(mid)]))
            hi = mid;
        else
            lo = mid + 1;
    }
    m_lock.UnlockRead();
    return lo;
}

HRESULT CGroovePaneList::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    if (pArchive->IsSaving())
        return SaveInstanceList(*this, pArchive);
    return LoadInstanceList(*this, m_lock, m_pOwner, pArchive);
}
