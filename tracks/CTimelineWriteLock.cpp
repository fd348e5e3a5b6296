/*
 * Brackets an edit of a timeline: locks on entry and, on exit, notifies the track before readers
 * are let in again.
 */
#include "CTimelineWriteLock.h"

#include "CTimeline.h"
#include "CTrack.h"

CTimelineWriteLock::CTimelineWriteLock(CTrack* pTrack)
    : m_pTrack(pTrack && pTrack->GetTimeline() ? pTrack : nullptr)
{
    if (m_pTrack)
        m_pTrack->GetTimeline()->GetLock().LockWrite();
}

CTimelineWriteLock::~CTimelineWriteLock()
{
    if (!m_pTrack)
        return;
    m_pTrack->OnTimelineEventsChanged();
    m_pTrack->GetTimeline()->GetLock().UnlockWrite();
}
