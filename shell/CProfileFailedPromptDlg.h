#pragma once

// CProfileFailedPromptDlg: the question asked when profiling the audio hardware failed: the
// devices that could not be opened, "Would you like to profile again?" with Yes, No and Cancel,
// and a check box to stop asking for this hardware, read on every way out.
// Ownership: on its caller's stack. Threads: [ui], or the engine's thread that asks (the
// dialog then runs its own loop there, without an owner).

#include "AfxWin.h"
#include "CString.h"

class CProfileFailedPromptDlg : public CDialog
{
public:
    enum
    {
        IDD = 17120,
        IDC_MESSAGE = 1190,
        IDC_DONT_ASK = 1193,
        IDC_BUTTON_NO = 7,
        IDS_CAPTION = 330
    };

    // [ui] The message is copied; the caption is loaded here.
    CProfileFailedPromptDlg(LPCWSTR pszMessage, CWnd* pParent);

    // [ui] may block (runs the dialog). IDOK for Yes; IDCANCEL for No, Cancel, Escape and the
    // close box.
    INT_PTR DoModal() override;
    // [ui] 1 when the check box was ticked as the dialog ended, else 0.
    int GetChoice() const { return m_nDontAsk; }

    // The engine's hook: the prompt over the main window when it is this thread's; IDOK or
    // IDCANCEL and whether "Don't ask again" was ticked.
    static int PromptForHooks(LPCWSTR pszText, BOOL* pbDontAskAgain);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnNo();
    // Reads the check box into the don't-ask flag.
    void ReadCheckBox();

    CString m_strMessage;
    CString m_strCaption;
    int m_nDontAsk = 0;   // 32-bit, 1 once the box is read as ticked

    DECLARE_MESSAGE_MAP()
};
