#pragma once

// CCtrlMouseTip: a tiny topmost popup that shows a control's name and value next to the
// pointer while the control is dragged. It never takes the focus or the mouse.
// Ownership: owned by a windowless-control site (made on first use, destroyed with the site);
// its window is owned by the application's main window when there is one.
// Threads: [ui].

#include "AfxWin.h"

class CCtrlMouseTip : public CWnd
{
    DECLARE_DYNAMIC(CCtrlMouseTip)
public:
    // [ui] Registers the window class on first use and creates the hidden popup (disabled, tool
    // window, topmost, zero size); makes the shared font (the status-bar font) on first use.
    CCtrlMouseTip();
    ~CCtrlMouseTip() override;

    // [ui] SW_SHOWNA or SW_HIDE.
    void Show(BOOL bShow);
    // [ui] Places the tip's top-left corner at (x, y) on the screen, sized to the text and
    // kept on the virtual screen (one text height clear of its top and bottom), and sets the
    // text.
    void SetTip(int x, int y, LPCTSTR lpszText);

    // The shared font of all tips.
    static CFont* GetTipFont();

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
