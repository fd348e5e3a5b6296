/*
 * Runs a command's list of steps as one unit, backwards for undo and forwards for redo, and
 * reverses the partial work when a step fails. A failed reversal sets m_bBroken, after which Undo
 * and Redo refuse to run. Deleting steps never undoes them; the cancel methods call Undo first.
 */
#include "CCommand.h"

#include "CCommandHistory.h"
#include "UndoStepCall.h"

CCommand::CCommand(LPCWSTR pszName, int nHint, int bUpdateViews, int bSetModified, int nMessageId, int bPost)
    : m_bSetModified(bSetModified),
      m_bUpdateViews(bUpdateViews),
      m_bPost(bPost),
      m_strName(pszName ? pszName : u""),
      m_nHint(nHint),
      m_nMessageId(nMessageId)
{
}

CCommand::~CCommand()
{
    ClearSubCommands();
}

HRESULT CCommand::Undo()
{
    if (m_bBroken)
        return E_UNEXPECTED;
    const int count = static_cast<int>(m_steps.size());
    for (int i = count - 1; i >= 0; --i)
    {
        HRESULT hr = CallUndoStep(m_steps[static_cast<size_t>(i)], EUndoStepCall::Undo);
        if (FAILED(hr))
        {
            if (hr == UNDO_E_BROKEN)
                m_bBroken = TRUE;
            // Bring back the steps undone before the failing one.
            for (int j = i + 1; j < count; ++j)
            {
                if (FAILED(CallUndoStep(m_steps[static_cast<size_t>(j)], EUndoStepCall::Redo)))
                {
                    m_bBroken = TRUE;
                    break;
                }
            }
            return hr;
        }
    }
    return S_OK;
}

HRESULT CCommand::Redo()
{
    if (m_bBroken)
        return E_UNEXPECTED;
    const int count = static_cast<int>(m_steps.size());
    for (int i = 0; i < count; ++i)
    {
        HRESULT hr = CallUndoStep(m_steps[static_cast<size_t>(i)], EUndoStepCall::Redo);
        if (FAILED(hr))
        {
            if (hr == UNDO_E_BROKEN)
                m_bBroken = TRUE;
            // Mirror of the rollback in Undo: the steps before the failing one are undone, newest
            // first.
            for (int j = i - 1; j >= 0; --j)
            {
                if (FAILED(CallUndoStep(m_steps[static_cast<size_t>(j)], EUndoStepCall::Undo)))
                {
                    m_bBroken = TRUE;
                    break;
                }
            }
            return hr;
        }
    }
    return S_OK;
}

HRESULT CCommand::AddSubCommand(CUndoStep* pStep)
{
    return AppendUndoStep(m_steps, pStep);
}

HRESULT CCommand::Submit(CCommandHistory* pHistory)
{
    if (!pHistory)
        return E_POINTER;
    // Ownership passes only on success; after a failure the caller must still dispose of the
    // command.
    return pHistory->Add(this);
}

HRESULT CCommand::Cancel()
{
    Undo();
    return ClearSubCommands();
}

// Needs a command made with new that the history does not hold, since the history would delete it
// again.
HRESULT CCommand::CancelAndDelete()
{
    Undo();
    HRESULT hr = ClearSubCommands();
    delete this;
    return hr;
}

HRESULT CCommand::ClearSubCommands()
{
    std::vector<CUndoStep*> steps;
    // The member list is emptied before a destructor runs, so it never holds a pointer to a
    // deleted step.
    steps.swap(m_steps);
    for (CUndoStep* pStep : steps)
        delete pStep;
    return S_OK;
}
