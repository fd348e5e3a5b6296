/*
 * Shows a value of 0 to 100 as one frame of a bitmap strip and lets the mouse change it. Init
 * comes before CreateKnob, which sizes the window from the frame. Press, move and release share
 * the drag flag and the last pointer position; a change is stored and painted by SetValue, then
 * posted to the parent by Notify.
 */
#include "CBitmapKnobCtrl.h"

#include "CDC.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CBitmapKnobCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CBitmapKnobCtrl::~CBitmapKnobCtrl()
{
    // ShowCursor keeps a count, so a knob destroyed during a drag gives back its own hide, or the
    // pointer would stay hidden.
    if (m_bCursorHidden)
        ::ShowCursor(TRUE);
}

void CBitmapKnobCtrl::Init(HBITMAP hStrip, int frameWidth, int frameHeight, float doubleClickValue, BOOL showCursorWhileDragging,
                           LPCTSTR cursorName)
{
    m_hStrip = hStrip;
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    m_doubleClickValue = doubleClickValue;
    m_bShowCursor = showCursorWhileDragging;
    if (cursorName != nullptr)
    {
        m_hDragCursor = ::LoadCursor(AfxGetResourceHandle(), cursorName);
        m_bCursorLoaded = m_hDragCursor != nullptr;
    }
}

BOOL CBitmapKnobCtrl::CreateKnob(CWnd* pParent, int x, int y, UINT id)
{
    CRect rc(x, y, x + m_frameWidth, y + m_frameHeight);
    // Without CS_DBLCLKS Windows would send no double-click message and OnLButtonDblClk would not
    // run.
    return Create(AfxRegisterWndClass(CS_DBLCLKS), u"", WS_CHILD | WS_VISIBLE, rc, pParent, id);
}

void CBitmapKnobCtrl::SetValue(float x)
{
    m_value = std::clamp(static_cast<int>(x * 100.0f + 0.5f), 0, 100);
    if (m_hWnd != nullptr)
    {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CBitmapKnobCtrl::Notify(UINT code)
{
    CWnd* pParent = GetParent();
    if (pParent != nullptr)
        pParent->PostMessage(WM_VSCROLL, MAKEWPARAM(code, m_value), reinterpret_cast<LPARAM>(m_hWnd));
}

void CBitmapKnobCtrl::OnPaint()
{
    // Constructed before the early returns because it validates the window; otherwise WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    if (m_hStrip == nullptr)
        return;
    BITMAP bm{};
    ::GetObject(m_hStrip, sizeof(bm), &bm);
    // Maps 0..100 onto the strip's frames: 50 gives 31.5, cut to frame 31, whose left edge is 31
    // frame widths in.
    const int frame = static_cast<int>(m_value * 0.63f);
    const int left = frame * m_frameWidth;
    if (left + m_frameWidth > bm.bmWidth || m_frameHeight > bm.bmHeight)
        return;
    HDC mem = ::CreateCompatibleDC(dc.GetSafeHdc());
    HGDIOBJ old = ::SelectObject(mem, m_hStrip);
    ::BitBlt(dc.GetSafeHdc(), 0, 0, m_frameWidth, m_frameHeight, mem, left, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

void CBitmapKnobCtrl::OnLButtonDown(UINT, CPoint point)
{
    SetCapture();
    m_bDragging = TRUE;
    m_press = point;
    ClientToScreen(&m_press);
    if (!m_bShowCursor)
    {
        // The pointer is hidden while the knob turns.
        if (!m_bCursorHidden)
            ::ShowCursor(FALSE);
        m_bCursorHidden = TRUE;
    }
    else
    {
        ::SetCursor(m_bCursorLoaded ? m_hDragCursor : ::LoadCursor(nullptr, IDC_ARROW));
    }
    Notify(SB_THUMBTRACK);
    Invalidate(FALSE);
}

void CBitmapKnobCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_bCursorLoaded && !m_bDragging)
    {
        CRect rc;
        GetClientRect(&rc);
        ::SetCursor(rc.PtInRect(point) ? m_hDragCursor : ::LoadCursor(nullptr, IDC_ARROW));
    }
    if (!m_bDragging)
        return;
    CPoint screen = point;
    ClientToScreen(&screen);
    if (screen.y == m_press.y)
        return;
    // One step per pixel, upward increases; the next step counts from here.
    SetValue(static_cast<float>(m_value + (m_press.y - screen.y)) * 0.01f);
    // Moves the reference even when SetValue clamped: after pulling far past 100, the first pixel
    // back down gives 99.
    m_press = screen;
    Notify(SB_THUMBTRACK);
}

void CBitmapKnobCtrl::OnLButtonUp(UINT, CPoint)
{
    ::ReleaseCapture();
    if (!m_bDragging)
        return;
    m_bDragging = FALSE;
    if (m_bCursorHidden)
    {
        ::ShowCursor(TRUE);
        m_bCursorHidden = FALSE;
    }
    Invalidate(FALSE);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    Notify(SB_ENDSCROLL);
}

void CBitmapKnobCtrl::OnLButtonDblClk(UINT, CPoint)
{
    // Windows sends this in place of the second button-down, so no drag is running and the next
    // button-up returns early; the closing SB_ENDSCROLL has to come from here.
    SetValue(m_doubleClickValue);
    Notify(SB_THUMBTRACK);
    Notify(SB_ENDSCROLL);
}
