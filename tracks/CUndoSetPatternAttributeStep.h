/*
 * Adapts a getter and setter pair of CPattern to the generic attribute step. The two member
 * functions are template arguments, so each alias at the end is a separate type and no step object
 * stores a function pointer. The base step supplies the pattern and the value, and the two
 * overrides here only forward them to the chosen members.
 */
#pragma once

#include "CPattern.h"
#include "CUndoSetAttributeStep.h"

// CUndoSetPatternAttributeStep: an undoable change of one pattern attribute, the pattern found
// by id in the document's pattern map on every call. The concrete steps are named below.
template <typename V, V (CPattern::*Getter)() const, HRESULT (CPattern::*Setter)(V)>
class CUndoSetPatternAttributeStep : public CUndoSetAttributeStep<short, CPattern, V>
{
public:
    // The base is written out with its arguments because it depends on V; its short name would not
    // be found here.
    CUndoSetPatternAttributeStep(CUndoContainer<short, CPattern*>* pPatterns, short nId, V value)
        : CUndoSetAttributeStep<short, CPattern, V>(pPatterns, nId, value)
    {
    }
    HRESULT SetAttribute(CPattern* pPattern, const V& value) override
    {
        if (!pPattern)
            return E_POINTER;
        // For CUndoSetPatternSwingStep this calls SetSwing. The setter's result is returned
        // unchanged, so a failure it reports reaches the caller of the step.
        return (pPattern->*Setter)(value);
    }
    HRESULT GetAttribute(CPattern* pPattern, V* pOut) override
    {
        // Either null is refused before anything is written, so on failure the caller's value
        // stays as it was.
        if (!pPattern || !pOut)
            return E_POINTER;
        *pOut = (pPattern->*Getter)();
        return S_OK;
    }
};

using CUndoSetPatternTypeStep = CUndoSetPatternAttributeStep<LONG, &CPattern::GetType, &CPattern::SetType>;
using CUndoSetPatternSwingStep = CUndoSetPatternAttributeStep<LONG, &CPattern::GetSwing, &CPattern::SetSwing>;
using CUndoSetPatternEditMarkerStep = CUndoSetPatternAttributeStep<LONG, &CPattern::GetEditMarker, &CPattern::SetEditMarker>;
using CUndoSetPatternSSMultStep = CUndoSetPatternAttributeStep<EStepMult, &CPattern::GetStepMult, &CPattern::SetStepMult>;
using CUndoSetPatternSSModStep = CUndoSetPatternAttributeStep<EStepMod, &CPattern::GetStepMod, &CPattern::SetStepMod>;
using CUndoSetPatternSSGateStep = CUndoSetPatternAttributeStep<BYTE, &CPattern::GetStepGate, &CPattern::SetStepGate>;
using CUndoSetPatternSSFlamStep = CUndoSetPatternAttributeStep<BYTE, &CPattern::GetStepFlam, &CPattern::SetStepFlam>;
using CUndoSetPatternGrooveBeats = CUndoSetPatternAttributeStep<LONG, &CPattern::GetGrooveBeats, &CPattern::SetGrooveBeats>;
using CUndoSetPatternGrooveDivisions = CUndoSetPatternAttributeStep<LONG, &CPattern::GetGrooveDivisions, &CPattern::SetGrooveDivisions>;
using CUndoSetPatternGrooveTransient = CUndoSetPatternAttributeStep<LONG, &CPattern::GetGrooveTransient, &CPattern::SetGrooveTransient>;
