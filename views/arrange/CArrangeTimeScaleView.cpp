#include "CArrangeTimeScaleView.h"

#include "SkinColors.h"

IMPLEMENT_DYNCREATE(CArrangeTimeScaleView, CEmptyView)

void CArrangeTimeScaleView::OnDraw(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(87));
}
