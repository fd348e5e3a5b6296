#pragma once

#include "CNivoEvent.h"
#include "CUndoStep.h"

#include <vector>

class CPattern;

// CUndoReplacePatternEventsStep: replaces a pattern's whole event list with another (sorted)
// list, keeping the old one: doing, undoing and redoing each swap the lists under the pattern's
// lock, so an edit of many events undoes and redoes in time linear in the event count.
// Ownership: holds the list not in the pattern; the pattern is borrowed (its steps keep it).
// Threads: [ui].
class CUndoReplacePatternEventsStep : public CUndoStep
{
public:
    CUndoReplacePatternEventsStep(CPattern* pPattern, std::vector<CNivoEvent>&& events)
        : m_pPattern(pPattern), m_events(std::move(events))
    {
    }
    HRESULT Do() override { return Swap(); }
    HRESULT Undo() override { return Swap(); }
    HRESULT Redo() override { return Swap(); }

private:
    HRESULT Swap();

    CPattern* m_pPattern;              // borrowed
    std::vector<CNivoEvent> m_events;  // the list the pattern does not hold
};
