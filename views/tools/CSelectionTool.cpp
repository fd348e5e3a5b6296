// CSelectionTool: press, drag, copy-drag, release and cancel of the selection tool.

#include "CSelectionTool.h"

#include <algorithm>

CSelectionTool::CSelectionTool(CToolView* pView) : CMouseTool(pView, nullptr)
{
    // Row -1 stands for no item until BeginDrag stores a real hit in both records.
    m_hit.row = -1;
    m_initialHit.row = -1;
    m_hCopyCursor = LoadToolCursor(u"COPYDRAG");
}

CSelectionTool::~CSelectionTool()
{
    if (m_hCopyCursor)
        ::DestroyCursor(m_hCopyCursor);
}

void CSelectionTool::OnHover(int, int) {}

// Each half checks its own condition, so calling this when nothing is held has no effect. The
// press handlers use it when the item under the pointer is locked.
void CSelectionTool::LetGo()
{
    if (IsCapturing())
        EndCapture();
    if (IsViewCapturingTool())
    {
        m_pView->EndToolEdit();
        m_pView->SetCapturingTool(nullptr);
    }
}

// A nonzero result from GetSelectionAt ends the press with 0 before any capture. The item's
// selected state is read before anything changes, because m_nState must record how the item was
// when pressed; FinishLeftAction depends on that.
int CSelectionTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    int nSelected = 0;
    if (m_pView->GetSelectionAt(x, y, &nSelected, kTolerance) != 0)
        return 0;
    if (m_pView->IsLockedAt(x, y, kTolerance))
    {
        LetGo();
        return 1;
    }
    const BOOL bCtrl = (nFlags & MK_CONTROL) ? TRUE : FALSE;
    m_nState = kIdle;
    // An already selected item is left alone for now. Selecting it alone here would drop the rest
    // of a multiple selection before it could be dragged, so FinishLeftAction does that, or the
    // Ctrl toggle, if no drag follows.
    if (nSelected)
        m_nState = bCtrl ? kCtrlPressedSelected : kPressedSelected;
    else if (bCtrl)
    {
        int nNewState = 0;
        if (m_pView->ToggleSelectionAt(x, y, &nNewState, kTolerance) == 0)
            m_nState = kCtrlPressedUnselected;
    }
    else if (m_pView->SelectAt(x, y, kTolerance, TRUE) == S_OK)
        m_nState = kPressedUnselected;
    // Capture is taken even if selecting failed and the state is still kIdle; OnLButtonUp
    // therefore also checks IsViewCapturingTool and gives the capture back.
    BeginCapture();
    m_pView->SetCapturingTool(this);
    CMouseTool::OnLButtonDown(nFlags, x, y);
    return 1;
}

// The hit test uses the press point, not the current one, since the pointer has already travelled
// past the drag threshold and may have left the item. Duplication comes before the first
// DragSelection call.
void CSelectionTool::BeginDrag(UINT, int, int, BOOL bCopy)
{
    m_nState = kMoving;
    ToolHitInfo hit;
    if (m_pView->HitTest(m_nStartX, m_nStartY, &hit, kTolerance) && hit.hit)
    {
        m_hit = hit;
        m_initialHit = hit;
        m_nPendingTime = 0;
        m_nPendingRows = 0;
        m_pView->BeginToolEdit();
    }
    if (bCopy && m_pView->DuplicateSelection() == 0 && m_hCopyCursor)
        ::SetCursor(m_hCopyCursor);
}

