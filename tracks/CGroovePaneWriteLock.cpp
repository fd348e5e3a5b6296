/*
 * Takes the write lock of a track's groove pane on construction and releases it on destruction, or
 * does nothing without a pane.
 */
#include "CGroovePaneWriteLock.h"

#include "CGroovePaneList.h"
#include "CTrack.h"

CGroovePaneWriteLock::CGroovePaneWriteLock(CTrack* pTrack)
    : m_pTrack(pTrack && pTrack->GetGroovePane() ? pTrack : nullptr)
{
    if (m_pTrack)
        m_pTrack->GetGroovePane()->GetLock().LockWrite();
}

CGroovePaneWriteLock::~CGroovePaneWriteLock()
{
    if (m_pTrack)
        m_pTrack->GetGroovePane()->GetLock().UnlockWrite();
}
