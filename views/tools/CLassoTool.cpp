// CLassoTool: the rubber band's press, move, release and cancel.

#include "CLassoTool.h"

#include "CToolView.h"

#include <algorithm>

// Drives a rubber band from press to release and hands its rectangle to the view. The press stores
// an anchor and a mode, each move rebuilds the rectangle from the anchor and the pointer, and
// release or Cancel removes it through SwitchOff. m_nMode decides whether moves are handled, so it
// must return to kIdle when the band goes.
CLassoTool::CLassoTool(CToolView* pView) : CMouseTool(pView, nullptr) {}

int CLassoTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    int nSelected = 0;
    if (m_pView->GetSelectionAt(x, y, &nSelected, kTolerance) == 0)
        return 0;
    if (nFlags & MK_CONTROL)
        m_nMode = kToggle;
    else
    {
        m_pView->SelectAt(x, y, kTolerance, TRUE);
        m_nMode = kReplace;
    }
    m_nAnchorX = ClientToViewX(x);
    m_nAnchorY = y;
    BeginCapture();
    m_pView->SetCapturingTool(this);
    CMouseTool::OnLButtonDown(nFlags, x, y);
    return 1;
}

int CLassoTool::OnMouseMove(UINT nFlags, int x, int y)
{
    if (m_nMode == kIdle)
    {
        CMouseTool::OnMouseMove(nFlags, x, y);
        return 0;
    }
    if (!m_pView)
        return 0;
    const int nOldOrigin = m_pView->GetScrollOriginY();
    // The base move may scroll the view, so the origin is read on both sides of it. With 20-pixel
    // rows, an origin going from 10 to 12 shifts the anchor by -40 pixels, keeping it on its row.
    CMouseTool::OnMouseMove(nFlags, x, y);
    const int nNewOrigin = m_pView->GetScrollOriginY();
    m_nAnchorY += m_pView->RowsToPixels(nOldOrigin - nNewOrigin);
    // The horizontal anchor is a view position, so projecting it through the current origin
    // already accounts for scrolling.
    const int nAnchorClientX = m_pView->ViewXToPixels(m_nAnchorX - m_pView->GetScrollOriginX());
    RECT rc;
    // The pointer may be on either side of the anchor, so the edges are sorted.
    rc.left = std::min(nAnchorClientX, x);
    rc.right = std::max(nAnchorClientX, x);
    rc.top = std::min(m_nAnchorY, y);
    rc.bottom = std::max(m_nAnchorY, y);
    m_pView->SetLassoRect(TRUE, &rc, m_nMode == kToggle);
    return 1;
}

void CLassoTool::SwitchOff()
{
    m_pView->SetLassoRect(FALSE, nullptr, FALSE);
    m_nMode = kIdle;
}

int CLassoTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    if (m_nMode == kIdle || !m_pView)
        return CMouseTool::OnLButtonUp(nFlags, x, y);
    SwitchOff();
    if (IsViewCapturingTool())
    {
        EndCapture();
        m_pView->SetCapturingTool(nullptr);
        CMouseTool::OnLButtonUp(nFlags, x, y);
    }
    return 1;
}

int CLassoTool::Cancel()
{
    if (m_pView && IsViewCapturingTool())
    {
        SwitchOff();
        EndCapture();
        m_pView->SetCapturingTool(nullptr);
    }
    return CMouseTool::Cancel();
}
