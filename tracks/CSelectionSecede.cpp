/*
 * Gives a clip its own pattern when another clip uses the same one. CanRun and ApplyToInstance
 * share the IsShared test; the base class calls ApplyToInstance for each selected clip, which
 * duplicates the pattern and swaps the instance for a new one on the duplicate.
 */
#include "CSelectionSecede.h"

#include "CMidiDoc.h"
#include "CMultiStepCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CUndoTrackEditMultiStep.h"

BOOL CSelectionSecede::IsShared(const CPatternInstance& instance) const
{
    for (auto& [id, pTrack] : m_pDocument->GetTrackMap())
    {
        if (!pTrack || !pTrack->GetTimeline())
            continue;
        for (const CPatternInstance& other : *pTrack->GetTimeline())
        {
            // Comparing instance IDs keeps the clip from matching itself.
            if (other.GetInstanceId() != instance.GetInstanceId() && other.GetPatternId() == instance.GetPatternId())
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CSelectionSecede::CanRun()
{
    return AnySelectedTrack([&](CTrack* pTrack, const std::vector<LONG>& ids) {
        for (LONG lId : ids)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
                return -1;
            if (IsShared(*pInstance))
                return 1;
        }
        return 0;
    });
}

HRESULT CSelectionSecede::ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep)
{
    if (!pInstance || !pTrack)
        return E_UNEXPECTED;
    // The test is made afresh for each clip: if two selected clips are the only users of a
    // pattern, the first gets the copy and the second, now alone, keeps the original.
    if (!IsShared(*pInstance))
        return 1;
    const short nNewId = CPattern::GetNextFreeId();
    CMultiStepCommand target(pMultiStep);
    if (FAILED(m_pDocument->DuplicatePattern(pInstance->GetPatternId(), nNewId, target.Target())))
        return E_FAIL;
    HRESULT hr = m_pDocument->SetActivePatternInMultiStep(nNewId, pMultiStep);
    if (FAILED(hr))
        return hr;
    CPattern* pNewPattern = nullptr;
    hr = m_pDocument->GetPattern(nNewId, &pNewPattern);
    if (FAILED(hr))
        return hr;
    // The values and the old ID are read before the removal, after which pInstance must not be
    // used.
    CPatternInstance fresh(pNewPattern);
    fresh.CopyValues(*pInstance);
    const LONG lOldId = static_cast<LONG>(pInstance->GetInstanceId());
    hr = pTrack->RemovePatternInstanceStep(lOldId, pMultiStep);
    if (SUCCEEDED(hr))
        hr = pTrack->InsertPatternInstanceStep(fresh, pMultiStep);
    if (SUCCEEDED(hr))
        hr = m_pDocument->SetActivePatternInstanceInMultiStep(static_cast<LONG>(fresh.GetInstanceId()), pMultiStep);
    return FAILED(hr) ? hr : 0;
}
