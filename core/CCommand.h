#pragma once

#include "CString.h"
#include "CUndoStep.h"

#include <vector>

class CCommandHistory;

// CCommand: one user-visible undoable action: a named list of steps, done when recorded,
// undone and redone together.
// Ownership: owns its steps; belongs to its creator until the history accepts it, then to
// the history.
// Threads: [ui] only.
// A step that fails while the command is undone or redone does not leave it half done: the
// steps already undone (or redone) are brought back, so the command stands where it stood and
// can be tried again without any step being undone twice.
class CCommand
{
public:
    CCommand(LPCWSTR pszName, int nHint, int bUpdateViews, int bSetModified, int nMessageId, int bPost);
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    virtual ~CCommand();
    // [ui] Undoes the steps from the last to the first; the first failure is returned after the
    // steps undone before it were redone.
    virtual HRESULT Undo();
    // [ui] Redoes the steps from the first to the last; the first failure is returned after the
    // steps redone before it were undone.
    virtual HRESULT Redo();
    // [ui] Appends a step (owned from now on); E_INVALIDARG for null.
    virtual HRESULT AddSubCommand(CUndoStep* pStep);
    // [ui] Hands the command to the history (CCommandHistory::Add).
    virtual HRESULT Submit(CCommandHistory* pHistory);
    // [ui] Undoes and deletes the steps; the command stays alive.
    virtual HRESULT Cancel();
    // [ui] Undoes and deletes the steps, then deletes the command.
    virtual HRESULT CancelAndDelete();
    virtual CString GetName() const { return m_strName; }
    virtual int GetHint() const { return m_nHint; }
    virtual int GetMessageId() const { return m_nMessageId; }

    // [ui] Deletes every step (null entries skipped) and empties the list.
    HRESULT ClearSubCommands();

    int GetSetModified() const { return m_bSetModified; }
    int GetUpdateViews() const { return m_bUpdateViews; }
    int GetPost() const { return m_bPost; }
    int GetStepCount() const { return static_cast<int>(m_steps.size()); }

    // [ui] TRUE when a failed undo or redo could not be rolled back: the steps no longer match
    // one state of the document, and the command must not be undone or redone again.
    BOOL IsBroken() const { return m_bBroken; }

protected:
    int m_bSetModified;
    int m_bUpdateViews;
    int m_bPost;
    CString m_strName;
    std::vector<CUndoStep*> m_steps;   // owned
    int m_nHint;
    int m_nMessageId;
    BOOL m_bBroken = FALSE;
};
