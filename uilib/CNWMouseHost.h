#pragma once

// CNWMouseHost: a windowless-control host whose window gives the left button and the moves to
// its controls: the one mouse protocol of the panes that host controls (the inspector panes'
// base, the control-hosting views of the mixer and the groove matrix).
// Left press: the mouse captured, the control under the point focused (none: no control has
// the focus) and, when there is one, pressed. Release: the focused control released, then the
// capture let go when this window holds it (never the capture of another window). Double click:
// the control under the point focused and double-clicked. Move: hot tracking, then the focused
// control moved.
// The handlers are the deriving class's to map (ON_WM_LBUTTONDOWN, ...); a pane that routes a
// message otherwise declares its own handler, built from the steps below and the base's
// handler. Everything else is CNWWindowHost's.
// Ownership: nothing beyond CNWWindowHost's.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWWindowHost.h"

template <class TWnd, BOOL bErase = TRUE, class TSite = CNWControlSite>
class CNWMouseHost : public CNWWindowHost<TWnd, bErase, TSite>
{
public:
    using CNWWindowHost<TWnd, bErase, TSite>::CNWWindowHost;
    CNWMouseHost() = default;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        TWnd::SetCapture();
        PressControlAt(nFlags, point);
    }

    afx_msg void OnLButtonUp(UINT nFlags, CPoint point)
    {
        ReleaseFocusControl(nFlags, point);
        LetGoCapture();
    }

    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point)
    {
        if (this->FocusControlAt(point))
            this->GetFocusControl()->OnLButtonDblClk(nFlags, point);
    }

    afx_msg void OnMouseMove(UINT nFlags, CPoint point)
    {
        CNWControlSite::OnMouseMove(point);
        if (CNWControl* pControl = this->GetFocusControl())
            pControl->OnMouseMove(nFlags, point);
    }

    // [ui] The control under the point focused (no control focused when there is none) and,
    // when there is one, pressed; whether there was one.
    BOOL PressControlAt(UINT nFlags, CPoint point)
    {
        if (!this->FocusControlAt(point))
            return FALSE;
        this->GetFocusControl()->OnLButtonDown(nFlags, point);
        return TRUE;
    }

    // [ui] The release to the focused control, when there is one.
    void ReleaseFocusControl(UINT nFlags, CPoint point)
    {
        if (CNWControl* pControl = this->GetFocusControl())
            pControl->OnLButtonUp(nFlags, point);
    }

    // [ui] The capture let go when this window holds it: a pane's release never takes away the
    // capture that another window holds (a drag that a splitter or a menu runs).
    void LetGoCapture()
    {
        if (this->m_hWnd != nullptr && ::GetCapture() == this->m_hWnd)
            ::ReleaseCapture();
    }
};
