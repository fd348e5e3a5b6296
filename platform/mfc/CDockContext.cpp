// CDockContext: dragging, docking, floating and resizing bars, drawn on the screen's overlay.

#include "CDockContext.h"

#include "CDockBar.h"
#include "CFrameWnd.h"
#include "CMiniDockFrameWnd.h"

#include <algorithm>

namespace
{
BOOL HorzF(DWORD dw)
{
    return CDockContext::IsHorzStyle(dw);
}
BOOL VertF(DWORD dw)
{
    return CDockContext::IsVertStyle(dw);
}

// A drag rectangle as the floating frame around the bar: grown by the frame's borders.
CRect FrameAround(const CRect& rect)
{
    CRect rc = rect;
    ::AdjustWindowRectEx(&rc, WS_THICKFRAME | WS_CAPTION, FALSE, WS_EX_TOOLWINDOW);
    // Takes one border width back on each side, so the outline is slightly smaller than the full
    // window frame.
    rc.DeflateRect(::GetSystemMetrics(SM_CXBORDER), ::GetSystemMetrics(SM_CYBORDER));
    return rc;
}

// Handles the paints waiting, so the screen is up to date before drawing on it.
void DispatchPendingPaints()
{
    MSG msg;
    // A WM_PAINT stays pending until its window has validated its update region, so the loop ends
    // only when the dispatched windows have really painted.
    while (::PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        ::DispatchMessage(&msg);
}
}  // namespace

// Moves the rectangle by the least distance that brings pt to it, without resizing. With left 100,
// right 200 and pt.x 230 the offset is 30, giving 130 to 230; a point already inside moves
// nothing.
void CDockContext::AdjustRectangle(CRect& rect, CPoint pt)
{
    int nXOffset = pt.x < rect.left ? pt.x - rect.left : (pt.x > rect.right ? pt.x - rect.right : 0);
    int nYOffset = pt.y < rect.top ? pt.y - rect.top : (pt.y > rect.bottom ? pt.y - rect.bottom : 0);
    rect.OffsetRect(nXOffset, nYOffset);
}

CDockContext::CDockContext(CControlBar* pBar) : m_pBar(pBar), m_pDockSite(pBar != nullptr ? pBar->m_pDockSite : nullptr)
{
}

CDockContext::~CDockContext()
{
    // The CDC object is kept from one loop to the next, while CancelLoop gives back just its
    // handle; the object itself goes here.
    if (m_pDC != nullptr)
    {
        ::ReleaseDC(::GetDesktopWindow(), m_pDC->Detach());
        delete m_pDC;
    }
}

// The loop.

void CDockContext::InitLoop()
{
    // Paints must be handled before the lock below, which holds back drawing in the windows.
    DispatchPendingPaints();
    // Read again for each loop, as the bar's dock site may have changed since the constructor.
    m_pDockSite = m_pBar->m_pDockSite;
    m_dwDockStyle = m_pBar->m_dwDockStyle;
    // Keeps the side the bar had at the start; the horizontal or vertical choice during the drag
    // is made from this and m_bFlip.
    m_dwStyle = m_pBar->m_dwStyle & CBRS_ALIGN_ANY;
    // A null rectangle with a zero size tells DrawFocusRect that there is no earlier outline to
    // erase.
    m_rectLast.SetRectEmpty();
    m_sizeLast = CSize(0, 0);
    m_bDitherLast = FALSE;
    m_bFlip = FALSE;
    m_bForceFrame = FALSE;
    // Only a drag draws on the screen, so only a drag locks it; m_bDragging must be set before
    // this call. The DC needs DCX_LOCKWINDOWUPDATE to draw under the lock, and gets it only when
    // the lock was obtained.
    m_bLockedDesktop = m_bDragging ? ::LockWindowUpdate(::GetDesktopWindow()) : FALSE;
    HDC hdc = ::GetDCEx(::GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | (m_bLockedDesktop ? DCX_LOCKWINDOWUPDATE : 0));
    if (m_pDC == nullptr)
        m_pDC = new CDC();
    m_pDC->Attach(hdc);
}

// Undoes InitLoop and the capture. Each step tests its own state, so a second call does nothing
// more. The outline is erased first, while the DC is still attached and the screen still locked.
void CDockContext::CancelLoop()
{
    if (m_pDC != nullptr && m_pDC->GetSafeHdc() != nullptr && m_bDragging)
        DrawFocusRect(TRUE);
    // Capture that has passed to another window is left with it.
    if (m_pBar != nullptr && ::GetCapture() == m_pBar->m_hWnd)
        ::ReleaseCapture();
    if (m_bLockedDesktop)
        ::LockWindowUpdate(nullptr);
    m_bLockedDesktop = FALSE;
    if (m_pDC != nullptr && m_pDC->GetSafeHdc() != nullptr)
        ::ReleaseDC(::GetDesktopWindow(), m_pDC->Detach());
}

// Runs its own message loop until the button is released (TRUE) or the action is cancelled
// (FALSE). EndDrag or EndResize has already run when TRUE is returned, so the callers need not
// look at the result.
BOOL CDockContext::Track()
{
    // InitLoop has already run, so even a refused start must go through CancelLoop to release the
    // lock and the DC.
    if (::GetCapture() != nullptr || m_pBar == nullptr || m_pDockSite == nullptr)
    {
        CancelLoop();
        return FALSE;
    }
    // The handles are copied because a dispatched message may destroy either window; the checks in
    // the loop use the copies.
    HWND hBar = m_pBar->m_hWnd, hSite = m_pDockSite->m_hWnd;
    m_pBar->SetCapture();
    while (::GetCapture() == hBar)
    {
        if (!::IsWindow(hBar) || !::IsWindow(hSite))
            break;
        MSG msg;
        // After the wait the loop starts over, so lost capture or a destroyed window is noticed
        // before the next message is read.
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::WaitMessage();
            continue;
        }
        switch (msg.message)
        {
        case WM_QUIT:
            // For the loop outside.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            CancelLoop();
            return FALSE;
        case WM_LBUTTONUP:
            if (m_bDragging)
                EndDrag();
            else
                EndResize();
            return TRUE;
        case WM_MOUSEMOVE:
        {
            // Mouse positions are relative to the window that got the message, and the signed
            // macros keep points to the left of or above it negative.
            CPoint pt(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            ::ClientToScreen(msg.hwnd, &pt);
            if (m_bDragging)
                Move(pt);
            else
                Stretch(pt);
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            // Keys are consumed here and not dispatched. Control and Shift count only in a drag,
            // while Escape ends a resize too.
            if (m_bDragging)
                OnKey(static_cast<int>(msg.wParam), msg.message == WM_KEYDOWN);
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            {
                CancelLoop();
                return FALSE;
            }
            break;
        case WM_RBUTTONDOWN:
            CancelLoop();
            return FALSE;
        // Everything else goes on to its window, so timers and paints keep running during the
        // loop.
        default:
            ::DispatchMessage(&msg);
            break;
        }
    }
    // Reached when the capture was lost or one of the windows is gone; this counts as a cancel.
    CancelLoop();
    return FALSE;
}

void CDockContext::OnKey(int nChar, BOOL bDown)
{
    if (nChar == VK_CONTROL)
        UpdateState(&m_bForceFrame, bDown);
    if (nChar == VK_SHIFT)
        UpdateState(&m_bFlip, bDown);
}

void CDockContext::UpdateState(BOOL* pFlag, BOOL bNewValue)
{
    // A held key repeats WM_KEYDOWN with the same value; returning here avoids redrawing the
    // outline each time.
    if (*pFlag == bNewValue)
        return;
    *pFlag = bNewValue;
    // The flag must be stored first, because CanDock reads m_bFlip. While Control is down the
    // style stays 0, which means floating.
    m_dwOverDockStyle = m_bForceFrame ? 0 : CanDock();
    DrawFocusRect();
}

// Dragging.

void CDockContext::StartDrag(CPoint pt)
{
    if (m_pBar == nullptr || m_pBar->m_pDockSite == nullptr)
        return;
    m_bDragging = TRUE;
    InitLoop();
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    m_ptLast = pt;
    BOOL bHorz = HorzF(m_dwStyle);
    // Prepares four outlines: docked horizontally or vertically, and floating in either
    // orientation. The drag then only shifts them and picks one.
    if (m_pBar->m_dwStyle & CBRS_SIZE_DYNAMIC)
    {
        CSize sizeHorz = m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_HORZDOCK);
        CSize sizeVert = m_pBar->CalcDynamicLayout(0, LM_VERTDOCK);
        // A bar that already floats keeps its present size; a docked one gets the width it last
        // floated with.
        CSize sizeFloat = m_pBar->IsFloating() ? rect.Size() : m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH);
        m_rectDragHorz = CRect(rect.TopLeft(), sizeHorz);
        m_rectDragVert = CRect(rect.TopLeft(), sizeVert);
        m_rectFrameDragHorz = CRect(rect.TopLeft(), sizeFloat);
        // A dynamic bar floats in one shape, so flipping does not change its floating outline.
        m_rectFrameDragVert = m_rectFrameDragHorz;
    }
    else if (m_pBar->m_dwStyle & CBRS_SIZE_FIXED)
    {
        CSize sizeHorz = m_pBar->CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
        CSize sizeVert = m_pBar->CalcDynamicLayout(-1, LM_VERTDOCK);
        m_rectDragHorz = m_rectFrameDragHorz = CRect(rect.TopLeft(), sizeHorz);
        m_rectDragVert = m_rectFrameDragVert = CRect(rect.TopLeft(), sizeVert);
    }
    else
    {
        // The current rectangle; the other orientation turned about the pointer.
        CRect rectOther(pt.x - rect.Height() / 2, pt.y - rect.Width() / 2, pt.x + rect.Height() / 2, pt.y + rect.Width() / 2);
        // A bar of 200x30 held at (500, 300) gets the other shape 30x200, from (485, 200) to (515,
        // 400), centred on the pointer.
        m_rectDragHorz = m_rectFrameDragHorz = bHorz ? rect : rectOther;
        m_rectDragVert = m_rectFrameDragVert = bHorz ? rectOther : rect;
    }
    // The frame is added before the adjustment below, so the pointer is brought within the outer
    // frame rather than just the bar's own area.
    m_rectFrameDragHorz = FrameAround(m_rectFrameDragHorz);
    m_rectFrameDragVert = FrameAround(m_rectFrameDragVert);
    // The new shapes start at the bar's top left corner and may be smaller than the bar, so the
    // pointer can lie outside them until they are shifted.
    AdjustRectangle(m_rectDragHorz, pt);
    AdjustRectangle(m_rectDragVert, pt);
    AdjustRectangle(m_rectFrameDragHorz, pt);
    AdjustRectangle(m_rectFrameDragVert, pt);
    // DrawFocusRect chooses the outline by this value, so it must be known before the first
    // drawing.
    m_dwOverDockStyle = CanDock();
    DrawFocusRect();
    Track();
}

