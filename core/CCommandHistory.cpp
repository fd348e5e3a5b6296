/*
 * Keeps commands in one list, oldest first, split by m_nPosition: the slots below it are done, the
 * rest are undone and can be redone. Add cuts off the undone part and appends, Undo and Redo run
 * one command and move the position by one, and GoTo repeats them. When a document is set, its
 * views and modified flag are updated through the shell hooks. The history deletes the commands it
 * holds.
 */
#include "CCommandHistory.h"

#include "CWaitCursorScope.h"

#include <algorithm>

namespace
{
    const UINT IDS_UNDO_MENU = 32766;
    const UINT IDS_REDO_MENU = 32767;
}

CCommandHistory* GetCommandHistory()
{
    // Made on the first call and destroyed at program exit, when the destructor deletes the
    // commands still held.
    static CCommandHistory s_history;
    return &s_history;
}

CCommandHistory::~CCommandHistory()
{
    Clear();
}

// Sets the limit without trimming the list; Resize is the call that drops commands.
HRESULT CCommandHistory::SetDepth(int nDepth)
{
    m_nDepth = nDepth;
    try
    {
        // Reserving only saves later reallocations, so a failure is ignored and push_back grows
        // the list when needed.
        if (nDepth > 0)
            m_commands.reserve(static_cast<size_t>(nDepth));
    }
    catch (...)
    {
    }
    m_bStarted = 1;
    return S_OK;
}

HRESULT CCommandHistory::Add(CCommand* pCommand)
{
    if (!pCommand)
        return E_INVALIDARG;
    // A second entry for the same command would be deleted twice. The test must come before the
    // redo tail is cut, or an undone command passed in again would be deleted and then stored.
    if (std::find(m_commands.begin(), m_commands.end(), pCommand) != m_commands.end())
        return E_INVALIDARG;

    // Cut off the redo tail.
    while (static_cast<int>(m_commands.size()) > m_nPosition)
    {
        CCommand* pTail = m_commands.back();
        m_commands.pop_back();
        delete pTail;
    }

    HRESULT hrResult = S_OK;
    // The tail is gone, so the position equals the list size. With depth 3 and three commands, the
    // oldest goes, the position falls to 2, and the append brings it back to 3.
    if (m_nPosition >= m_nDepth)
    {
        hrResult = DropOldest();
        if (FAILED(hrResult))
            return hrResult;
    }
    try
    {
        m_commands.push_back(pCommand);
    }
    catch (...)
    {
        // The command was not stored and still belongs to the caller, though the redo tail is
        // already deleted.
        return E_FAIL;
    }
    ++m_nPosition;

    if (m_pDocument)
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (pCommand->GetSetModified())
            hooks.pfnSetModifiedFlag(m_pDocument, TRUE);
        if (pCommand->GetUpdateViews())
        {
            // A posting command sends its hint in a window message instead of updating the views
            // within this call.
            if (pCommand->GetPost())
            {
                hooks.pfnPostMainWindowMessage(static_cast<UINT>(pCommand->GetMessageId()),
                                               static_cast<WPARAM>(pCommand->GetHint()), 0);
                return S_OK;
            }
            hooks.pfnUpdateAllViews(m_pDocument, pCommand->GetHint());
        }
    }
    return hrResult == S_FALSE ? S_FALSE : S_OK;
}

// A null command updates the views but leaves the modified flag alone.
void CCommandHistory::Refresh(CCommand* pCommand, int nHint)
{
    if (!m_pDocument)
        return;
    const CoreShellHooks& hooks = GetCoreShellHooks();
    hooks.pfnUpdateAllViews(m_pDocument, nHint);
    if (pCommand && pCommand->GetSetModified())
        hooks.pfnSetModifiedFlag(m_pDocument, TRUE);
}

// A command whose failed undo or redo could not be rolled back no longer matches any state of
// the document: nothing before or after it can be replayed safely, so the history is emptied.
void CCommandHistory::DropBroken()
{
    Clear();
}

HRESULT CCommandHistory::Undo(int* pnHint)
{
    if (!CanUndo())
        return S_FALSE;
    // The last done command sits just below the position: with position 3 it is slot 2.
    CCommand* pCommand = m_commands[static_cast<size_t>(m_nPosition - 1)];
    HRESULT hr = pCommand->Undo();
    if (FAILED(hr))
    {
        // DropBroken deletes pCommand too, so only hr may be used afterwards. After an ordinary
        // failure the position stays put and the same command can be tried again.
        if (pCommand->IsBroken())
            DropBroken();
        return hr;
    }
    if (pnHint)
        *pnHint = pCommand->GetHint();
    Refresh(pCommand, pCommand->GetHint());
    --m_nPosition;
    return hr;
}

HRESULT CCommandHistory::Redo(int* pnHint)
{
    if (!CanRedo())
        return S_FALSE;
    // The position itself is the slot of the next command to redo.
    CCommand* pCommand = m_commands[static_cast<size_t>(m_nPosition)];
    HRESULT hr = pCommand->Redo();
    if (FAILED(hr))
    {
        if (pCommand->IsBroken())
            DropBroken();
        return hr;
    }
    if (pnHint)
        *pnHint = pCommand->GetHint();
    Refresh(pCommand, pCommand->GetHint());
    ++m_nPosition;
    return hr;
}

