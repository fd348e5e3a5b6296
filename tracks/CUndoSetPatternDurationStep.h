#pragma once

#include "CPattern.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetPatternDurationStep: an undoable change of a pattern's duration (found by id); while
// a document is open the main window is told (WM_APP + 7, wParam 6) after each change.
class CUndoSetPatternDurationStep : public CUndoSetAttributeStep<short, CPattern, LONG>
{
public:
    using CUndoSetAttributeStep::CUndoSetAttributeStep;
    HRESULT SetAttribute(CPattern* pPattern, const LONG& lTicks) override;
    HRESULT GetAttribute(CPattern* pPattern, LONG* pOut) override;
};
