// CPSEQSplitterWnd: the pattern editor's splitter base.

#include "CPSEQSplitterWnd.h"

#include "COurScrollBar.h"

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

BOOL CPSEQSplitterWnd::CreateScrollBarCtrl(DWORD dwStyle, UINT nID)
{
    // The base makes the skinned flat bar; this window's bars are a little thicker, and the
    // horizontal ones carry the zoom handle.
    if (!CMvSplitterWnd::CreateScrollBarCtrl(dwStyle, nID))
        return FALSE;
    COurScrollBar* pBar = m_scrollBars.back().get();
    pBar->m_nThickness = kFlatBarThickness;
    pBar->m_bZoomEnabled = pBar->GetBarStyle() == COurScrollBar::styleHorz;
    return TRUE;
}
