// CToolView: the tool list, the routing rule and the defaults of the tool-view interface.

#include "CToolView.h"

#include "CHScrollZoomMgr.h"
#include "CMouseTool.h"
#include "CVScrollMgr.h"

#include <algorithm>

// Passes mouse messages from a view to its tools and gives the scroll and coordinate defaults
// those tools rely on. A message goes to the capturing tool first, then through the tool list
// until one answers non-zero. Tools change that order by naming themselves with SetCapturingTool,
// and the choice lasts until it is replaced or set to null. The scroll functions ask for the axis
// manager afresh at each call, so a view may gain or lose one at run time.
CToolView::CToolView() = default;

CToolView::~CToolView() = default;

int CToolView::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL /*bToggle*/)
{
    m_bLassoShown = bOn ? TRUE : FALSE;
    // Shown without a rectangle, the lasso still counts as shown but is empty, so readers must
    // check both values.
    if (bOn && pRect)
        m_rcLasso = *pRect;
    else
        m_rcLasso = RECT{0, 0, 0, 0};
    return 0;
}

void CToolView::EnsureTimeVisible(int nViewX, BOOL bGrow)
{
    if (CHScrollZoomMgr<LONG>* pMgr = GetToolHScrollMgr())
        pMgr->EnsureVisible(std::max(nViewX, 0), bGrow);
}

void CToolView::EnsureLaneVisible(int nRow, BOOL)
{
    if (CVScrollMgr* pRows = GetToolVScrollMgr())
        pRows->EnsureVisible(nRow, FALSE);
}

void CToolView::SetAutoScroll(BOOL bOn)
{
    if (CHScrollZoomMgr<LONG>* pMgr = GetToolHScrollMgr())
        pMgr->SetTracking(bOn);
}

void CToolView::SetVerticalAutoScroll(BOOL bOn)
{
    if (CVScrollMgr* pRows = GetToolVScrollMgr())
        pRows->SetTracking(bOn);
}

int CToolView::GetScrollOriginXPixels()
{
    CHScrollZoomMgr<LONG>* pMgr = GetToolHScrollMgr();
    // The position is in view units and is converted here; adding a client x to this origin gives
    // pixels from the start of the axis.
    return pMgr ? static_cast<int>(pMgr->UnitsToPixels(pMgr->GetPosition())) : 0;
}

int CToolView::GetScrollOriginX()
{
    CHScrollZoomMgr<LONG>* pMgr = GetToolHScrollMgr();
    return pMgr ? static_cast<int>(pMgr->GetPosition()) : 0;
}

int CToolView::PixelsToViewX(int nPixels)
{
    CHScrollZoomMgr<LONG>* pMgr = GetToolHScrollMgr();
    return pMgr ? static_cast<int>(pMgr->PixelsToUnits(nPixels)) : 0;
}

int CToolView::ViewXToPixels(int nViewX)
{
    CHScrollZoomMgr<LONG>* pMgr = GetToolHScrollMgr();
    return pMgr ? static_cast<int>(pMgr->UnitsToPixels(nViewX)) : 0;
}

int CToolView::GetScrollOriginYPixels()
{
    CVScrollMgr* pRows = GetToolVScrollMgr();
    return pRows ? pRows->UnitsToPixels(pRows->GetTop()) : 0;
}

int CToolView::GetScrollOriginY()
{
    CVScrollMgr* pRows = GetToolVScrollMgr();
    return pRows ? pRows->GetTop() : 0;
}

int CToolView::PixelsToRows(int nPixels)
{
    CVScrollMgr* pRows = GetToolVScrollMgr();
    return pRows ? pRows->PixelsToUnits(nPixels) : 0;
}

int CToolView::RowsToPixels(int nRows)
{
    CVScrollMgr* pRows = GetToolVScrollMgr();
    return pRows ? pRows->UnitsToPixels(nRows) : 0;
}

void CToolView::GetClientSize(int* pWidth, int* pHeight)
{
    RECT rc{0, 0, 0, 0};
    // Without a window the zeroed rectangle stands, which gives 0 x 0. Either output pointer may
    // be null.
    if (HWND hWnd = GetToolWindow())
        ::GetClientRect(hWnd, &rc);
    if (pWidth)
        *pWidth = rc.right - rc.left;
    if (pHeight)
        *pHeight = rc.bottom - rc.top;
}

int CToolView::SnapTime(int nTime, int /*nFlag*/)
{
    return nTime;
}

int CToolView::ClampRow(int nRow)
{
    return nRow;
}

void CToolView::ShowCursorInfo(LPCTSTR /*pszText*/, int /*nViewX*/) {}

CMouseTool* CToolView::SetCapturingTool(CMouseTool* pTool)
{
    // Only the routing order changes here; the window's own mouse capture is a separate matter for
    // the tool.
    m_pCapturingTool = pTool;
    return pTool;
}

int CToolView::CallTool(CMouseTool* pTool, UINT uMsg, UINT nFlags, int x, int y)
{
    switch (uMsg)
    {
    case WM_LBUTTONDBLCLK:
        return pTool->OnLButtonDblClk(nFlags, x, y);
    case WM_LBUTTONDOWN:
        return pTool->OnLButtonDown(nFlags, x, y);
    case WM_LBUTTONUP:
        return pTool->OnLButtonUp(nFlags, x, y);
    case WM_RBUTTONDOWN:
        return pTool->OnRButtonDown(nFlags, x, y);
    case WM_RBUTTONUP:
        return pTool->OnRButtonUp(nFlags, x, y);
    case WM_MOUSEMOVE:
        return pTool->OnMouseMove(nFlags, x, y);
    default:
        return 0;
    }
}

int CToolView::RouteMouseMessage(UINT uMsg, UINT nFlags, int x, int y)
{
    if (m_pCapturingTool)
    {
        // The capturing tool is called without the IsEnabled test. When it answers 0 the message
        // goes on to the list, where the same tool, if listed and enabled, is offered it a second
        // time, so its handlers must stand being called twice.
        const int nResult = CallTool(m_pCapturingTool, uMsg, nFlags, x, y);
        if (nResult)
            return nResult;
    }
    // A tool may change the list's tools' states while it runs, never the list itself.
    for (size_t i = 0; i < m_tools.size(); ++i)
    {
        CMouseTool* pTool = m_tools[i];
        if (!pTool || !pTool->IsEnabled())
            continue;
        const int nResult = CallTool(pTool, uMsg, nFlags, x, y);
        if (nResult)
            return nResult;
    }
    return 0;
}
