#pragma once

#include "CNivoEvent.h"
#include "CUndoStep.h"

#include <vector>

class CPattern;

// CUndoReplaceEventsStep: a bulk change of a pattern's event list as one step: the events at
// some indexes taken out, others put in at their places in time order. It keeps the events it
// took out with their indexes and the indexes the new ones landed at, so undo puts the list
// back exactly as it was, in one pass.
// Ownership: the pattern outlives the step (the pattern map's undo steps keep it alive).
// Threads: [ui]. Locks: each direction runs under the pattern lock, taken by the pattern.
class CUndoReplaceEventsStep : public CUndoStep
{
public:
    CUndoReplaceEventsStep(CPattern* pPattern, std::vector<int> removeAt, std::vector<CNivoEvent> inserted);
    HRESULT Do() override;
    HRESULT Undo() override;
    HRESULT Redo() override;

private:
    CPattern* m_pPattern;                  // borrowed
    std::vector<int> m_removeAt;           // ascending indexes before the change
    std::vector<CNivoEvent> m_removed;     // the events that stood there
    std::vector<CNivoEvent> m_inserted;    // the new events, in the pattern's order
    std::vector<int> m_insertAt;           // ascending indexes after the change
};