void CDockContext::Move(CPoint pt)
{
    CPoint ptOffset = pt - m_ptLast;
    // All four outlines move together, so Shift or a change between docked and floating can switch
    // to another one without recomputing it.
    m_rectDragHorz.OffsetRect(ptOffset);
    m_rectFrameDragHorz.OffsetRect(ptOffset);
    m_rectDragVert.OffsetRect(ptOffset);
    m_rectFrameDragVert.OffsetRect(ptOffset);
    m_ptLast = pt;
    m_dwOverDockStyle = m_bForceFrame ? 0 : CanDock();
    DrawFocusRect();
}

// Returns the dock style under the pointer's outline, or 0 to float. A horizontal bar tries the
// horizontal sides if it may dock there; otherwise the vertical sides are tried. A vertical bar
// that may dock only horizontally gets 0 unless Shift flips it.
DWORD CDockContext::CanDock()
{
    BOOL bStyleHorz = HorzF(m_dwStyle);
    if (m_bFlip)
        bStyleHorz = !bStyleHorz;
    if (bStyleHorz && HorzF(m_dwDockStyle))
        return m_pDockSite->CanDock(m_rectDragHorz, m_dwDockStyle & ~CBRS_ORIENT_VERT);
    if (VertF(m_dwDockStyle))
        return m_pDockSite->CanDock(m_rectDragVert, m_dwDockStyle & ~CBRS_ORIENT_HORZ);
    return 0;
}

