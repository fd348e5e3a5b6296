// CMvViewBar: the non-client frame, grip and edges of the program's view bars.

#include "CMvViewBar.h"

#include "BarPainting.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMvViewBar, CViewBar)

BEGIN_MESSAGE_MAP(CMvViewBar, CViewBar)
    ON_WM_NCCALCSIZE()
    ON_WM_NCPAINT()
    ON_WM_NCHITTEST()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CMvViewBar::CMvViewBar() = default;

CMvViewBar::CMvViewBar(CRuntimeClass* pFrameClass) : CViewBar(pFrameClass) {}

CMvViewBar::~CMvViewBar() = default;

void CMvViewBar::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    if (lpncsp == nullptr)
        return;
    // The frame's margins replace whatever the base keeps for its edge and caption.
    CRect window(lpncsp->rgrc[0]);
    CViewBar::OnNcCalcSize(bCalcValidRects, lpncsp);
    CRect& rc = *reinterpret_cast<CRect*>(&lpncsp->rgrc[0]);
    // Throws away the base's result for this rectangle, so the margins below are counted from the
    // full window rectangle.
    rc = window;
    // With grip and right margin, a 200 x 100 window keeps a client area of 170 x 88: 200 - 17 -
    // 13 and 100 - 8 - 4.
    rc.left += m_bShowGrip ? kLeftWithGrip : kLeftWithoutGrip;
    rc.top += kTop;
    rc.right -= m_bRightMargin ? kRightWithMargin : kRightWithoutMargin;
    rc.bottom -= kBottom;
    // A window smaller than its margins gets an empty client area instead of an inverted one: at
    // width 20, left is 17 and right 7, so right becomes 17.
    rc.right = std::max(rc.left, rc.right);
    rc.bottom = std::max(rc.top, rc.bottom);
}

LRESULT CMvViewBar::OnNcHitTest(CPoint point)
{
    if (GetEdgeHitCode() == HTTOP)
    {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        CRect window;
        GetWindowRect(&window);
        // The hit-test point is in screen coordinates, which is why the client rectangle was
        // converted first.
        if (window.PtInRect(point) && point.y < client.top)
            return HTTOP;
    }
    return CViewBar::OnNcHitTest(point);
}

void CMvViewBar::OnNcPaint()
{
    CRect window;
    GetWindowRect(&window);
    CRect view(window);
    // The hosted view (or, before it exists, the hosted frame) is left alone.
    CWnd* pHosted = m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr ? m_pFrame : nullptr;
    if (pHosted != nullptr)
        if (CWnd* pView = pHosted->GetDlgItem(AFX_IDW_PANE_FIRST))
            pHosted = pView;
    if (pHosted != nullptr)
    {
        pHosted->GetWindowRect(&view);
    }
    else
    {
        GetClientRect(&view);
        ClientToScreen(&view);
    }
    // A window DC starts at the window's top left corner, so both rectangles move there. The view
    // must go first: once window is shifted, its offset is zero.
    view.OffsetRect(-window.left, -window.top);
    window.OffsetRect(-window.left, -window.top);

    CWindowDC dc(this);
    int nSaved = dc.SaveDC();
    // Keeps the fill off the hosted view, which would otherwise flicker or be wiped until its next
    // paint.
    dc.ExcludeClipRect(&view);
    dc.FillSolidRect(&window, GetSkinColor(146));
    if (m_bShowGrip)
        DrawBarGrip(&dc, CRect(6, 8, 6 + GetBarBitmapWidth(), window.bottom - 6));
    if (m_bShowEdges)
    {
        CRect edges(window);
        edges.top += 2;
        edges.bottom -= 3;
        DrawBarEdges(&dc, edges, BAR_EDGE_TOP | BAR_EDGE_BOTTOM);
    }
    dc.RestoreDC(nSaved);
}

void CMvViewBar::OnSize(UINT nType, int cx, int cy)
{
    CViewBar::OnSize(nType, cx, cy);
    // The frame-changed flag makes Windows recalculate the non-client area and repaint it at the
    // new size; the other flags leave position, size, order and activation alone.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsFloating())
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}
