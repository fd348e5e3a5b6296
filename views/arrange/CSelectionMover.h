#pragma once

// CSelectionMover: moves the selected pattern instances of an arrangement by a time delta and a
// lane delta, track by track; instances that change lanes are taken off their track and put on
// the target track. A move is whole or nothing: every change is made as a step of a per-track
// compound step, and a failure anywhere undoes every step made so far (in reverse order), so
// that no instance is lost or left half moved. The compound steps go into the given command
// (a drag's live preview gives a compound step of its own through CMultiStepCommand).
// Ownership: a scoped object of one move; the model, the tracks and the command are borrowed.
// Threads: [ui].

#include "CMidiDoc.h"
#include "CPatternInstance.h"

#include <map>
#include <vector>

class CCommand;
class CTrack;
class CUndoTrackEditMultiStep;

class CSelectionMover
{
public:
    CSelectionMover(CMidiDoc* pModel, int nTimeDelta, int nLaneDelta, CCommand* pCommand);
    ~CSelectionMover();
    CSelectionMover(const CSelectionMover&) = delete;
    CSelectionMover& operator=(const CSelectionMover&) = delete;

    // [ui] may block (the timeline locks). Moves the entries (sorted by track position). S_OK;
    // the first failure after every step made has been undone.
    using StepHook = HRESULT (*)(int nEntry);
    HRESULT Run(const std::vector<CMidiDoc::CSelectedInstances>& entries, StepHook pHook);

private:
    HRESULT MoveEntry(const CMidiDoc::CSelectedInstances& entry);
    HRESULT InsertPending(CTrack* pTrack, CUndoTrackEditMultiStep* pMulti);
    HRESULT Finish(HRESULT hr);

    CMidiDoc* m_pModel;
    int m_nTimeDelta;
    int m_nLaneDelta;
    CCommand* m_pCommand;  // borrowed
    LONG m_lActiveId = -1;  // the active instance, once it was taken off its track
    std::map<short, std::vector<CPatternInstance>> m_pending;  // target track id -> instances
    std::vector<CUndoTrackEditMultiStep*> m_done;  // owned until handed on or undone
};
