// CToolView: the tool list, the routing rule and the defaults of the tool-view interface.

#include "CToolView.h"

#include "CMouseTool.h"

CToolView::CToolView() = default;

CToolView::~CToolView() = default;

int CToolView::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL /*bToggle*/)
{
    m_bLassoShown = bOn ? TRUE : FALSE;
    if (bOn && pRect)
        m_rcLasso = *pRect;
    else
        m_rcLasso = RECT{0, 0, 0, 0};
    return 0;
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
