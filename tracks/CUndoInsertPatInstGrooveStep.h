#pragma once

#include "CGroovePaneList.h"
#include "CPatternInstanceGroove.h"
#include "UndoInsertInstanceStep.h"

// CUndoInsertPatInstGrooveStep: inserts a copy of a groove instance into a track's groove pane
// (see CUndoInsertInstanceStepT for the active instance). Threads: [ui].
class CUndoInsertPatInstGrooveStep : public CUndoInsertInstanceStepT<CPatternInstanceGroove>
{
public:
    CUndoInsertPatInstGrooveStep(CMidiDoc* pDocument, CGroovePaneList* pGroovePane, int nIndex,
                                 const CPatternInstanceGroove& instance)
        : CUndoInsertInstanceStepT<CPatternInstanceGroove>(pDocument, pGroovePane, nIndex, instance)
    {
    }
};
