#pragma once

// CSpinCtrl: the small owner-drawn spin button beside a property edit field: a plus band at
// the top, a drag zone in the middle and a minus band at the bottom. Pressing a band steps the
// edit's value at once, after 500 ms and then every 50 ms while the button is held (the right
// button steps large); dragging the middle zone up or down steps once per movement and puts the
// cursor back where the press began, so the cursor stays still while the value moves. While a
// button is held the spin runs a loop of its own that waits for messages or the next step
// (never polls) and passes on every message it takes except mouse messages; the loop ends when
// the button is released, the spin loses the capture, the edit is disabled, WM_QUIT comes (left
// queued for the outer loop) or the spin, its edit or its parent is destroyed. At the end the
// spin posts "spinctrl_dropped" (the edit's id) to its parent.
// Ownership: a member of its CPropEditCtrl; the edit is borrowed. The window exists only after
// CPropEditCtrl::AttachSpin. Threads: [ui].

#include "AfxWin.h"

class CPropEditCtrl;

class CSpinCtrl : public CWnd
{
public:
    explicit CSpinCtrl(CPropEditCtrl* pEdit) : m_pEdit(pEdit) {}

    // [ui] A child of pParent of the class "CC:SpinCtrl" with WS_CHILD, WS_VISIBLE and
    // WS_BORDER.
    BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);

    // The band under a client point: 1 the plus band, 2 the drag zone, 3 the minus band, 0
    // none. The bands are the top and the bottom 2/5 of the height.
    int HitTest(POINT point) const;
    // The client rectangle of a band (1 to 3).
    RECT BandRect(int nBand) const;

    // Repeat times of a held band.
    static constexpr DWORD kFirstRepeatMs = 500;
    static constexpr DWORD kRepeatMs = 50;

protected:
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnEnable(BOOL bEnable);
    DECLARE_MESSAGE_MAP()

private:
    // The press of either button and the loop that runs while it is held.
    void Track(CPoint point);

    CPropEditCtrl* m_pEdit;
};
