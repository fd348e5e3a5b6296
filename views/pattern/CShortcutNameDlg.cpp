/*
 * Lets MFC's data exchange carry the name into the edit and back, so GetName gives the new text
 * only after the dialog has closed with OK.
 */
#include "CShortcutNameDlg.h"

#include "CDataExchange.h"
#include "resource.h"

CShortcutNameDlg::CShortcutNameDlg(UINT nIDTemplate, const CString& name, CWnd* pParent)
    : CMvGenDialog(nIDTemplate, pParent), m_strName(name)
{
}

void CShortcutNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SHORTCUT_NAME, m_edit);
    DDX_Text(pDX, IDC_SHORTCUT_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, kMaxName);
}

BOOL CShortcutNameDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    // The base call above runs the data exchange that attaches m_edit, so the edit can be used
    // only from here on.
    if (m_edit.GetSafeHwnd())
    {
        m_edit.LimitText(kMaxName);
        m_edit.SetFocus();
        const int nEnd = m_edit.GetWindowTextLength();
        m_edit.SetSel(nEnd, nEnd);
    }
    return FALSE;  // the focus is set
}

void CShortcutNameDlg::OnOK()
{
    if (m_edit.GetSafeHwnd() && m_edit.GetWindowTextLength() == 0)
        return;
    CMvGenDialog::OnOK();
}
