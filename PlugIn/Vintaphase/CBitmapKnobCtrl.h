#pragma once

// CBitmapKnobCtrl: a knob drawn from a horizontal strip of 64 frames. Dragging the pointer up
// turns it up one step (of 0..100) per pixel, down turns it down; a double click sets its
// default. It works on pointer deltas (the pointer is never moved, so it works where a program
// may not move it) and hides the pointer while dragging. Its parent learns of changes through
// WM_VSCROLL: SB_THUMBTRACK while the value changes, SB_ENDSCROLL at the end of a gesture, the
// value in the high word of wParam and the knob in lParam.
// Ownership: a child window owned by its page; the strip bitmap is borrowed.
// Threads: [ui].

#include "CWnd.h"

class CBitmapKnobCtrl : public CWnd
{
public:
    CBitmapKnobCtrl() = default;
    ~CBitmapKnobCtrl() override;

    // [ui] The strip, one frame's size, the double-click value (0..1), whether a pointer shows
    // while dragging and the name of a drag cursor resource (or null).
    void Init(HBITMAP hStrip, int frameWidth, int frameHeight, float doubleClickValue, BOOL showCursorWhileDragging,
              LPCTSTR cursorName);
    // [ui] Creates the knob window at a place of its parent.
    BOOL CreateKnob(CWnd* pParent, int x, int y, UINT id);
    // [ui] value = x x 100 + 0.5 truncated, clamped to 0..100; repainted at once.
    void SetValue(float x);
    int GetValue() const { return m_value; }
    void SetDoubleClickValue(float x) { m_doubleClickValue = x; }
    float GetDoubleClickValue() const { return m_doubleClickValue; }
    BOOL IsDragging() const { return m_bDragging; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Notify(UINT code);

    HBITMAP m_hStrip = nullptr;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_value = 0;
    float m_doubleClickValue = 0.0f;
    BOOL m_bDragging = FALSE;
    CPoint m_press{-1, -1}; // screen coordinates of the last pointer position of the drag
    HCURSOR m_hDragCursor = nullptr;
    BOOL m_bCursorLoaded = FALSE;
    BOOL m_bShowCursor = FALSE;
    BOOL m_bCursorHidden = FALSE;
};
