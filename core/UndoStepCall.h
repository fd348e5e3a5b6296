#pragma once

#include "CUndoStep.h"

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
