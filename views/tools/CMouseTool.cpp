// CMouseTool: the base tool's press, release, move and capture behaviour.

#include "CMouseTool.h"

#include "CToolView.h"

#include <cstdlib>

// Keeps the mouse state that derived tools build on: press point, current point, modifiers, drag
// flag and capture. A press arms the tool, a move beyond the threshold turns that into a drag, and
// release or Cancel clears both flags. Two kinds of capture are tracked apart: m_bCapturing for
// the window's mouse capture, and the view's own record of its capturing tool, which most handlers
// return.
CMouseTool::CMouseTool(CToolView* pView, HCURSOR hCursor) : m_pView(pView), m_hCursor(hCursor) {}

CMouseTool::~CMouseTool()
{
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
    m_hCursor = nullptr;
    m_pView = nullptr;
}

HCURSOR CMouseTool::LoadToolCursor(LPCWSTR pszName)
{
    return ::LoadCursor(AfxGetResourceHandle(), pszName);
}

void CMouseTool::Enable(BOOL bEnable)
{
    m_bEnabled = bEnable ? TRUE : FALSE;
}

int CMouseTool::OnSetCursor(HWND, UINT, UINT)
{
    return IsViewCapturingTool();
}

int CMouseTool::OnLButtonDblClk(UINT nFlags, int x, int y)
{
    // While this tool is capturing, a further press does not resample the modifiers.
    if (!IsViewCapturingTool())
        RecordModifiers(nFlags);
    m_nStartX = m_nCurX = x;
    m_nStartY = m_nCurY = y;
    return IsViewCapturingTool();
}

int CMouseTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    // The qualified name avoids virtual dispatch: a derived double-click handler, such as
    // CNoteTool's, would otherwise run on a plain press.
    CMouseTool::OnLButtonDblClk(nFlags, x, y);
    m_bArmed = TRUE;
    m_bDragging = FALSE;
    return IsViewCapturingTool();
}

int CMouseTool::OnLButtonUp(UINT, int, int)
{
    ClearModifiers();
    m_bArmed = FALSE;
    m_bDragging = FALSE;
    return IsViewCapturingTool();
}

int CMouseTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    // Qualified for the same reason: a virtual call would start the derived tool's left-button
    // gesture.
    return CMouseTool::OnLButtonDown(nFlags, x, y);
}

int CMouseTool::OnRButtonUp(UINT, int, int)
{
    ClearModifiers();
    return IsViewCapturingTool();
}

int CMouseTool::ResetPositions(UINT, int, int)
{
    ClearModifiers();
    return IsViewCapturingTool();
}

int CMouseTool::OnMouseMove(UINT nFlags, int x, int y)
{
    RecordModifiers(nFlags);
    if (m_bCapturing && m_pView)
    {
        if (WantsHorizontalAutoScroll())
            m_pView->EnsureTimeVisible(ClientToViewX(x), TRUE);
        if (WantsVerticalAutoScroll())
            m_pView->EnsureLaneVisible(ClientToViewY(y), FALSE);
    }
    m_nCurX = x;
    m_nCurY = y;
    if (m_bArmed && !m_bDragging &&
        (std::abs(m_nStartX - x) > kDragThreshold || std::abs(m_nStartY - y) > kDragThreshold))
    {
        // The first drag step is measured from the press point.
        m_bDragging = TRUE;
        m_nCurX = m_nStartX;
        m_nCurY = m_nStartY;
    }
    return IsViewCapturingTool();
}

int CMouseTool::Cancel()
{
    ClearModifiers();
    m_bArmed = FALSE;
    m_bDragging = FALSE;
    return 0;
}

void CMouseTool::BeginCapture()
{
    m_bCapturing = TRUE;
    if (!m_pView)
        return;
    m_pView->SetAutoScroll(TRUE);
    if (HWND hWnd = m_pView->GetToolWindow())
        ::SetCapture(hWnd);
}

void CMouseTool::EndCapture()
{
    // The flag is cleared before ReleaseCapture, which notifies the window at once, so a handler
    // asking IsCapturing is told that the capture has ended. The old value is kept for the test
    // below.
    const BOOL bHeld = m_bCapturing;
    m_bCapturing = FALSE;
    if (m_pView)
        m_pView->SetAutoScroll(FALSE);
    // Only the capture this tool took is released: another window's capture is not ours.
    if (bHeld && m_pView && m_pView->GetToolWindow() && ::GetCapture() == m_pView->GetToolWindow())
        ::ReleaseCapture();
}

int CMouseTool::ClientToViewX(int x) const
{
    return m_pView ? m_pView->PixelsToViewX(x) + m_pView->GetScrollOriginX() : x;
}

int CMouseTool::ClientToViewY(int y) const
{
    return m_pView ? m_pView->PixelsToRows(y) + m_pView->GetScrollOriginY() : y;
}

BOOL CMouseTool::IsViewCapturingTool() const
{
    return m_pView && m_pView->GetCapturingTool() == this ? TRUE : FALSE;
}

void CMouseTool::ShowCursorInfo(LPCTSTR pszText, int nViewX) const
{
    if (m_pView)
        m_pView->ShowCursorInfo(pszText, nViewX);
}

void CMouseTool::RecordModifiers(UINT nFlags)
{
    m_bShiftDown = (nFlags & MK_SHIFT) ? TRUE : FALSE;
    m_bCtrlDown = (nFlags & MK_CONTROL) ? TRUE : FALSE;
    // Mouse messages carry no flag for Alt, so it comes from the keyboard; the high bit means the
    // key is down.
    m_bAltDown = (::GetKeyState(VK_MENU) & 0x8000) ? TRUE : FALSE;
}

void CMouseTool::ClearModifiers()
{
    m_bShiftDown = m_bCtrlDown = m_bAltDown = FALSE;
}
