// CPSEQBlackSplitterWnd: the inner splitter's frame and painting.

#include "CPSEQBlackSplitterWnd.h"

#include "SkinColors.h"

IMPLEMENT_DYNAMIC(CPSEQBlackSplitterWnd, CPSEQSplitterWnd)

BEGIN_MESSAGE_MAP(CPSEQBlackSplitterWnd, CPSEQSplitterWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace
{
constexpr int kPanelColour = 87;
}

CPSEQBlackSplitterWnd::CPSEQBlackSplitterWnd() = default;

CPSEQBlackSplitterWnd::~CPSEQBlackSplitterWnd() = default;

void CPSEQBlackSplitterWnd::GetInsideRect(CRect& rect) const
{
    CPSEQSplitterWnd::GetInsideRect(rect);
    rect.left += 20;
    rect.right -= 16;
    rect.bottom -= 16;
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
}

void CPSEQBlackSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSkinColor(kPanelColour));
}
