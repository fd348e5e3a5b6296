// CVelocityTool: the handle drag of the selected notes' velocities.

#include "CVelocityTool.h"

// Drags the velocities of the selected notes by a handle at the top of a note. Hovering over the
// handle makes this the view's capturing tool, so that the press reaches it before the others. The
// press selects the note and opens the edit, moves preview the change through the view, and the
// release takes the preview back and commits the total once. m_nStartVelocity and m_nLastVelocity
// carry the drag, and their difference is the preview now applied.
CVelocityTool::CVelocityTool(CToolView* pView) : CMouseTool(pView, LoadToolCursor(u"VELADJUST"))
{
    m_hit.row = -1;
}

CVelocityTool::~CVelocityTool() = default;

int CVelocityTool::VelocityAtY(int y)
{
    int nWidth = 0;
    int nHeight = 0;
    if (m_pView)
        m_pView->GetClientSize(&nWidth, &nHeight);
    if (nHeight <= 0)
        return 0;
    // At a height of 254, y 127 gives 127 - 63 = 64. The result is not clamped, so a captured
    // pointer above the view gives more than 127.
    return 127 - static_cast<int>(static_cast<long long>(y) * 127 / nHeight);
}

BOOL CVelocityTool::IsOnVelocityHandle(int y)
{
    if (!m_hit.hit || !m_pView)
        return FALSE;
    const int nTop = m_pView->RowsToPixels(m_hit.row) - m_pView->GetScrollOriginYPixels();
    // The handle is the top quarter of the row: 16 pixels give q = 4, and both ends of the band
    // count.
    const int q = static_cast<int>(m_pView->RowsToPixels(1) * 0.25);
    return nTop <= y && y <= nTop + q;
}

int CVelocityTool::OnMouseMove(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    if (m_nState == 0)
    {
        m_pView->HitTest(x, y, &m_hit, 0);
        if (!IsOnVelocityHandle(y))
        {
            // Off the handle the tool gives up its priority and answers 0, so that the listed
            // tools get this move.
            if (IsViewCapturingTool())
                m_pView->SetCapturingTool(nullptr);
            return 0;
        }
        if (m_hCursor)
            ::SetCursor(m_hCursor);
        m_pView->SetCapturingTool(this);
    }
    else if (m_bDragging || m_bArmed)
    {
        CMouseTool::OnMouseMove(nFlags, x, y);
        // Tested after the base call, so a drag state changed there already counts for this move.
        if (m_bDragging)
        {
            const int v = VelocityAtY(y);
            // Adds what the view really applied, not what was asked. If it grants 27 of 40 from
            // 60, the last value is 87 and the next move asks for the rest.
            if (v != m_nLastVelocity)
                m_nLastVelocity += m_pView->AdjustSelectedVelocities(v - m_nLastVelocity, FALSE);
        }
        return 1;
    }
    CMouseTool::OnMouseMove(nFlags, x, y);
    return 1;
}

int CVelocityTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    CMouseTool::OnLButtonDown(nFlags, x, y);
    if (!m_pView)
        return 0;
    if (m_nState == 1)
        return 1;
    int nSelected = 0;
    const BOOL bThere = m_pView->GetSelectionAt(x, y, &nSelected, 0) == 0;
    m_pView->HitTest(x, y, &m_hit, 0);
    if (!bThere || !IsOnVelocityHandle(y))
    {
        m_hit = ToolHitInfo{};
        m_hit.row = -1;
        m_bArmed = FALSE;
        return 0;
    }
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    m_pView->SetCapturingTool(this);
    // Pressing a note that is already selected, or holding Shift or Control, keeps the other
    // selected notes in the drag.
    const BOOL bExclusive = !nSelected && !(nFlags & (MK_SHIFT | MK_CONTROL));
    if (m_pView->SelectAt(x, y, 0, bExclusive) != S_OK || !m_pView->BeginToolEdit())
    {
        m_pView->SetCapturingTool(nullptr);
        m_bArmed = FALSE;
        return 0;
    }
    m_nState = 1;
    m_nStartVelocity = m_nLastVelocity = VelocityAtY(y);
    BeginCapture();
    return 1;
}

int CVelocityTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    if (m_nState == 0 || !m_pView)
        return 0;
    if (m_bDragging)
    {
        // Starting at 64 with the preview at 80 and a release at 90, this takes back 16 and then
        // commits 26 in one step. A release at the start value commits nothing.
        m_pView->AdjustSelectedVelocities(m_nStartVelocity - m_nLastVelocity, FALSE);
        const int v = VelocityAtY(y);
        if (v != m_nStartVelocity)
            m_pView->AdjustSelectedVelocities(v - m_nStartVelocity, TRUE);
    }
    m_pView->EndToolEdit();
    EndCapture();
    m_hit = ToolHitInfo{};
    m_hit.row = -1;
    m_nState = 0;
    CMouseTool::OnLButtonUp(nFlags, x, y);
    if (IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    return 1;
}

int CVelocityTool::Cancel()
{
    if (m_pView && IsViewCapturingTool())
    {
        if (m_nState == 1)
        {
            // Only the preview has to be undone, as nothing is committed before the release.
            if (m_bDragging && m_nLastVelocity != m_nStartVelocity)
                m_pView->AdjustSelectedVelocities(m_nStartVelocity - m_nLastVelocity, FALSE);
            m_pView->EndToolEdit();
            EndCapture();
        }
        m_pView->SetCapturingTool(nullptr);
    }
    m_nState = 0;
    return CMouseTool::Cancel();
}

void CVelocityTool::OnViewUpdate()
{
    // Replays a move at the resting pointer, because an update may have put another note under it.
    // This is skipped during a capture, where it would act as a drag step.
    if (IsCapturing() || !m_pView)
        return;
    POINT pt;
    if (!::GetCursorPos(&pt))
        return;
    if (HWND hWnd = m_pView->GetToolWindow())
        ::ScreenToClient(hWnd, &pt);
    OnMouseMove(0, pt.x, pt.y);
}
