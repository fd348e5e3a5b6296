#pragma once

#include "CUndoStep.h"

#include <vector>

// CUndoMultiStep: several steps undone and redone as one step.
// Ownership: owns the contained steps. Threads: [ui].
// A contained step that fails while undoing or redoing does not leave the multi-step half
// done: the steps already undone (or redone) are brought back and the failure is reported
// (returned, or thrown again as long when the step threw).
class CUndoMultiStep : public CUndoStep
{
public:
    CUndoMultiStep() = default;
    CUndoMultiStep(const CUndoMultiStep&) = delete;
    CUndoMultiStep& operator=(const CUndoMultiStep&) = delete;

    // The contained steps were done when they were added.
    HRESULT Do() override { return S_OK; }
    HRESULT Undo() override;
    HRESULT Redo() override;
    ~CUndoMultiStep() override;
    // [ui] Appends a step (owned from now on); E_INVALIDARG for null.
    virtual HRESULT AddStep(CUndoStep* pStep);
    // [ui] Undoes, then deletes the contained steps.
    virtual HRESULT Cancel();
    // [ui] Cancel, then deletes the multi-step itself.
    virtual HRESULT CancelAndDelete();

    int GetStepCount() const { return static_cast<int>(m_steps.size()); }

protected:
    std::vector<CUndoStep*> m_steps;   // owned

private:
    HRESULT Run(bool bUndo);
};
