#pragma once

#include "CUndoMultiStep.h"

class CTrack;

// CUndoTrackEditMultiStep: the steps of one gesture on a track's timeline, undone and redone
// together while the timeline's write lock is held, so rendering never sees them half done.
// Ownership: owns its steps; the track is borrowed (it outlives the steps that edit it).
// Threads: [ui].
class CUndoTrackEditMultiStep : public CUndoMultiStep
{
public:
    explicit CUndoTrackEditMultiStep(CTrack* pTrack) : m_pTrack(pTrack) {}
    HRESULT Undo() override;
    HRESULT Redo() override;
    CTrack* GetTrack() const { return m_pTrack; }

private:
    CTrack* m_pTrack;   // borrowed
};
