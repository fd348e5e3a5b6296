// CCropTool: edge zones, hover, and the press, drag, release and cancel of an edge.

#include "CCropTool.h"

#include <algorithm>

// Lets the user drag the start or end edge of an item, with an edge cursor shown while the pointer
// is near one. Hovering hit-tests the item, stores it in the hit record and takes the view's
// capturing-tool role when the pointer is in an edge zone. A press there opens an edit on the view
// and remembers the edge, moves shift the selection's edges by differences, and release or cancel
// closes the edit. The remembered edge is what marks an edit as open.
CCropTool::CCropTool(CToolView* pView) : CMouseTool(pView, LoadToolCursor(u"SLIPSTART"))
{
    m_hit.row = -1;
    m_initialHit.row = -1;
    m_hEndCursor = LoadToolCursor(u"SLIPEND");
}

CCropTool::~CCropTool()
{
    if (m_hEndCursor)
        ::DestroyCursor(m_hEndCursor);
}

int CCropTool::GetEdgeZone(int x)
{
    if (!m_hit.hit || !m_pView)
        return kNoEdge;
    const int nOrigin = m_pView->GetScrollOriginXPixels();
    const int s = m_pView->ViewXToPixels(m_hit.start) - nOrigin;
    const int e = m_pView->ViewXToPixels(m_hit.end) - nOrigin;
    // Zones are at most 6 pixels wide and shrink on short items to leave a middle part free. An
    // item 12 pixels wide gets (12 - 5) / 2 = 3; at 3 pixels or less the width is negative and
    // neither zone matches.
    const int w = std::min((e - s - 5) / 2, kMaxZone);
    if (e - w <= x && x <= e)
        return kEndEdge;
    if (s <= x && x <= s + w)
        return kStartEdge;
    return kNoEdge;
}

void CCropTool::RestoreCursor()
{
    if (m_bCursorSaved)
        ::SetCursor(m_hSavedCursor);
    m_hSavedCursor = nullptr;
    m_bCursorSaved = FALSE;
}

void CCropTool::TrackHover(UINT, int x, int y)
{
    if (!m_pView)
        return;
    ToolHitInfo hit;
    m_pView->HitTest(x, y, &hit, kTolerance);
    // Items of another kind count as no hit, so they offer no edges.
    if (hit.kind != 0)
        hit.hit = 0;
    m_hit = hit;
    const int nZone = GetEdgeZone(x);
    if (nZone != kNoEdge)
    {
        // Saved once per hover; otherwise passing from one edge zone to the other would store an
        // edge cursor as the one to restore.
        if (!m_bCursorSaved)
        {
            m_hSavedCursor = ::GetCursor();
            m_bCursorSaved = TRUE;
        }
        // The cursor follows the zone under the pointer.
        ::SetCursor(nZone == kStartEdge ? m_hCursor : m_hEndCursor);
        if (!IsViewCapturingTool())
            m_pView->SetCapturingTool(this);
    }
    else if (IsViewCapturingTool())
    {
        m_pView->SetCapturingTool(nullptr);
        RestoreCursor();
    }
}

int CCropTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    CMouseTool::OnLButtonDown(nFlags, x, y);
    if (m_nEdge != kNoEdge)
        return 1;
    ToolHitInfo hit;
    if (!m_pView->HitTest(x, y, &hit, kTolerance) || !hit.hit || hit.kind != 0)
    {
        m_hit.hit = 0;
        return 0;
    }
    m_hit = hit;
    const int nZone = GetEdgeZone(x);
    // The edit is opened when the press lies in a zone, and m_nEdge then makes sure that release
    // or Cancel closes it once.
    if (nZone != kNoEdge && m_pView->BeginToolEdit())
    {
        if (!IsViewCapturingTool())
            TrackHover(nFlags, x, y);
        m_nEdge = nZone;
        // Taken after TrackHover, which hit-tests again and replaces m_hit.
        m_initialHit = m_hit;
        BeginCapture();
        if (!IsViewCapturingTool())
            m_pView->SetCapturingTool(this);
        return m_pView->SelectAt(x, y, kTolerance, TRUE) == S_OK ? 1 : 0;
    }
    if (IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    m_nEdge = kNoEdge;
    m_hit.hit = 0;
    m_initialHit.hit = 0;
    return 0;
}

int CCropTool::OnMouseMove(UINT nFlags, int x, int y)
{
    if (!m_pView)
        return 0;
    if (m_nEdge == kNoEdge)
        TrackHover(nFlags, x, y);
    else if (m_bDragging)
    {
        const BOOL bSnap = (nFlags & MK_SHIFT) ? FALSE : TRUE;
        const int p = ClientToViewX(x);
        // The record grows by the amount the view reports, not by the pointer's distance. If the
        // start is 960, the pointer 1000 and the view reports 0, the start stays 960 and a pointer
        // at 1080 asks for 120.
        if (m_nEdge == kStartEdge && p != m_hit.start)
            m_hit.start += m_pView->MoveSelectionStarts(p - m_hit.start, bSnap);
        else if (m_nEdge == kEndEdge && p != m_hit.end)
            m_hit.end += m_pView->MoveSelectionEnds(p - m_hit.end, bSnap);
    }
    CMouseTool::OnMouseMove(nFlags, x, y);
    return IsViewCapturingTool();
}

int CCropTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    if (m_nEdge == kNoEdge || !IsViewCapturingTool())
        return 0;
    m_pView->EndToolEdit();
    EndCapture();
    m_hit.hit = 0;
    m_initialHit.hit = 0;
    m_nEdge = kNoEdge;
    m_pView->SetCapturingTool(nullptr);
    CMouseTool::OnLButtonUp(nFlags, x, y);
    RestoreCursor();
    return 1;
}

int CCropTool::Cancel()
{
    if (m_nEdge != kNoEdge && m_pView)
    {
        m_pView->EndToolEdit();
        EndCapture();
        m_nEdge = kNoEdge;
    }
    if (m_pView && IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    RestoreCursor();
    return CMouseTool::Cancel();
}

void CCropTool::OnViewUpdate()
{
    // An update can put another item under a resting pointer, so the hover is worked out again.
    // During a capture this is skipped, as it would overwrite the hit record that the drag
    // measures from.
    if (IsCapturing() || !m_pView)
        return;
    POINT pt;
    if (!::GetCursorPos(&pt))
        return;
    if (HWND hWnd = m_pView->GetToolWindow())
        ::ScreenToClient(hWnd, &pt);
    TrackHover(0, pt.x, pt.y);
}
