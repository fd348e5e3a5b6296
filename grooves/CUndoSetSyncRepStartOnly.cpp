/*
 * Switches a clip's start-only flag between two values stored when the step was made.
 */
#include "CUndoSetSyncRepStartOnly.h"

#include "CGrooveClip.h"

HRESULT CUndoSetSyncRepStartOnly::Do()
{
    m_pClip->SetStartOnly(m_newValue);
    return S_OK;
}

HRESULT CUndoSetSyncRepStartOnly::Undo()
{
    m_pClip->SetStartOnly(m_oldValue);
    return S_OK;
}

HRESULT CUndoSetSyncRepStartOnly::Redo()
{
    return Do();
}
