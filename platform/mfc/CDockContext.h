#pragma once

// CDockContext: the tracker that drags a bar (to dock it or float it), resizes a floating bar
// and toggles between docked and floating. While a drag runs it captures the mouse on the bar,
// reads the messages itself (Escape or the right button cancels, Ctrl forces a floating frame,
// Shift flips the orientation) and draws the place the bar would take on the screen (the
// desktop window's DC: the drag overlay). The loop waits for messages without spinning, ends
// when the bar or its frame goes, and leaves WM_QUIT queued for the outer loop.
// A kit may derive its own tracker: the three entry points and the loop's steps are virtual.
// Ownership: owned by its bar (made by EnableDocking). Threads: [ui]. No locks.

#include "CControlBar.h"

class CDockContext
{
public:
    explicit CDockContext(CControlBar* pBar);
    virtual ~CDockContext();
    CDockContext(const CDockContext&) = delete;
    CDockContext& operator=(const CDockContext&) = delete;

    // The three operations, in this order.
    virtual void StartDrag(CPoint pt);
    virtual void StartResize(int nHitTest, CPoint pt);
    virtual void ToggleDocking();

    // The loop's steps.
    virtual void Move(CPoint pt);
    virtual void EndDrag();
    virtual void Stretch(CPoint pt);
    virtual void EndResize();
    virtual void OnKey(int nChar, BOOL bDown);
    // The dock style the drag rectangle is over (0: floating), with the dock bar found.
    virtual DWORD CanDock();
    // The rectangle drawn while the drag is over a dock bar of dwOverDockStyle.
    virtual CRect GetDockedDragRect(DWORD dwOverDockStyle) const;
    // Floats the bar at the floating-frame rectangle of the drag, remembering the place and
    // style for ToggleDocking (dwExtraStyle added to the style).
    void FloatAtDragFrame(DWORD dwExtraStyle);

    // Styles and rectangles.
    static BOOL IsHorzStyle(DWORD dw) { return (dw & CBRS_ORIENT_HORZ) != 0; }
    static BOOL IsVertStyle(DWORD dw) { return (dw & CBRS_ORIENT_VERT) != 0; }
    // Moves the rectangle just enough to hold the point.
    static void AdjustRectangle(CRect& rect, CPoint pt);
    virtual void DrawFocusRect(BOOL bRemoveRect = FALSE);
    // A state flag changed by a key: the rectangle is drawn anew.
    void UpdateState(BOOL* pFlag, BOOL bNewValue);
    CDockBar* GetDockBar(DWORD dwOverDockStyle);

    // Sets up the loop (paint, lock, DC), runs it, cleans up. TRUE when it ended by a release.
    void InitLoop();
    void CancelLoop();
    BOOL Track();

    // Drag state.
    CPoint m_ptLast;
    CRect m_rectLast;
    CSize m_sizeLast;
    BOOL m_bDitherLast = FALSE;
    CRect m_rectDragHorz;
    CRect m_rectDragVert;
    CRect m_rectFrameDragHorz;
    CRect m_rectFrameDragVert;
    CControlBar* m_pBar;
    CFrameWnd* m_pDockSite;
    DWORD m_dwDockStyle = 0;
    DWORD m_dwOverDockStyle = 0;
    DWORD m_dwStyle = 0;
    BOOL m_bFlip = FALSE;
    BOOL m_bForceFrame = FALSE;
    CDC* m_pDC = nullptr;
    BOOL m_bDragging = FALSE;
    int m_nHitTest = 0;
    BOOL m_bLockedDesktop = FALSE;
    // The most recent docked and floating places, for ToggleDocking.
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    DWORD m_dwMRUFloatStyle = 0;
    CPoint m_ptMRUFloatPos{-1, -1};
    BOOL m_bHaveMRUFloat = FALSE;
    // A resize: the bar's rectangle, its frame's rectangle and the borders between them.
    CRect m_rectRequestedSize;
    CRect m_rectActualSize;
    CRect m_rectActualFrameSize;
    CRect m_rectFrameBorders;
};
