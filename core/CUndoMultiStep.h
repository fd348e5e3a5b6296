#pragma once

#include "CUndoStep.h"

#include <vector>

// CUndoMultiStep: several steps undone and redone as one step.
// Ownership: owns the contained steps. Threads: [ui].
// Undo and Redo never return a failure: a contained step that fails makes them throw its
// HRESULT as long (any other exception becomes E_UNEXPECTED), after the steps already undone
// (or redone) have been brought back, so the multi-step is never left half done. When bringing
// them back fails too (or a contained multi-step is itself broken), the multi-step is broken:
// it throws UNDO_E_BROKEN, now and on every later Undo or Redo, and the command holding it
// marks itself broken instead of undoing an inner step twice later.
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
    // TRUE once a failed undo or redo could not be brought back.
    BOOL IsBroken() const { return m_bBroken; }

protected:
    std::vector<CUndoStep*> m_steps;   // owned

private:
    HRESULT Run(bool bUndo);

    BOOL m_bBroken = FALSE;
};
