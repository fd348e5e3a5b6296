#pragma once

#include "CPatternInstance.h"
#include "CTimeline.h"
#include "UndoInsertInstanceStep.h"

// CUndoInsertPatInstStep: inserts a copy of a pattern instance into a track's timeline (see
// CUndoInsertInstanceStepT for the active instance). Threads: [ui].
class CUndoInsertPatInstStep : public CUndoInsertInstanceStepT<CPatternInstance>
{
public:
    CUndoInsertPatInstStep(CMidiDoc* pDocument, CTimeline* pTimeline, int nIndex, const CPatternInstance& instance)
        : CUndoInsertInstanceStepT<CPatternInstance>(pDocument, pTimeline, nIndex, instance)
    {
    }
};
