// CMvGenPropertySheet: the skin of the application's property sheets.

#include "CMvGenPropertySheet.h"

IMPLEMENT_DYNAMIC(CMvGenPropertySheet, CGenPropertySheet)

BEGIN_MESSAGE_MAP(CMvGenPropertySheet, CGenPropertySheet)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CMvGenPropertySheet::CMvGenPropertySheet(const WCHAR* pszCaption, CWnd* pParent, UINT nFirstPage)
    : CGenPropertySheet(pszCaption, pParent, nFirstPage)
{
}

CMvGenPropertySheet::~CMvGenPropertySheet() = default;

BOOL CMvGenPropertySheet::OnInitDialog()
{
    CGenPropertySheet::OnInitDialog();
    // Done after the base initialisation, so the painter gets its skin before the sheet is first
    // shown.
    m_skin.ApplyTo(GetPainter());
    return TRUE;
}

HBRUSH CMvGenPropertySheet::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The base's brush is passed through the skin, which settles the one Windows gets, just as on
    // the pages.
    return m_skin.CtlColor(pDC, nCtlColor, CGenPropertySheet::OnCtlColor(pDC, pWnd, nCtlColor));
}
