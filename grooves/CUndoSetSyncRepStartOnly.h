#pragma once

// CUndoSetSyncRepStartOnly: sets a groove clip's start-only flag (Do and Redo the new value,
// Undo the old one).
// Ownership: owned by its command or multi-step; the clip is borrowed (it outlives the step's
// command, which the clip's pattern owns). Threads: [ui].

#include "CUndoStep.h"

class CGrooveClip;

class CUndoSetSyncRepStartOnly : public CUndoStep
{
public:
    CUndoSetSyncRepStartOnly(CGrooveClip* pClip, INT32 newValue, INT32 oldValue)
        : m_pClip(pClip), m_newValue(newValue), m_oldValue(oldValue)
    {
    }
    HRESULT Do() override;
    HRESULT Undo() override;
    HRESULT Redo() override;

private:
    CGrooveClip* m_pClip;
    INT32 m_newValue;
    INT32 m_oldValue;
};
