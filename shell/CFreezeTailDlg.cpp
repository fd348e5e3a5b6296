/*
 * Starts m_tail from the stored freeze tail length, binds it to the edit field and stores its
 * value only on OK.
 */
#include "CFreezeTailDlg.h"

#include "CAppConfig.h"

CFreezeTailDlg::CFreezeTailDlg(CWnd* pParent)
    : CMvGenDialog(IDD, pParent), m_tail(GetAppConfig()->GetFreezeTailLength100(), 0, 9999, 2, 1, 100)
{
    BindProperty(IDC_TAIL_SECONDS, &m_tail);
}

INT_PTR CFreezeTailDlg::DoModal()
{
    const INT_PTR nResult = CMvGenDialog::DoModal();
    if (nResult == IDOK)
        GetAppConfig()->SetFreezeTailLength100(m_tail.m_nValue);
    return nResult;
}
