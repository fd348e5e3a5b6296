#pragma once

// CUndoHistoryDlg: lists the commands of the command history, newest first, then "<Start>";
// the user picks the point to undo or redo to (the list index is the redo count at that
// point), the number of commands to keep, or clears the history. The caller sets the
// position, the depth and the depth line, and acts on OK.
// Ownership: on its caller's stack; the history is borrowed. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropInt.h"

class CCommandHistory;

class CUndoHistoryDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 134,
        IDC_COMMANDS = 1003,
        IDC_CLEAR = 1004,
        IDC_DEPTH = 1005,
        IDC_DEPTH_TEXT = 1006
    };
    // The greatest depth the field takes.
    static constexpr int kMaxDepth = 128;

    explicit CUndoHistoryDlg(CCommandHistory* pHistory, CWnd* pParent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;
    // The command names and "<Start>", then the base initialisation (which shows the
    // position, the depth line and the depth). 1.
    BOOL OnInitDialog() override;

    CCommandHistory* m_pHistory;   // borrowed
    int m_nPosition = -1;          // list index: the redo count to go to
    CPropInt m_depth{0, 0, kMaxDepth};
    CString m_strDepthText;
    DWORD m_dwClear = 0;           // 1 once the user confirmed Clear

protected:
    // [ui] may block (asks). On Yes: the clear flag, and the dialog ends with OK.
    afx_msg void OnClear();
    DECLARE_MESSAGE_MAP()
};
