#pragma once

#include "CUndoMultiStep.h"

class CTrack;

// CUndoGroovePaneEditMultiStep: the steps of one gesture on a track's groove pane, undone and
// redone together while the groove pane's write lock is held.
// Ownership: owns its steps; the track is borrowed. Threads: [ui].
class CUndoGroovePaneEditMultiStep : public CUndoMultiStep
{
public:
    explicit CUndoGroovePaneEditMultiStep(CTrack* pTrack) : m_pTrack(pTrack) {}
    HRESULT Undo() override;
    HRESULT Redo() override;
    CTrack* GetTrack() const { return m_pTrack; }

private:
    CTrack* m_pTrack;   // borrowed
};
