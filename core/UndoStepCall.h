#pragma once

#include "CUndoStep.h"

#include <vector>

// Runs one undo or redo of a step, turning a thrown HRESULT (long) into its value and any
// other exception into E_UNEXPECTED.
enum class EUndoStepCall
{
    Undo,
    Redo
};

inline HRESULT CallUndoStep(CUndoStep* pStep, EUndoStepCall call)
{
    if (!pStep)
        return S_OK;
    try
    {
        return call == EUndoStepCall::Undo ? pStep->Undo() : pStep->Redo();
    }
    catch (long hr)
    {
        return static_cast<HRESULT>(hr);
    }
    catch (int hr)
    {
        return static_cast<HRESULT>(hr);
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
}

// Appends a step to an owning list: E_INVALIDARG for a null step, E_OUTOFMEMORY when the list
// cannot grow (the step then stays the caller's).
inline HRESULT AppendUndoStep(std::vector<CUndoStep*>& steps, CUndoStep* pStep)
{
    if (!pStep)
        return E_INVALIDARG;
    try
    {
        steps.push_back(pStep);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
