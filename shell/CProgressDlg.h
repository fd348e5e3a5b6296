#pragma once

// CProgressDlg: the modeless progress window of a long operation run on the UI thread (an
// audio export, the engine's audio progress, the export of a groove clip): a status line, a
// progress bar and Cancel. The operation reports to it through IProgress (the engine and the
// audio files through IAudioFileProgress) and polls IsCancelled; Cancel only sets the flag.
// While it is up, its owner (the main window) and the owner's other popups are disabled, as
// under a modal dialog. A new position lets the thread's pending messages run (PumpMessages):
// the window repaints and Cancel is served, but nothing else under the operation runs: input
// for the disabled windows is dropped, and posted commands (Exit, Close, an edit, the engine's
// notices) are posted again after the pass, to run once the operation is over.
// Ownership: made and deleted by the operation that reports to it (Destroy, or delete).
// Threads: [ui] only; PumpMessages is the only place where other handlers run.

#include "AfxWin.h"
#include "CModalState.h"
#include "IAudioFileProgress.h"
#include "IProgress.h"

class CProgressDlg : public CDialog, public IProgress, public IAudioFileProgress
{
public:
    enum
    {
        IDD = 167,
        IDC_STATUS = 1027,
        IDC_PROGRESS = 1028
    };

    // [ui] Creates the window at once from its template, owned by pParent (its top-level
    // window, or none), shows it and puts its owner in the modal state. GetSafeHwnd is null
    // when the window could not be made.
    explicit CProgressDlg(CWnd* pParent);
    ~CProgressDlg() override;
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // [ui] A new progress window over the main window of this thread (none on another
    // thread), as the engine's, the audio files' and the model's hooks make it; null when the
    // window cannot be made. The caller ends it with Destroy.
    static IAudioFileProgress* CreateForHooks();

    // IProgress and IAudioFileProgress. [ui] SetText sets the status line and SetRange the
    // bar's range (PBM_SETRANGE32), each shown at once. SetPos does nothing for the position
    // shown last; else it moves the bar (PBM_SETPOS), shows it and runs PumpMessages.
    // IsCancelled: whether Cancel was pressed.
    void SetText(LPCWSTR pszText) override;
    void SetRange(int nLower, int nUpper) override;
    void SetPos(int nPos) override;
    BOOL IsCancelled() override;
    // [ui] The window's caption (SetWindowText).
    void SetCaption(LPCWSTR pszCaption) override;
    // [ui] Closes the window and deletes this object.
    void Destroy() override;

    // [ui] Handles the thread's pending messages as described above, until the queue is empty
    // or the window is gone. A WM_QUIT ends the pass and is posted again for the program's
    // own loop.
    void PumpMessages();

protected:
    // Enter does nothing; Cancel (the button, Escape, the close box) sets the flag and leaves
    // the window open: the operation closes it.
    void OnOK() override;
    void OnCancel() override;
    // The owner leaves the modal state with the window.
    afx_msg void OnDestroy();

    int m_nLastPos;
    BOOL m_bCancelled = FALSE;   // 32-bit flag, set by Cancel
    CModalState m_modal;         // the owner's state while the window is up

    DECLARE_MESSAGE_MAP()
};
