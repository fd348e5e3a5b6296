#pragma once

#include "CCommand.h"
#include "CUndoMultiStep.h"

// Hands a compound step that an edit has filled to the command: after a failure (hr) or when it
// holds no step it is cancelled and deleted; when the command refuses it, likewise, and that
// failure is returned. *pbAdded tells whether the command took it. Threads: [ui].
inline HRESULT CommitMultiStep(CCommand* pCommand, CUndoMultiStep* pMulti, HRESULT hr, bool* pbAdded = nullptr)
{
    if (pbAdded)
        *pbAdded = false;
    if (FAILED(hr) || pMulti->GetStepCount() == 0)
    {
        pMulti->CancelAndDelete();
        return hr;
    }
    HRESULT hrAdd = pCommand->AddSubCommand(pMulti);
    if (FAILED(hrAdd))
    {
        pMulti->CancelAndDelete();
        return hrAdd;
    }
    if (pbAdded)
        *pbAdded = true;
    return hr;
}
