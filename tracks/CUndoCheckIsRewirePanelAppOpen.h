#pragma once

#include "CUndoStep.h"

class CTrack;

// CUndoCheckIsRewirePanelAppOpen: a step that changes nothing and refuses while the track's
// instrument is a ReWire device whose panel application is open (message 360 is shown and the
// step fails with E_FAIL, which cancels the command). Do, undo and redo make the same test.
// Ownership: the command's. Threads: [ui].
class CUndoCheckIsRewirePanelAppOpen : public CUndoStep
{
public:
    explicit CUndoCheckIsRewirePanelAppOpen(CTrack* pTrack) : m_pTrack(pTrack) {}
    HRESULT Do() override { return Check(); }
    HRESULT Undo() override { return Check(); }
    HRESULT Redo() override { return Check(); }

private:
    HRESULT Check();
    CTrack* m_pTrack;   // borrowed
};
