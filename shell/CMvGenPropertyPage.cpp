// CMvGenPropertyPage: the skin and tiled background of the application's property pages.

#include "CMvGenPropertyPage.h"

IMPLEMENT_DYNAMIC(CMvGenPropertyPage, CGenPropertyPage)

BEGIN_MESSAGE_MAP(CMvGenPropertyPage, CGenPropertyPage)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMvGenPropertyPage::CMvGenPropertyPage() = default;

CMvGenPropertyPage::CMvGenPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CGenPropertyPage(nIDTemplate, nIDCaption) {}

CMvGenPropertyPage::~CMvGenPropertyPage() = default;

HBRUSH CMvGenPropertyPage::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The base handler runs first, as an argument, so the skin receives its brush and has the last
    // word on the one returned.
    return m_skin.CtlColor(pDC, nCtlColor, CGenPropertyPage::OnCtlColor(pDC, pWnd, nCtlColor));
}

BOOL CMvGenPropertyPage::OnEraseBkgnd(CDC* pDC)
{
    // The base is not called: the tiles take the place of its erase, and the result tells Windows
    // whether that was done.
    return m_skin.TileBackground(this, pDC);
}
