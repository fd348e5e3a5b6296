// CPSEQSplitterWnd: the pattern editor's splitter base.

#include "CPSEQSplitterWnd.h"

IMPLEMENT_DYNAMIC(CPSEQSplitterWnd, CMvSplitterWnd)

BEGIN_MESSAGE_MAP(CPSEQSplitterWnd, CMvSplitterWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPSEQSplitterWnd::CPSEQSplitterWnd(IRecalcLayoutHook* pLayoutHook) : CMvSplitterWnd(pLayoutHook)
{
    SetScrollBarSizes(kBarThickness, kBarThickness);
}

CPSEQSplitterWnd::~CPSEQSplitterWnd() = default;

void CPSEQSplitterWnd::OnPaint()
{
    // The panes cover the window; the base paints nothing of its own.
    CPaintDC dc(this);
}
