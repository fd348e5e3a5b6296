#pragma once

#include "CCommand.h"
#include "CCommandHistory.h"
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

// Ends a gesture's command and the compound step it filled (the step may be null; a null
// command does nothing). Not submitted: the step's changes go back and both are dropped.
// Submitted: the step goes into the command, and the command into the history only when it
// took a step, so that a gesture that changed nothing leaves no entry. Threads: [ui].
inline void CloseGestureCommand(CCommand* pCommand, CUndoMultiStep* pMulti, BOOL bSubmit)
{
    if (!pCommand)
        return;
    if (!bSubmit)
    {
        if (pMulti)
            pMulti->CancelAndDelete();
        pCommand->CancelAndDelete();
        return;
    }
    bool bAdded = false;
    if (pMulti)
        CommitMultiStep(pCommand, pMulti, S_OK, &bAdded);
    if (!bAdded || FAILED(pCommand->Submit(GetCommandHistory())))
        pCommand->CancelAndDelete();
}
