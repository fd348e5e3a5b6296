/*
 * Plays a list of owned steps as a single undo step: undoing runs from the last step to the first,
 * redoing from first to last. When a step fails, the ones already run are played the other way and
 * the failure is thrown, not returned. A failed way back marks the object broken for good.
 */
#include "CUndoMultiStep.h"

#include "UndoStepCall.h"

CUndoMultiStep::~CUndoMultiStep()
{
    for (CUndoStep* pStep : m_steps)
        delete pStep;
}

HRESULT CUndoMultiStep::Run(bool bUndo)
{
    if (m_bBroken)
        throw static_cast<long>(UNDO_E_BROKEN);
    const int count = static_cast<int>(m_steps.size());
    const EUndoStepCall forward = bUndo ? EUndoStepCall::Undo : EUndoStepCall::Redo;
    const EUndoStepCall back = bUndo ? EUndoStepCall::Redo : EUndoStepCall::Undo;
    for (int n = 0; n < count; ++n)
    {
        const int i = bUndo ? count - 1 - n : n;
        HRESULT hr = CallUndoStep(m_steps[static_cast<size_t>(i)], forward);
        if (FAILED(hr))
        {
            if (hr == UNDO_E_BROKEN)
                m_bBroken = TRUE;
            for (int m = n - 1; m >= 0; --m)
            {
                // With four steps, an undo that fails at index 1 has undone 3 and 2, so 2 is
                // redone first, then 3.
                const int j = bUndo ? count - 1 - m : m;
                if (FAILED(CallUndoStep(m_steps[static_cast<size_t>(j)], back)))
                {
                    m_bBroken = TRUE;
                    break;
                }
            }
            throw static_cast<long>(m_bBroken ? UNDO_E_BROKEN : hr);
        }
    }
    return S_OK;
}

HRESULT CUndoMultiStep::Undo()
{
    return Run(true);
}

HRESULT CUndoMultiStep::Redo()
{
    return Run(false);
}

HRESULT CUndoMultiStep::AddStep(CUndoStep* pStep)
{
    return AppendUndoStep(m_steps, pStep);
}

HRESULT CUndoMultiStep::Cancel()
{
    try
    {
        Undo();
    }
    catch (...)
    {
    }
    std::vector<CUndoStep*> steps;
    // The list is emptied before the deletes, so m_steps never holds a pointer to a deleted step.
    steps.swap(m_steps);
    for (CUndoStep* pStep : steps)
        delete pStep;
    return S_OK;
}

HRESULT CUndoMultiStep::CancelAndDelete()
{
    HRESULT hr = Cancel();
    delete this;
    return hr;
}
