/*
 * Holds the write locks of the timelines and groove panes that use one pattern, from constructor
 * to destructor. The constructor walks the track map and fills two lists, which the destructor
 * walks to unlock, groove panes first. A null document leaves both lists empty, so nothing is
 * locked or released.
 */
#include "CPatternUsersLock.h"

#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CTimeline.h"
#include "CTrack.h"

CPatternUsersLock::CPatternUsersLock(CMidiDoc* pDocument, short nPatternId)
{
    if (!pDocument)
        return;
    try
    {
        for (auto& [id, pTrack] : pDocument->GetTrackMap())
        {
            if (!pTrack)
                continue;
            if (pTrack->UsesPattern(nPatternId))
            {
                // Listed before locking: if push_back throws, this lock has not been taken, so the
                // destructor never unlocks one it does not hold.
                m_timelines.push_back(pTrack);
                pTrack->GetTimeline()->GetLock().LockWrite();
            }
            if (pTrack->GroovePaneUsesPattern(nPatternId))
            {
                m_groovePanes.push_back(pTrack);
                pTrack->GetGroovePane()->GetLock().LockWrite();
            }
        }
    }
    catch (...)
    {
        // Out of memory while listing: the locks taken so far are held and freed as usual.
    }
}

CPatternUsersLock::~CPatternUsersLock()
{
    for (CTrack* pTrack : m_groovePanes)
        pTrack->GetGroovePane()->GetLock().UnlockWrite();
    for (CTrack* pTrack : m_timelines)
    {
        // The track is told while its timeline's write lock is still held.
        pTrack->OnTimelineEventsChanged();
        pTrack->GetTimeline()->GetLock().UnlockWrite();
    }
}
