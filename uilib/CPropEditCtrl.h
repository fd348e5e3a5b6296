#pragma once

// CPropEditCtrl: an edit control whose typing, stepping and normalising go through one
// property: it swallows characters the property does not accept, steps the value with "+",
// "-", "[", "]", the numeric-pad keys and WM_VSCROLL (from its spin), and, with
// commit-on-leave, rewrites its text in the property's own format when it loses the focus
// (an unreadable text is left as typed). Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z copy, cut, paste and
// undo. The bound property itself is not changed here: whoever owns the field takes the text.
// Ownership: the property is borrowed and outlives the control; the spin is a member whose
// window exists only after AttachSpin and is destroyed with the edit.
// Threads: [ui].

#include "AfxWin.h"
#include "CSpinCtrl.h"

class CProperty;

class CPropEditCtrl : public CEdit
{
public:
    CPropEditCtrl(CProperty* pProperty, BOOL bCommitOnLeave);
    ~CPropEditCtrl() override;

    // [ui] Places the spin at the right of the edit (with bShrink, the edit gives up the room),
    // at least 3/2 of a line high, inside the parent's client area, with id 0xFFFF.
    BOOL AttachSpin(BOOL bShrink);
    // [ui] When the property can step: a clone reads the text (an unreadable text steps from
    // the property's value), steps for the key and formats; the edit shows that text, all of
    // it selected, the caret scrolled into view.
    void StepValue(WCHAR key);

    CProperty* GetProperty() const { return m_pProperty; }
    CSpinCtrl& GetSpin() { return m_spin; }

protected:
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // Inserts a character at the selection as typing would (for "+" and "-" at key down).
    void InsertChar(WCHAR ch);

    CProperty* m_pProperty;
    CSpinCtrl m_spin;
    BOOL m_bCommitOnLeave;
};
