/*
 * Removes one tempo entry and puts it back on undo, holding the map's render lock in shared mode
 * around each operation. Redo saves nothing, as Undo has put the same entry back at the index.
 */
#include "CUndoFastRemoveTempoStep.h"

#include "CTempoMap.h"

#include "CRenderSharedLock.h"

CUndoFastRemoveTempoStep::CUndoFastRemoveTempoStep(CTempoMap* pMap, int nIndex)
    : m_pMap(pMap), m_nIndex(nIndex), m_saved(0, 12000)
{
}

HRESULT CUndoFastRemoveTempoStep::Do()
{
    if (!m_pMap)
        return E_UNEXPECTED;
    CRenderSharedLock graph(m_pMap->GetRenderLock());
    // Saved before the removal, so a failed Get leaves the map unchanged. The qualified name
    // bypasses any override in CTempoMap.
    HRESULT hr = m_pMap->CUndoVector<CTempo>::Get(m_nIndex, &m_saved);
    if (FAILED(hr))
        return hr;
    return m_pMap->CUndoVector<CTempo>::Remove(m_nIndex);
}

HRESULT CUndoFastRemoveTempoStep::Undo()
{
    if (!m_pMap)
        return E_UNEXPECTED;
    CRenderSharedLock graph(m_pMap->GetRenderLock());
    return m_pMap->CUndoVector<CTempo>::Insert(m_nIndex, m_saved);
}

HRESULT CUndoFastRemoveTempoStep::Redo()
{
    if (!m_pMap)
        return E_UNEXPECTED;
    CRenderSharedLock graph(m_pMap->GetRenderLock());
    return m_pMap->CUndoVector<CTempo>::Remove(m_nIndex);
}
