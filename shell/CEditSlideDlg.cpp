/*
 * Binds the two borrowed properties to their dialog controls at construction.
 */
#include "CEditSlideDlg.h"

CEditSlideDlg::CEditSlideDlg(CPropInt* pAmount, CPropEnum* pUnits, CWnd* pParent) : CMvGenDialog(IDD, pParent)
{
    BindProperty(IDC_AMOUNT, pAmount);
    BindProperty(IDC_UNITS, pUnits);
}
