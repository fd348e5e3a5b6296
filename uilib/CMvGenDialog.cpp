// CMvGenDialog: the skin of the application's dialogs.

#include "CMvGenDialog.h"

IMPLEMENT_DYNAMIC(CMvGenDialog, CGenDialog)

BEGIN_MESSAGE_MAP(CMvGenDialog, CGenDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CMvGenDialog::CMvGenDialog(UINT nIDTemplate, CWnd* pParent) : CGenDialog(nIDTemplate, pParent) {}

CMvGenDialog::~CMvGenDialog() = default;

BOOL CMvGenDialog::OnInitDialog()
{
    CGenDialog::OnInitDialog();
    // The base initialisation comes first, so the painter is asked for only after it has run.
    m_skin.ApplyTo(GetPainter());
    return TRUE;
}

HBRUSH CMvGenDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The base handler runs for each control; its brush is the answer wherever the skin does not
    // supply one.
    return m_skin.CtlColor(pDC, nCtlColor, CGenDialog::OnCtlColor(pDC, pWnd, nCtlColor));
}