int CSelectionTool::OnMouseMove(UINT nFlags, int x, int y)
{
    if (m_pView)
        OnHover(y, ClientToViewX(x));
    switch (m_nState)
    {
    case kIdle:
        CMouseTool::OnMouseMove(nFlags, x, y);
        return 0;
    case kPressedSelected:
    case kPressedUnselected:
    case kCtrlPressedSelected:
    case kCtrlPressedUnselected:
        CMouseTool::OnMouseMove(nFlags, x, y);
        if (m_bDragging)
            BeginDrag(nFlags, x, y, m_nState == kCtrlPressedSelected || m_nState == kCtrlPressedUnselected);
        return 1;
    case kMoving:
    {
        // The old position must be read before the base call, which moves m_nCurX and m_nCurY on.
        // Clamping both ends at 0 stops travel beyond the origin from counting: going from 30 to
        // -20 adds -30, not -50.
        const int nOldTime = std::max(0, ClientToViewX(m_nCurX));
        const int nOldRow = std::max(0, ClientToViewY(m_nCurY));
        CMouseTool::OnMouseMove(nFlags, x, y);
        const int nNewTime = std::max(0, ClientToViewX(m_nCurX));
        const int nNewRow = std::max(0, ClientToViewY(m_nCurY));
        m_nPendingTime += nNewTime - nOldTime;
        m_nPendingRows += nNewRow - nOldRow;
        if (m_nPendingTime || m_nPendingRows)
        {
            // DragSelection gets the whole pending delta and hands back the part it accepted; the
            // rest waits for later moves. If a view accepts steps of 120, a pending 70 yields 0
            // and stays, a further 60 makes 130, 120 is taken and 10 remains.
            int nTime = m_nPendingTime;
            int nRows = m_nPendingRows;
            if (SUCCEEDED(m_pView->DragSelection(&nTime, &nRows, FALSE, m_bShiftDown ? FALSE : TRUE)))
            {
                m_nPendingTime -= nTime;
                m_nPendingRows -= nRows;
                m_hit.start += nTime;
                m_hit.end += nTime;
                m_hit.row += nRows;
            }
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Completes what the press left open. The two unselected states need nothing here, because the
// press already changed the selection.
void CSelectionTool::FinishLeftAction(UINT, int, int)
{
    switch (m_nState)
    {
    case kPressedSelected:
        m_pView->SelectAt(m_nStartX, m_nStartY, kTolerance, TRUE);
        break;
    case kCtrlPressedSelected:
    {
        int nNewState = 0;
        m_pView->ToggleSelectionAt(m_nStartX, m_nStartY, &nNewState, kTolerance);
        break;
    }
    case kMoving:
        m_pView->SetAutoScroll(FALSE);
    {
        // The total is what the view accepted, so an unaccepted remainder is dropped. For an item
        // previewed from 480 to 720 and from row 3 to 5, the preview is moved by -240 and -2, then
        // 240 and 2 are passed with the commit flag set.
        const int nTotalTime = m_hit.start - m_initialHit.start;
        const int nTotalRows = m_hit.row - m_initialHit.row;
        if (nTotalTime || nTotalRows)
        {
            // The preview goes back, and the whole move is performed once.
            int nBackTime = -nTotalTime;
            int nBackRows = -nTotalRows;
            m_pView->DragSelection(&nBackTime, &nBackRows, FALSE, FALSE);
        }
        int nTime = nTotalTime;
        int nRows = nTotalRows;
        m_pView->DragSelection(&nTime, &nRows, TRUE, FALSE);
    }
        m_hit.hit = 0;
        m_initialHit.hit = 0;
        m_pView->EndToolEdit();
        break;
    default:
        break;
    }
    m_nState = kIdle;
}

int CSelectionTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    if (m_nState == kIdle && !IsViewCapturingTool())
        return CMouseTool::OnLButtonUp(nFlags, x, y);
    FinishLeftAction(nFlags, x, y);
    if (IsViewCapturingTool())
    {
        EndCapture();
        m_pView->EndToolEdit();
        m_pView->SetCapturingTool(nullptr);
        CMouseTool::OnLButtonUp(nFlags, x, y);
        return 1;
    }
    return CMouseTool::OnLButtonUp(nFlags, x, y);
}

int CSelectionTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    // A left gesture still in progress is finished as if released here, so its move is committed
    // before the right press touches the selection.
    if (m_nState != kIdle || IsViewCapturingTool())
        OnLButtonUp(nFlags, x, y);
    int nSelected = 0;
    if (m_pView->GetSelectionAt(x, y, &nSelected, kTolerance) != 0)
        return 0;
    if (m_pView->IsLockedAt(x, y, kTolerance))
    {
        LetGo();
        return 1;
    }
    // A selected item keeps the whole selection as it is, and the 0 returned tells the caller that
    // the press was not used up.
    if (nSelected)
        return 0;
    if (nFlags & MK_CONTROL)
    {
        int nNewState = 0;
        m_pView->ToggleSelectionAt(x, y, &nNewState, kTolerance);
    }
    else
        m_pView->SelectAt(x, y, kTolerance, TRUE);
    return 1;
}

int CSelectionTool::OnRButtonUp(UINT nFlags, int x, int y)
{
    CMouseTool::OnRButtonUp(nFlags, x, y);
    return 0;
}

// Takes back the previewed move without committing anything: an item shown at 720 that began at
// 480 is moved by -240. A selection change made by the press itself stays.
int CSelectionTool::Cancel()
{
    if (!m_pView || !IsViewCapturingTool())
        return CMouseTool::Cancel();
    if (m_nState == kMoving)
    {
        if (m_hit.hit)
        {
            int nBackTime = m_initialHit.start - m_hit.start;
            int nBackRows = m_initialHit.row - m_hit.row;
            if (nBackTime || nBackRows)
                m_pView->DragSelection(&nBackTime, &nBackRows, FALSE, FALSE);
        }
        m_hit.hit = 0;
        m_initialHit.hit = 0;
        m_pView->EndToolEdit();
    }
    m_nState = kIdle;
    EndCapture();
    m_pView->SetCapturingTool(nullptr);
    return CMouseTool::Cancel();
}
