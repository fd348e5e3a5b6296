/*
 * Wraps the inherited Undo and Redo in a scoped write lock.
 */
#include "CUndoTrackEditMultiStep.h"

#include "CTimelineWriteLock.h"

HRESULT CUndoTrackEditMultiStep::Undo()
{
    // Held until the base call has returned or thrown.
    CTimelineWriteLock lock(m_pTrack);
    return CUndoMultiStep::Undo();
}

HRESULT CUndoTrackEditMultiStep::Redo()
{
    CTimelineWriteLock lock(m_pTrack);
    return CUndoMultiStep::Redo();
}
