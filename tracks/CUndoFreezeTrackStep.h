#pragma once

#include "CUndoStep.h"

class CTrack;

// CUndoFreezeTrackStep: freezes (flag set) or unfreezes a track; undo does the opposite, redo the
// same again (freezing renders again). Ownership: the command's. Threads: [ui].
class CUndoFreezeTrackStep : public CUndoStep
{
public:
    CUndoFreezeTrackStep(CTrack* pTrack, BOOL bFreeze) : m_pTrack(pTrack), m_bFreeze(bFreeze) {}
    HRESULT Do() override { return Apply(m_bFreeze); }
    HRESULT Undo() override { return Apply(!m_bFreeze); }
    HRESULT Redo() override { return Apply(m_bFreeze); }

private:
    HRESULT Apply(BOOL bFreeze);
    CTrack* m_pTrack;   // borrowed
    BOOL m_bFreeze;
};
