/*
 * Keeps the limits of both value fields in step with the percentage box: ApplyRange runs once the
 * controls exist, after each click, and again on OK before the base checks the fields.
 */
#include "CScaleVelocityDlg.h"

BEGIN_MESSAGE_MAP(CScaleVelocityDlg, CMvGenDialog)
    ON_BN_CLICKED(IDC_PERCENTAGES, OnPercentagesClicked)
END_MESSAGE_MAP()

CScaleVelocityDlg::CScaleVelocityDlg(CWnd* pParent) : CMvGenDialog(IDD, pParent)
{
    BindProperty(IDC_BEGIN, &m_begin);
    BindProperty(IDC_END, &m_end);
    BindProperty(IDC_PERCENTAGES, &m_percentages);
}

BOOL CScaleVelocityDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    ApplyRange();
    return TRUE;
}

void CScaleVelocityDlg::ApplyRange()
{
    // The button's present state decides, not the bound m_percentages.
    const int nMax = IsDlgButtonChecked(IDC_PERCENTAGES) == BST_CHECKED ? 2147483647 : 127;
    m_begin.SetRange(0, nMax);
    m_end.SetRange(0, nMax);
}

void CScaleVelocityDlg::OnPercentagesClicked()
{
    ApplyRange();
}

void CScaleVelocityDlg::OnOK()
{
    // The base takes the values only when every field is valid for the current range.
    ApplyRange();
    CMvGenDialog::OnOK();
}
