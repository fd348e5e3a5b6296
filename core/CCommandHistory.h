#pragma once

#include "CCommand.h"
#include "CString.h"

#include <vector>

class CDocument;

// CCommandHistory: the application's one undo/redo list. Receives submitted commands, keeps
// at most `depth` of them, undoes and redoes on request, refreshes the current document's
// views with each command's hint and gives the Undo and Redo menu texts.
// Ownership: owns the commands it accepted; the document pointer is borrowed (the shell sets
// it and clears it).
// Threads: [ui] only; nothing is locked.
class CCommandHistory
{
public:
    CCommandHistory() = default;
    ~CCommandHistory();
    CCommandHistory(const CCommandHistory&) = delete;
    CCommandHistory& operator=(const CCommandHistory&) = delete;

    // [ui] Sets the depth and reserves room; nothing is dropped. Called once at start-up.
    HRESULT SetDepth(int nDepth);
    // [ui] The history side of CCommand::Submit. E_INVALIDARG for a null or known command.
    HRESULT Add(CCommand* pCommand);
    // [ui] Undoes the newest done command; S_FALSE when there is none.
    HRESULT Undo(int* pnHint = nullptr);
    // [ui] Redoes the oldest undone command; S_FALSE when there is none.
    HRESULT Redo(int* pnHint = nullptr);
    // [ui] Undoes or redoes until exactly nRedoCount commands can be redone.
    HRESULT GoTo(int nRedoCount, int* pnHints = nullptr);
    // [ui] Changes the depth, dropping the oldest commands beyond it.
    HRESULT Resize(int nDepth);
    // [ui] Deletes every command; S_FALSE when empty.
    HRESULT Clear();
    // [ui] Clear, then clears the started flag. Called at application exit.
    HRESULT Reset();
    // [ui] Deletes the oldest command; S_FALSE when empty.
    HRESULT DropOldest();

    BOOL CanUndo() const { return m_nPosition > 0; }
    BOOL CanRedo() const { return m_nPosition < static_cast<int>(m_commands.size()); }
    HRESULT GetUndoIndex(int* pnIndex) const;
    HRESULT GetRedoIndex(int* pnIndex) const;

    // [ui] "&Undo %s\tCtrl+Z" (string 32766) / "&Redo %s\tCtrl+Shift+Z" (string 32767) with
    // the name of the command to undo or redo.
    LPCWSTR GetUndoMenuText();
    LPCWSTR GetRedoMenuText();

    // [ui] The name of the command counted from the newest (0 = last added); "err" outside.
    CString GetCommandName(int nIndex) const;

    HRESULT GetRedoCount(int* pnCount) const;
    HRESULT GetCount(int* pnCount) const;
    HRESULT GetDepth(int* pnDepth) const;
    int GetPosition() const { return m_nPosition; }
    BOOL IsStarted() const { return m_bStarted; }

    // [ui] The current MFC document (null when none).
    void SetDocument(CDocument* pDocument) { m_pDocument = pDocument; }
    CDocument* GetDocument() const { return m_pDocument; }

private:
    void Refresh(CCommand* pCommand, int nHint);
    void DropBroken();

    std::vector<CCommand*> m_commands;   // owned, oldest first
    int m_nPosition = 0;                 // commands below it are done
    int m_nDepth = 16;
    CString m_strMenuText;
    int m_bStarted = 0;
    CDocument* m_pDocument = nullptr;    // borrowed
};

// [ui] The program's one command history.
CCommandHistory* GetCommandHistory();
