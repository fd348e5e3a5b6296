/*
 * Binds the amount field to its bounded value at construction.
 */
#include "CTransposeDlg.h"

CTransposeDlg::CTransposeDlg(CWnd* pParent) : CMvGenDialog(IDD, pParent)
{
    BindProperty(IDC_AMOUNT, &m_amount);
}
