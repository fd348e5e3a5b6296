#pragma once

// CMvMiniDockFrameWnd: the floating frame the main frame registers for its docking bars: a
// frame that docks its bar back on close, drags the bar by its caption once the pointer has
// left a 5 x 5 pixel box around the press, and passes the menu key to the main window while
// it is active, taking the activation and the focus back afterwards.
// Ownership: made by the dock site, deletes itself with its window. Threads: [ui].

#include "CNonClosingFrame.h"

class CMvMiniDockFrameWnd : public CNonClosingFrame
{
    DECLARE_DYNCREATE(CMvMiniDockFrameWnd)
public:
    CMvMiniDockFrameWnd();
    ~CMvMiniDockFrameWnd() override;

    BOOL IsDragPending() const { return m_bDragPending; }

protected:
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    BOOL m_bDragPending = FALSE;
    CPoint m_ptPressed;  // screen
};
