#pragma once

#include "CCommand.h"

class CMidiDoc;
class CCommandHistory;

// CMvCommand: the command through which every edit of the project model is made. At most one
// is open in the whole program: Open makes it the open command, Submit, Cancel and
// CancelAndDelete end that. After submit, undo and redo the document's derived state is
// repaired (song length, cached instance state, active IDs, engine refresh, active container).
// Ownership: its creator's until Submit hands it to the history.
// Threads: [ui]. Locks: one program-wide critical section guards the test and set of the open
// command in Open.
class CMvCommand : public CCommand
{
public:
    // [ui] Opens the program's one command. E_INVALIDARG for a null out; E_FAIL (and a null
    // out) while another command is open; E_OUTOFMEMORY.
    static HRESULT Open(CMvCommand** ppOut, CMidiDoc* pDocument, const CString& strLabel, int nHint,
                        int bUpdateViews = 1, int bSetModified = 1, int nMessageId = 0, int bPost = 0);
    // [ui] Makes a newly created command (the tempo command's factory) the open command when
    // none is open; S_FALSE when one is.
    static HRESULT SetOpenCommandIfNone(CMvCommand* pCommand);
    // [ui] may block. Ends a command that an edit opened for itself: cancels and deletes it
    // when hr is a failure (and returns hr), else submits it to the program's history. hr
    // when there is no such command.
    static HRESULT FinishOwn(CMvCommand* pOwn, HRESULT hr);
    // [any] Nonzero while a command is open.
    static BOOL IsOpen();
    // [any] The open command, or null.
    static CMvCommand* GetOpenCommand();

    CMvCommand(CMidiDoc* pDocument, LPCWSTR pszName, int nHint, int bUpdateViews, int bSetModified,
               int nMessageId, int bPost);
    ~CMvCommand() override;

    // [ui] S_FALSE (nothing done) when no command is open; else the song length, the history's
    // Add, then the repairs 2 to 5; the first failure is returned.
    HRESULT Submit(CCommandHistory* pHistory) override;
    // [ui] Replays the steps under a topology-invalidation lock, then the repairs 1 to 5.
    HRESULT Undo() override;
    HRESULT Redo() override;
    // [ui] Clears the open command, undoes (with the repairs) and deletes the steps.
    HRESULT Cancel() override;
    // [ui] As Cancel, then deletes the command; the result of deleting the steps.
    HRESULT CancelAndDelete() override;

    CMidiDoc* GetDocument() const { return m_pDocument; }

private:
    // The repairs from the first to the last (1-based); the first failure is returned.
    HRESULT Repair(int nFirst);
    static void ClearOpen(CMvCommand* pCommand);

    CMidiDoc* m_pDocument;   // borrowed; may be null
    int m_nHintCopy;
};

// Opens the command an edit makes for itself (a CMvCommand or a class with the same Open, as
// the tempo command): S_OK with *ppOwn set; hrWhenOpen when another command is open (the
// failure each edit reports for that); E_OUTOFMEMORY. [ui]
template <typename TCommand>
HRESULT OpenOwnCommand(TCommand** ppOwn, CMidiDoc* pDocument, const CString& strLabel, int nHint, int bUpdateViews,
                       int bSetModified, HRESULT hrWhenOpen)
{
    HRESULT hr = TCommand::Open(ppOwn, pDocument, strLabel, nHint, bUpdateViews, bSetModified);
    if (hr == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
        return hrWhenOpen;
    return *ppOwn ? S_OK : E_OUTOFMEMORY;
}

// CTopologyInvalidationLock: while one lives, the document only notes topology invalidations;
// the one pending invalidation is applied when the lock is released.
// Threads: [ui]; the count is changed by interlocked operations.
class CTopologyInvalidationLock
{
public:
    explicit CTopologyInvalidationLock(CMidiDoc* pDocument);
    ~CTopologyInvalidationLock();
    CTopologyInvalidationLock(const CTopologyInvalidationLock&) = delete;
    CTopologyInvalidationLock& operator=(const CTopologyInvalidationLock&) = delete;

private:
    CMidiDoc* m_pDocument;
};
