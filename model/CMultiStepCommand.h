#pragma once

#include "CCommand.h"
#include "CUndoMultiStep.h"

// CMultiStepCommand: lets an operation that records into a command record into a compound
// step instead: the steps it is given go to the multi-step, and cancelling cancels the
// multi-step. It holds no steps of its own and is never submitted.
// Ownership: a scoped object; the multi-step is borrowed (null: the steps are done without
// record). Threads: [ui].
class CMultiStepCommand : public CCommand
{
public:
    explicit CMultiStepCommand(CUndoMultiStep* pMultiStep) : CCommand(u"", 0, 0, 0, 0, 0), m_pMultiStep(pMultiStep) {}
    HRESULT AddSubCommand(CUndoStep* pStep) override { return m_pMultiStep->AddStep(pStep); }
    HRESULT Cancel() override { return m_pMultiStep->Cancel(); }
    HRESULT CancelAndDelete() override { return m_pMultiStep->Cancel(); }
    HRESULT Submit(CCommandHistory*) override { return E_UNEXPECTED; }

    // The command to record into: this one, or null (no record) without a multi-step.
    CCommand* Target() { return m_pMultiStep ? this : nullptr; }

private:
    CUndoMultiStep* m_pMultiStep;   // borrowed
};