CDockBar* CDockContext::GetDockBar(DWORD dwOverDockStyle)
{
    CDockBar* pDockBar = nullptr;
    DWORD dw = 0;
    if (HorzF(dwOverDockStyle))
        dw = m_pDockSite->CanDock(m_rectDragHorz, dwOverDockStyle & ~CBRS_ORIENT_VERT, &pDockBar);
    // Tried only when the horizontal test found nothing, so a dock bar found there is not
    // replaced.
    if (dw == 0 && VertF(dwOverDockStyle))
        m_pDockSite->CanDock(m_rectDragVert, dwOverDockStyle & ~CBRS_ORIENT_HORZ, &pDockBar);
    return pDockBar;
}

void CDockContext::DrawFocusRect(BOOL bRemoveRect)
{
    if (m_pDC == nullptr || m_pDC->GetSafeHdc() == nullptr)
        return;
    CSize size(::GetSystemMetrics(SM_CXBORDER) * 2, ::GetSystemMetrics(SM_CYBORDER) * 2);
    CRect rect;
    CBrush* pWhite = CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    CBrush* pDither = CDC::GetHalftoneBrush();
    BOOL bDither;
    if (m_dwOverDockStyle != 0)
    {
        bDither = FALSE;
        rect = GetDockedDragRect(m_dwOverDockStyle);
    }
    else
    {
        bDither = TRUE;
        // A floating outline is drawn as thick as a window frame and dithered, a docked one thin
        // and white, so the user sees which result to expect.
        size = CSize(::GetSystemMetrics(SM_CXFRAME) - 1, ::GetSystemMetrics(SM_CYFRAME) - 1);
        BOOL bHorz = HorzF(m_dwStyle) ? !m_bFlip : m_bFlip;
        rect = bHorz ? m_rectFrameDragHorz : m_rectFrameDragVert;
    }
    // A zero size draws no new outline, so the call below only erases the last one.
    if (bRemoveRect)
        size = CSize(0, 0);
    // The old outline is erased by drawing it again, which works only with the same rectangle,
    // thickness and brush as before; the three m_..Last members keep them.
    m_pDC->DrawDragRect(&rect, size, m_rectLast.IsRectNull() && m_sizeLast == CSize(0, 0) ? nullptr : &m_rectLast, m_sizeLast,
                        bDither ? pDither : pWhite, m_bDitherLast ? pDither : pWhite);
    m_rectLast = rect;
    m_sizeLast = size;
    m_bDitherLast = bDither;
}

