#pragma once

#include "CUndoStep.h"

class CTrack;

// CUndoCheckIsRewirePanelAppOpen: a guard step of the commands that insert or delete a track:
// while the track's instrument is a ReWire device whose panel application is open, doing,
// undoing and redoing fail with E_FAIL after the message "%s is currently open. You must close
// the ReWire application's display before removing this instrument." (string 360).
// Ownership: the track is borrowed (its steps keep it alive). Threads: [ui].
class CUndoCheckIsRewirePanelAppOpen : public CUndoStep
{
public:
    explicit CUndoCheckIsRewirePanelAppOpen(CTrack* pTrack) : m_pTrack(pTrack) {}
    HRESULT Do() override { return Check(m_pTrack); }
    HRESULT Undo() override { return Check(m_pTrack); }
    HRESULT Redo() override { return Check(m_pTrack); }

    // [ui] The test itself: S_OK, or the message and E_FAIL.
    static HRESULT Check(CTrack* pTrack);

private:
    CTrack* m_pTrack;   // borrowed
};
