/*
 * Wraps the base class's undo and redo in one scoped lock, released after the base call returns.
 */
#include "CUndoGroovePaneEditMultiStep.h"

#include "CGroovePaneWriteLock.h"

HRESULT CUndoGroovePaneEditMultiStep::Undo()
{
    CGroovePaneWriteLock lock(m_pTrack);
    return CUndoMultiStep::Undo();
}

HRESULT CUndoGroovePaneEditMultiStep::Redo()
{
    CGroovePaneWriteLock lock(m_pTrack);
    return CUndoMultiStep::Redo();
}
