#pragma once

#include "CUndoMultiStep.h"

#include <vector>

class CMidiDoc;

// CUndoMultiTrackEditMultiStep: the steps of an edit of one pattern, undone and redone while
// the write side of every timeline and groove pane that played the pattern when the step was
// made is held (tracks no longer in the document are skipped), so rendering never sees the
// pattern and its players half changed.
// Ownership: owns its steps; the document is borrowed. Threads: [ui]. Locks: all taken before
// the steps run, all freed after the timelines' tracks were told.
class CUndoMultiTrackEditMultiStep : public CUndoMultiStep
{
public:
    CUndoMultiTrackEditMultiStep(CMidiDoc* pDocument, short nPatternId);
    HRESULT Undo() override;
    HRESULT Redo() override;

    const std::vector<short>& GetTimelineTracks() const { return m_timelineTracks; }
    const std::vector<short>& GetGroovePaneTracks() const { return m_groovePaneTracks; }

private:
    HRESULT RunLocked(bool bUndo);

    CMidiDoc* m_pDocument;   // borrowed
    std::vector<short> m_timelineTracks;
    std::vector<short> m_groovePaneTracks;
};
