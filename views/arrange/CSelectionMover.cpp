// CSelectionMover: the track walk of a move, whole or nothing.

#include "CSelectionMover.h"

#include "CCommand.h"
#include "CTimelineWriteLock.h"
#include "CTrack.h"
#include "CUndoTrackEditMultiStep.h"

#include <new>

// Only stores its arguments: a null model is reported later by Run, and with a null command Finish
// hands no undo steps on.
CSelectionMover::CSelectionMover(CMidiDoc* pModel, int nTimeDelta, int nLaneDelta, CCommand* pCommand)
    : m_pModel(pModel), m_nTimeDelta(nTimeDelta), m_nLaneDelta(nLaneDelta), m_pCommand(pCommand)
{
}

CSelectionMover::~CSelectionMover()
{
    // Steps not handed on by Finish are undone.
    for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
        (*it)->CancelAndDelete();
}

HRESULT CSelectionMover::InsertPending(CTrack* pTrack, CUndoTrackEditMultiStep* pMulti)
{
    // Having nothing queued for the track is a success. A queued list leaves the map before the
    // first insertion, so Run's closing loop, which goes on until the map is empty, advances with
    // each call.
    auto it = m_pending.find(pTrack->GetId());
    if (it == m_pending.end())
        return S_OK;
    const std::vector<CPatternInstance> instances = std::move(it->second);
    m_pending.erase(it);
    for (const CPatternInstance& instance : instances)
    {
        HRESULT hr = pTrack->InsertPatternInstanceStep(instance, pMulti);
        if (FAILED(hr))
            return hr;
        // The instance that was active when MoveEntry took it off its old track is made active
        // again inside the same compound step.
        if (static_cast<LONG>(instance.GetInstanceId()) == m_lActiveId)
        {
            hr = m_pModel->SetActivePatternInstanceInMultiStep(m_lActiveId, pMulti);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CSelectionMover::MoveEntry(const CMidiDoc::CSelectedInstances& entry)
{
    CTrack* pTrack = nullptr;
    HRESULT hr = m_pModel->GetTrack(entry.nTrackId, &pTrack);
    if (FAILED(hr))
        return hr;
    if (!pTrack)
        return E_UNEXPECTED;
    auto* pMulti = new (std::nothrow) CUndoTrackEditMultiStep(pTrack);
    if (!pMulti)
        return E_OUTOFMEMORY;
    // Recorded before any change is made: from here on, an early return or an exception leaves
    // pMulti where Finish or the destructor undoes it.
    m_done.push_back(pMulti);
    try
    {
        // Arrivals from entries handled earlier go in first and share this track's compound step.
        // With a lane delta of 1 and entries on lanes 0 and 1, lane 0's instances wait in the map,
        // land here during lane 1's entry, and lane 1's own wait for Run's closing loop to put
        // them on lane 2.
        hr = InsertPending(pTrack, pMulti);
        short nTargetId = -1;
        if (SUCCEEDED(hr) && m_nLaneDelta != 0)
        {
            CTrack* pTarget = nullptr;
            // A target lane without a track ends the move with E_UNEXPECTED, and Run then undoes
            // the earlier entries too.
            const int nTargetLane = m_pModel->IndexOfTrack(entry.nTrackId) + m_nLaneDelta;
            if (FAILED(m_pModel->GetTrackByIndex(nTargetLane, &pTarget)) || !pTarget)
                return E_UNEXPECTED;
            nTargetId = pTarget->GetId();
            m_pending[nTargetId];
        }
        for (size_t i = 0; SUCCEEDED(hr) && i < entry.instanceIds.size(); ++i)
        {
            const LONG lId = entry.instanceIds[i];
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
                return E_UNEXPECTED;
            if (m_nTimeDelta != 0)
            {
                CInstanceChange change;
                change.moveTo = pInstance->GetStart() + m_nTimeDelta;
                hr = pTrack->EditPatternInstanceStep(lId, change, pMulti);
                if (FAILED(hr))
                    break;
                // Looked up afresh, so the copy queued below carries the new start and does not
                // rest on a pointer from before the edit.
                pInstance = pTrack->FindPatternInstance(lId);
                if (!pInstance)
                    return E_UNEXPECTED;
            }
            if (m_nLaneDelta != 0)
            {
                // The copy and the check for the active instance come before the removal;
                // pInstance must not be used after it.
                m_pending[nTargetId].push_back(*pInstance);
                if (m_lActiveId == -1 && m_pModel->GetActivePatternInstanceId() == lId)
                    m_lActiveId = lId;
                hr = pTrack->RemovePatternInstanceStep(lId, pMulti);
            }
        }
    }
    catch (long thrown)
    {
        // A thrown long is taken as an HRESULT, so it reaches Finish just as a returned failure
        // does.
        hr = static_cast<HRESULT>(thrown);
    }
    return hr;
}

HRESULT CSelectionMover::Run(const std::vector<CMidiDoc::CSelectedInstances>& entries, StepHook pHook)
{
    if (!m_pModel)
        return E_FAIL;
    const int nCount = static_cast<int>(entries.size());
    // Moving up walks from the last entry; moving down (or in time only) from the first, so an
    // instance put on a track below or above is not moved again by that track's own entry.
    for (int k = 0; k < nCount; ++k)
    {
        // With three entries and a lane delta of -1, k = 0, 1, 2 visits entries 2, 1, 0. The hook
        // gets the running count k, not the entry's index, and its failure undoes the move as a
        // failed entry does.
        const int i = m_nLaneDelta < 0 ? nCount - 1 - k : k;
        HRESULT hr = pHook ? pHook(k) : S_OK;
        if (SUCCEEDED(hr))
            hr = MoveEntry(entries[i]);
        if (FAILED(hr))
            return Finish(hr);
    }
    // Targets without selected instances of their own take their pending instances now.
    while (!m_pending.empty())
    {
        const short nTargetId = m_pending.begin()->first;
        // MoveEntry creates the target's list before it looks at the ids, so an entry without ids
        // leaves an empty list; it is dropped without a compound step.
        if (m_pending.begin()->second.empty())
        {
            m_pending.erase(m_pending.begin());
            continue;
        }
        CTrack* pTarget = nullptr;
        if (FAILED(m_pModel->GetTrack(nTargetId, &pTarget)) || !pTarget)
            return Finish(E_UNEXPECTED);
        auto* pMulti = new (std::nothrow) CUndoTrackEditMultiStep(pTarget);
        if (!pMulti)
            return Finish(E_OUTOFMEMORY);
        m_done.push_back(pMulti);
        HRESULT hr;
        try
        {
            hr = InsertPending(pTarget, pMulti);
        }
        catch (long thrown)
        {
            hr = static_cast<HRESULT>(thrown);
        }
        if (FAILED(hr))
            return Finish(hr);
    }
    return Finish(S_OK);
}

HRESULT CSelectionMover::Finish(HRESULT hr)
{
    if (FAILED(hr))
    {
        // Whole or nothing: every step so far is undone, the latest first.
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            (*it)->CancelAndDelete();
        m_done.clear();
        m_pending.clear();
        return hr;
    }
    // The command gets the steps oldest first. Without a command, or when a compound step holds
    // nothing, the object is only deleted, not cancelled.
    for (size_t i = 0; i < m_done.size(); ++i)
    {
        CUndoTrackEditMultiStep* pMulti = m_done[i];
        if (!m_pCommand || pMulti->GetStepCount() == 0)
        {
            delete pMulti;
            continue;
        }
        // A refused step counts as still owned here, so the undo below includes index i.
        const HRESULT hrAdd = m_pCommand->AddSubCommand(pMulti);
        if (FAILED(hrAdd))
        {
            // The command holds the steps already added (its cancel undoes them); the rest are
            // undone here.
            for (size_t j = m_done.size(); j-- > i;)
                m_done[j]->CancelAndDelete();
            m_done.clear();
            return hrAdd;
        }
    }
    m_done.clear();
    return S_OK;
}