CRect CDockContext::GetDockedDragRect(DWORD dwOverDockStyle) const
{
    return VertF(dwOverDockStyle) ? m_rectDragVert : m_rectDragHorz;
}

void CDockContext::FloatAtDragFrame(DWORD dwExtraStyle)
{
    // Dynamic bars always float horizontally. For others Shift reverses the docked orientation: a
    // vertical bar dropped with Shift down floats horizontally.
    BOOL bHorz = (m_pBar->m_dwStyle & CBRS_SIZE_DYNAMIC) || (HorzF(m_dwStyle) && !m_bFlip) || (VertF(m_dwStyle) && m_bFlip);
    // Kept together with the position, so ToggleDocking can later float the bar the same way.
    m_dwMRUFloatStyle = (bHorz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT) | (m_dwDockStyle & CBRS_FLOAT_MULTI) |
                        (m_pBar->m_dwStyle & CBRS_SIZE_DYNAMIC) | dwExtraStyle;
    m_ptMRUFloatPos = (bHorz ? m_rectFrameDragHorz : m_rectFrameDragVert).TopLeft();
    // A flag is needed because (0, 0) is itself a valid floating position.
    m_bHaveMRUFloat = TRUE;
    m_pDockSite->FloatControlBar(m_pBar, m_ptMRUFloatPos, m_dwMRUFloatStyle);
}

