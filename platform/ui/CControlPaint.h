#pragma once

// CControlPaint: the DC a common control paints into for WM_PAINT or WM_PRINTCLIENT. An owner
// that paints the control off screen hands it a DC in wParam: the control draws into that DC, at
// the DC's own origin and clip, and leaves the window's pending paint alone. Without one it paints
// the window between BeginPaint and EndPaint.
// Ownership: a scope object on the control's stack; the given DC stays its owner's.
// Threads: [ui] never blocks (the window layer's lock only inside the calls it makes).

#include "WinUser.h"
#include "PaintApi.h"

class CControlPaint
{
public:
    CControlPaint(HWND hwnd, WPARAM wParam);
    ~CControlPaint();
    CControlPaint(const CControlPaint&) = delete;
    CControlPaint& operator=(const CControlPaint&) = delete;

    HDC Dc() const { return m_hdc; }
    // The part to draw in the DC's logical units: the window's update area, or the given DC's
    // clip box (the client area when it has none).
    const RECT& PaintRect() const { return m_ps.rcPaint; }

private:
    HWND m_hwnd;
    bool m_bGiven;
    PAINTSTRUCT m_ps{};
    HDC m_hdc = nullptr;
};