// Moves until exactly nRedoCount commands are left undone. With five commands all done and
// nRedoCount 2, Undo runs three times and the position ends at 3. A failure stops the walk where
// it is; commands already moved are not moved back, and pnHints is not written.
HRESULT CCommandHistory::GoTo(int nRedoCount, int* pnHints)
{
    const int count = static_cast<int>(m_commands.size());
    if (nRedoCount < 0 || nRedoCount > count)
        return E_INVALIDARG;
    CWaitCursorScope wait;
    int hints = 0;
    // The range check above guarantees that a command is left to undo whenever this condition
    // holds, so the loop cannot spin on S_FALSE. The same holds for the redo loop.
    while (count - m_nPosition < nRedoCount)
    {
        int hint = 0;
        HRESULT hr = Undo(&hint);
        if (FAILED(hr))
            return hr;
        // Hints are combined as bit flags, so the last refresh covers what each command touched.
        hints |= hint;
    }
    while (count - m_nPosition > nRedoCount)
    {
        int hint = 0;
        HRESULT hr = Redo(&hint);
        if (FAILED(hr))
            return hr;
        hints |= hint;
    }
    if (pnHints)
        *pnHints = hints;
    Refresh(nullptr, hints);
    return S_OK;
}

HRESULT CCommandHistory::Resize(int nDepth)
{
    if (nDepth == m_nDepth)
        return S_OK;
    if (nDepth > m_nDepth)
    {
        try
        {
            m_commands.reserve(static_cast<size_t>(nDepth));
        }
        catch (...)
        {
        }
    }
    else
    {
        // A negative depth counts as 0 here and empties the list. The limit itself changes only
        // after the loop.
        while (static_cast<int>(m_commands.size()) > (nDepth > 0 ? nDepth : 0))
        {
            HRESULT hr = DropOldest();
            if (FAILED(hr))
                return hr;
        }
    }
    m_nDepth = nDepth;
    return S_OK;
}

// Deletes the commands without undoing them, so the document keeps its present state. An empty
// history gives S_FALSE, which is not a failure.
HRESULT CCommandHistory::Clear()
{
    if (m_commands.empty())
        return S_FALSE;
    std::vector<CCommand*> commands;
    // The list and position are reset before the deletions, so code reached from a command's
    // destructor sees an empty history.
    commands.swap(m_commands);
    m_nPosition = 0;
    HRESULT hr = S_OK;
    for (CCommand* pCommand : commands)
    {
        try
        {
            delete pCommand;
        }
        catch (...)
        {
            hr = E_FAIL;
        }
    }
    return hr;
}

// Clears the started mark as well but keeps the depth; the result is that of Clear, S_FALSE
// included.
HRESULT CCommandHistory::Reset()
{
    HRESULT hr = Clear();
    m_bStarted = 0;
    return hr;
}

HRESULT CCommandHistory::DropOldest()
{
    if (m_commands.empty())
        return S_FALSE;
    CCommand* pOldest = m_commands.front();
    m_commands.erase(m_commands.begin());
    // Only a done command moves the position; dropping an undone one (when everything was
    // undone) leaves it at 0.
    if (m_nPosition > 0)
        --m_nPosition;
    delete pOldest;
    return S_OK;
}

// S_FALSE leaves *pnIndex untouched, so callers must test for S_OK rather than for success.
// GetRedoIndex follows the same rule.
HRESULT CCommandHistory::GetUndoIndex(int* pnIndex) const
{
    if (!pnIndex)
        return E_INVALIDARG;
    if (!CanUndo())
        return S_FALSE;
    *pnIndex = m_nPosition - 1;
    return S_OK;
}

HRESULT CCommandHistory::GetRedoIndex(int* pnIndex) const
{
    if (!pnIndex)
        return E_INVALIDARG;
    if (!CanRedo())
        return S_FALSE;
    *pnIndex = m_nPosition;
    return S_OK;
}

// The text lives in a buffer shared with GetRedoMenuText, so the next call of either replaces it;
// use or copy the pointer before then. With nothing to undo the name is empty.
LPCWSTR CCommandHistory::GetUndoMenuText()
{
    CString name;
    if (CanUndo())
        name = m_commands[static_cast<size_t>(m_nPosition - 1)]->GetName();
    CString format;
    // The built-in format stands in when the string resource cannot be loaded.
    if (!format.LoadString(IDS_UNDO_MENU))
        format = u"&Undo %s\tCtrl+Z";
    m_strMenuText.Format(format.GetString(), name);
    return m_strMenuText.GetString();
}

LPCWSTR CCommandHistory::GetRedoMenuText()
{
    CString name;
    if (CanRedo())
        name = m_commands[static_cast<size_t>(m_nPosition)]->GetName();
    CString format;
    if (!format.LoadString(IDS_REDO_MENU))
        format = u"&Redo %s\tCtrl+Shift+Z";
    m_strMenuText.Format(format.GetString(), name);
    return m_strMenuText.GetString();
}

CString CCommandHistory::GetCommandName(int nIndex) const
{
    const int count = static_cast<int>(m_commands.size());
    if (nIndex < 0 || nIndex >= count)
        return CString(u"err");
    // Index 0 is the newest command: of three, index 0 reads slot 2. Passing the same index to
    // GoTo makes that command the last one done.
    return m_commands[static_cast<size_t>(count - 1 - nIndex)]->GetName();
}

// Five commands with position 3 give 2, the same measure that GoTo takes as its target.
HRESULT CCommandHistory::GetRedoCount(int* pnCount) const
{
    if (!pnCount)
        return E_INVALIDARG;
    *pnCount = static_cast<int>(m_commands.size()) - m_nPosition;
    return S_OK;
}

HRESULT CCommandHistory::GetCount(int* pnCount) const
{
    if (!pnCount)
        return E_INVALIDARG;
    *pnCount = static_cast<int>(m_commands.size());
    return S_OK;
}

HRESULT CCommandHistory::GetDepth(int* pnDepth) const
{
    if (!pnDepth)
        return E_INVALIDARG;
    *pnDepth = m_nDepth;
    return S_OK;
}