void CDockContext::EndDrag()
{
    // The outline and the screen lock must be gone before the bar's windows move. CancelLoop
    // leaves m_dwOverDockStyle and the drag rectangles as they were for the steps below.
    CancelLoop();
    if (m_dwOverDockStyle != 0)
    {
        CDockBar* pDockBar = GetDockBar(m_dwOverDockStyle);
        if (pDockBar == nullptr)
            return;
        CRect rect = VertF(m_dwOverDockStyle) ? m_rectDragVert : m_rectDragHorz;
        m_uMRUDockID = static_cast<UINT>(pDockBar->GetDlgCtrlID());
        // Saved in the dock bar's client coordinates, so the place stays right when the frame
        // moves; rect itself stays in screen coordinates for docking.
        m_rectMRUDockPos = rect;
        pDockBar->ScreenToClient(&m_rectMRUDockPos);
        m_pDockSite->DockControlBar(m_pBar, pDockBar, &rect);
        // Docking enters the bar in a row; the layout then gives it its final place and makes room
        // in the frame.
        m_pDockSite->RecalcLayout();
        return;
    }
    FloatAtDragFrame(0);
}

// Resizing a floating bar.

void CDockContext::StartResize(int nHitTest, CPoint pt)
{
    if (m_pBar == nullptr || !m_pBar->IsFloating())
        return;
    // Cleared before InitLoop, so the screen is not locked and the frame can redraw while it is
    // resized.
    m_bDragging = FALSE;
    m_nHitTest = nHitTest;
    m_ptLast = pt;
    InitLoop();
    m_pBar->GetWindowRect(&m_rectActualSize);
    CWnd* pFrame = m_pBar->GetParentFrame();
    if (pFrame != nullptr)
        pFrame->GetWindowRect(&m_rectActualFrameSize);
    else
        m_rectActualFrameSize = m_rectActualSize;
    // The requested rectangle follows the pointer exactly, while the actual one holds the size the
    // bar accepted. Keeping both stops rounding from building up over many moves.
    m_rectRequestedSize = m_rectActualSize;
    // The frame's thickness on each side: a bar at left 110 in a frame at left 103 gives 7. It
    // turns a bar position back into a frame position later.
    m_rectFrameBorders = CRect(m_rectActualSize.left - m_rectActualFrameSize.left, m_rectActualSize.top - m_rectActualFrameSize.top,
                               m_rectActualFrameSize.right - m_rectActualSize.right, m_rectActualFrameSize.bottom - m_rectActualSize.bottom);
    Track();
}

void CDockContext::Stretch(CPoint pt)
{
    CPoint ptOffset = pt - m_ptLast;
    BOOL bLeft = FALSE, bTop = FALSE;
    switch (m_nHitTest)
    {
    case HTLEFT: m_rectRequestedSize.left += ptOffset.x; bLeft = TRUE; break;
    case HTRIGHT: m_rectRequestedSize.right += ptOffset.x; break;
    case HTTOP: m_rectRequestedSize.top += ptOffset.y; bTop = TRUE; break;
    case HTBOTTOM: m_rectRequestedSize.bottom += ptOffset.y; break;
    case HTTOPLEFT: m_rectRequestedSize.left += ptOffset.x; m_rectRequestedSize.top += ptOffset.y; bLeft = bTop = TRUE; break;
    case HTTOPRIGHT: m_rectRequestedSize.right += ptOffset.x; m_rectRequestedSize.top += ptOffset.y; bTop = TRUE; break;
    case HTBOTTOMLEFT: m_rectRequestedSize.left += ptOffset.x; m_rectRequestedSize.bottom += ptOffset.y; bLeft = TRUE; break;
    // Any other hit code is treated as the bottom right corner.
    default: m_rectRequestedSize.right += ptOffset.x; m_rectRequestedSize.bottom += ptOffset.y; break;
    }
    m_ptLast = pt;
    BOOL bWidth = m_nHitTest == HTLEFT || m_nHitTest == HTRIGHT;
    // Side edges ask for a layout by width. The top, bottom and corners ask by height, which
    // LM_LENGTHY tells the bar, so a corner's horizontal movement does not set the size.
    DWORD dwMode = bWidth ? LM_HORZ : (LM_HORZ | LM_LENGTHY);
    int nLength = bWidth ? m_rectRequestedSize.Width() : m_rectRequestedSize.Height();
    CSize size = m_pBar->CalcDynamicLayout(nLength, dwMode);
    // The corner opposite the moving edges stays where it is.
    CRect rectActual(m_rectActualSize.TopLeft(), size);
    // If the bar spans 100 to 300 and its left edge is dragged to a new width of 160, the
    // rectangle 100 to 260 shifts by 40 to 140 to 300.
    if (bLeft)
        rectActual.OffsetRect(m_rectActualSize.right - rectActual.right, 0);
    if (bTop)
        rectActual.OffsetRect(0, m_rectActualSize.bottom - rectActual.bottom);
    // A mouse message without movement changes nothing, so the frame is not floated again for it.
    if (ptOffset == CPoint(0, 0))
        return;
    // Compared before m_rectActualSize is overwritten below.
    BOOL bGrew = rectActual.Width() > m_rectActualSize.Width() || rectActual.Height() > m_rectActualSize.Height();
    m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_COMMIT);
    m_rectActualSize = rectActual;
    // FloatControlBar takes the frame's corner, so the borders are subtracted from the bar's.
    CPoint ptFrame(rectActual.left - m_rectFrameBorders.left, rectActual.top - m_rectFrameBorders.top);
    m_pDockSite->FloatControlBar(m_pBar, ptFrame, (m_dwDockStyle & CBRS_SIZE_DYNAMIC) | CBRS_SIZE_DYNAMIC | CBRS_FLOAT_MULTI | m_dwStyle);
    if (CWnd* pFrame = m_pBar->GetParentFrame())
        pFrame->UpdateWindow();
    // A larger frame has new areas to paint; they are painted now, since WM_PAINT would otherwise
    // wait behind further mouse messages.
    if (bGrew)
        DispatchPendingPaints();
}

