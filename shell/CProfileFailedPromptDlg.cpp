/*
 * Asks whether to profile again and hands back the answer with a don't-ask-again flag.
 * PromptForHooks runs the dialog on its own stack and reads the flag afterwards. The closing
 * handlers therefore copy the check box into m_nDontAsk before EndDialog, as the control no longer
 * exists once DoModal returns.
 */
#include "CProfileFailedPromptDlg.h"

#include "WinUser.h"

BEGIN_MESSAGE_MAP(CProfileFailedPromptDlg, CDialog)
    ON_BN_CLICKED(IDC_BUTTON_NO, OnNo)
END_MESSAGE_MAP()

CProfileFailedPromptDlg::CProfileFailedPromptDlg(LPCWSTR pszMessage, CWnd* pParent)
    : CDialog(static_cast<UINT>(IDD), pParent), m_strMessage(pszMessage ? pszMessage : u"")
{
    if (!m_strCaption.LoadString(IDS_CAPTION))
        m_strCaption = u"Profiling Failed";
}

INT_PTR CProfileFailedPromptDlg::DoModal()
{
    // ReadCheckBox only ever sets the flag, so a second run would otherwise keep the first one's
    // tick.
    m_nDontAsk = 0;
    return CDialog::DoModal();
}

int CProfileFailedPromptDlg::PromptForHooks(LPCWSTR pszText, BOOL* pbDontAskAgain)
{
    // Over the main window when the engine asks on its thread; without an owner elsewhere.
    CWnd* pMain = AfxGetMainWnd();
    const HWND hMain = pMain ? pMain->GetSafeHwnd() : nullptr;
    const BOOL bOwn = hMain && ::GetWindowThreadProcessId(hMain, nullptr) == ::GetCurrentThreadId();
    CProfileFailedPromptDlg dlg(pszText, bOwn ? pMain : CWnd::GetDesktopWindow());
    const INT_PTR nResult = dlg.DoModal();
    if (pbDontAskAgain)
        *pbDontAskAgain = dlg.GetChoice() != 0;
    // Anything but IDOK counts as a refusal, including the -1 DoModal returns when the dialog
    // cannot be created.
    return nResult == IDOK ? IDOK : IDCANCEL;
}

BOOL CProfileFailedPromptDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    SetDlgItemText(IDC_MESSAGE, m_strMessage);
    return TRUE;
}

void CProfileFailedPromptDlg::ReadCheckBox()
{
    if (SendDlgItemMessage(IDC_DONT_ASK, BM_GETCHECK, 0, 0) == BST_CHECKED)
        m_nDontAsk = 1;
}

void CProfileFailedPromptDlg::OnOK()
{
    ReadCheckBox();
    EndDialog(IDOK);
}

void CProfileFailedPromptDlg::OnCancel()
{
    UpdateData(TRUE);
    ReadCheckBox();
    EndDialog(IDCANCEL);
}

void CProfileFailedPromptDlg::OnNo()
{
    OnCancel();
}
