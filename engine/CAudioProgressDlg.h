#pragma once

#include "Win32.h"

struct IAudioFileProgress;

// CAudioProgressDlg: the program-wide owner of the modeless progress dialog that long audio
// operations report to (through CAudioProgress). The dialog is made on first need and closed
// by a report with a total of 0.
// Ownership: one instance, made by GetAudioProgressDlg (the application makes it at start-up)
// and deleted by DestroyAudioProgressDlg at exit; owns the dialog while it shows.
// Threads: [ui] only.
class CAudioProgressDlg
{
public:
    CAudioProgressDlg() = default;
    virtual ~CAudioProgressDlg();
    CAudioProgressDlg(const CAudioProgressDlg&) = delete;
    CAudioProgressDlg& operator=(const CAudioProgressDlg&) = delete;

    // 0 when the user cancelled and cancel is allowed; else 1 (also when no dialog can be
    // made: the work goes on unseen). A total of 0 closes the dialog.
    virtual int Report(LONG lPosition, LONG lTotal, LPCWSTR pszCaption, LPCWSTR pszDetail, BOOL bCancelAllowed);

private:
    IAudioFileProgress* m_pDialog = nullptr;   // owned (Destroy)
};

// [ui] The one instance, made on the first call (registered as the active target), or null.
CAudioProgressDlg* GetAudioProgressDlg();
// [ui] Deletes it.
void DestroyAudioProgressDlg();
// [ui] The target progress reports go to (null: none).
void SetActiveProgressDlg(CAudioProgressDlg* pDialog);
CAudioProgressDlg* GetActiveProgressDlg();