void CDockContext::EndResize()
{
    // No outline is erased here, as m_bDragging is FALSE during a resize; this releases the
    // capture and the DC.
    CancelLoop();
    m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_COMMIT);
    CPoint ptFrame(m_rectActualSize.left - m_rectFrameBorders.left, m_rectActualSize.top - m_rectFrameBorders.top);
    m_pDockSite->FloatControlBar(m_pBar, ptFrame, (m_dwDockStyle & CBRS_SIZE_DYNAMIC) | CBRS_SIZE_DYNAMIC | CBRS_FLOAT_MULTI | m_dwStyle);
}

// Toggling.

void CDockContext::ToggleDocking()
{
    if (m_pBar == nullptr)
        return;
    m_pDockSite = m_pBar->m_pDockSite;
    if (m_pDockSite == nullptr)
        return;
    if (m_pBar->IsFloating())
    {
        // Back to where it was last docked.
        CDockBar* pDockBar = m_uMRUDockID != 0 ? dynamic_cast<CDockBar*>(m_pDockSite->GetControlBar(m_uMRUDockID)) : nullptr;
        // Without a saved id, or when that id no longer names a dock bar, the frame chooses the
        // place itself.
        if (pDockBar != nullptr)
        {
            // A copy is converted, so the saved place stays in client coordinates for the next
            // toggle.
            CRect rect = m_rectMRUDockPos;
            pDockBar->ClientToScreen(&rect);
            m_pDockSite->DockControlBar(m_pBar, pDockBar, &rect);
        }
        else
            m_pDockSite->DockControlBar(m_pBar);
        m_pDockSite->RecalcLayout();
        return;
    }
    // Floating where it floated last (its own place the first time).
    if (CDockBar* pDockBar = m_pBar->m_pDockBar)
    {
        // The docked place must be recorded before floating, because FloatControlBar takes the bar
        // out of this dock bar.
        m_uMRUDockID = static_cast<UINT>(pDockBar->GetDlgCtrlID());
        m_pBar->GetWindowRect(&m_rectMRUDockPos);
        pDockBar->ScreenToClient(&m_rectMRUDockPos);
    }
    CPoint pt = m_ptMRUFloatPos;
    if (!m_bHaveMRUFloat)
    {
        CRect rc;
        m_pBar->GetWindowRect(&rc);
        pt = rc.TopLeft();
    }
    // A style of 0 means that no drag has floated the bar yet; it then floats horizontally with
    // its own multi-bar setting.
    DWORD dwStyle = m_dwMRUFloatStyle != 0 ? m_dwMRUFloatStyle : (CBRS_ALIGN_TOP | (m_pBar->m_dwDockStyle & CBRS_FLOAT_MULTI));
    m_pDockSite->FloatControlBar(m_pBar, pt, dwStyle);
}
