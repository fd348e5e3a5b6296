/*
 * Records, when built, the ids of the tracks whose timeline or groove pane uses a pattern, then
 * runs the inherited steps with those lists write-locked. Keeping ids instead of track pointers
 * means that RunLocked looks the tracks up afresh on each run and locks only what it finds. Undo
 * and Redo differ only in the flag they pass to it.
 */
#include "CUndoMultiTrackEditMultiStep.h"

#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CTimeline.h"
#include "CTrack.h"

CUndoMultiTrackEditMultiStep::CUndoMultiTrackEditMultiStep(CMidiDoc* pDocument, short nPatternId)
    : m_pDocument(pDocument)
{
    if (!m_pDocument)
        return;
    try
    {
        for (auto& [id, pTrack] : m_pDocument->GetTrackMap())
        {
            if (!pTrack)
                continue;
            if (pTrack->UsesPattern(nPatternId))
                m_timelineTracks.push_back(id);
            if (pTrack->GroovePaneUsesPattern(nPatternId))
                m_groovePaneTracks.push_back(id);
        }
    }
    catch (...)
    {
        // Both lists are emptied together, so a failure part way leaves a step that locks nothing,
        // not one that locks only some of the tracks.
        m_timelineTracks.clear();
        m_groovePaneTracks.clear();
    }
}

HRESULT CUndoMultiTrackEditMultiStep::RunLocked(bool bUndo)
{
    std::vector<CTrack*> timelines;
    std::vector<CTrack*> panes;
    CMidiDoc* pDocument = CMidiDoc::IsLiveDocument(m_pDocument) ? m_pDocument : nullptr;
    try
    {
        // Room is reserved before the first lock, so the push_back calls below need no allocation
        // and cannot throw while a lock just taken is still unrecorded.
        timelines.reserve(m_timelineTracks.size());
        panes.reserve(m_groovePaneTracks.size());
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    if (pDocument)
    {
        for (short nId : m_timelineTracks)
        {
            CTrack* pTrack = nullptr;
            if (SUCCEEDED(pDocument->GetTrack(nId, &pTrack)) && pTrack && pTrack->GetTimeline())
            {
                pTrack->GetTimeline()->GetLock().LockWrite();
                timelines.push_back(pTrack);
            }
        }
        for (short nId : m_groovePaneTracks)
        {
            CTrack* pTrack = nullptr;
            if (SUCCEEDED(pDocument->GetTrack(nId, &pTrack)) && pTrack && pTrack->GetGroovePane())
            {
                pTrack->GetGroovePane()->GetLock().LockWrite();
                panes.push_back(pTrack);
            }
        }
    }
    HRESULT hr;
    // The locks are released by hand below, so an exception that escaped from the steps would
    // leave them held; it becomes an HRESULT instead.
    try
    {
        hr = bUndo ? CUndoMultiStep::Undo() : CUndoMultiStep::Redo();
    }
    catch (long thrown)
    {
        hr = static_cast<HRESULT>(thrown);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    // The tracks are told while their locks are still held; panes are then unlocked before
    // timelines, the reverse of the order of locking.
    for (CTrack* pTrack : timelines)
        pTrack->OnTimelineEventsChanged();
    for (CTrack* pTrack : panes)
        pTrack->GetGroovePane()->GetLock().UnlockWrite();
    for (CTrack* pTrack : timelines)
        pTrack->GetTimeline()->GetLock().UnlockWrite();
    return hr;
}

HRESULT CUndoMultiTrackEditMultiStep::Undo()
{
    return RunLocked(true);
}

HRESULT CUndoMultiTrackEditMultiStep::Redo()
{
    return RunLocked(false);
}
