/*
 * Cuts the selected clips that cross m_lTime into two instances each. CanSplit decides both
 * whether the command may run and which clips ApplyToInstance handles; the base class passes the
 * clips in one by one, and those not crossing the time answer 1.
 */
#include "CSelectionSplit.h"

#include "CMidiDoc.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CUndoTrackEditMultiStep.h"

BOOL CSelectionSplit::CanSplit(const CPatternInstance& instance) const
{
    // Strict on both sides, so neither part is empty: a clip from 480 to 960 can be cut at 481 to
    // 959.
    return instance.GetStart() < m_lTime && m_lTime < instance.GetEnd();
}

BOOL CSelectionSplit::CanRun()
{
    return AnySelectedTrack([&](CTrack* pTrack, const std::vector<LONG>& ids) {
        for (LONG lId : ids)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (pInstance && CanSplit(*pInstance))
                return 1;
        }
        return 0;
    });
}

HRESULT CSelectionSplit::ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep)
{
    if (!pInstance || !pTrack)
        return E_UNEXPECTED;
    if (!CanSplit(*pInstance))
        return 1;
    // Both parts are finished before the track is touched, so a failed trim leaves the clip in
    // place.
    CPatternInstance left(*pInstance, TRUE);
    CPatternInstance right(*pInstance, TRUE);
    HRESULT hr = left.SetEnd(m_lTime);
    if (SUCCEEDED(hr))
        hr = right.TrimStart(m_lTime);
    if (FAILED(hr))
        return hr;
    const LONG lId = static_cast<LONG>(pInstance->GetInstanceId());
    hr = pTrack->RemovePatternInstanceStep(lId, pMultiStep);
    if (SUCCEEDED(hr))
        hr = pTrack->InsertPatternInstanceStep(left, pMultiStep);
    if (SUCCEEDED(hr))
        hr = pTrack->InsertPatternInstanceStep(right, pMultiStep);
    if (SUCCEEDED(hr))
        hr = m_pDocument->SetActivePatternInstanceInMultiStep(static_cast<LONG>(left.GetInstanceId()), pMultiStep);
    return FAILED(hr) ? hr : 0;
}
