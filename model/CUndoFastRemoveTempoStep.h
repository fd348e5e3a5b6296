#pragma once

#include "CTempo.h"
#include "CUndoStep.h"

class CTempoMap;

// CUndoFastRemoveTempoStep: removes the change at an index of a tempo map through the plain
// vector operations, without recomputing start times. Used only for the tail of the list,
// whose removal leaves the start times of the remaining changes valid; undo puts the saved
// change back with its start time.
// Ownership: the map outlives the step. Threads: [ui].
class CUndoFastRemoveTempoStep : public CUndoStep
{
public:
    CUndoFastRemoveTempoStep(CTempoMap* pMap, int nIndex);
    HRESULT Do() override;
    HRESULT Undo() override;
    HRESULT Redo() override;
    ~CUndoFastRemoveTempoStep() override = default;

private:
    CTempoMap* m_pMap;
    int m_nIndex;
    CTempo m_saved;   // 120.00 BPM at tick 0 until Do
};
