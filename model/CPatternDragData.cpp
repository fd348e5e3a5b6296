/*
 * Fills, empties and copies out the pattern list of a drag. Assign goes through Clear, so the
 * source ID and the second word have to be set after it, not before.
 */
#include "CPatternDragData.h"

#include <new>

HRESULT CPatternDragData::Clear()
{
    m_entries.clear();
    m_lSourceId = -1;
    m_dwWord2 = 0;
    return S_OK;
}

HRESULT CPatternDragData::CopyEntriesTo(std::vector<CPatternDragDrop>* pEntries) const
{
    if (!pEntries)
        return E_POINTER;
    try
    {
        pEntries->insert(pEntries->end(), m_entries.begin(), m_entries.end());
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Judged on the whole vector: entries the caller already had give S_OK even when none were
    // added.
    return pEntries->empty() ? S_FALSE : S_OK;
}

HRESULT CPatternDragData::Assign(const std::vector<CPatternDragDrop>& entries)
{
    Clear();
    try
    {
        m_entries = entries;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return m_entries.empty() ? S_FALSE : S_OK;
}
