#pragma once

// CCellPropEditCtrl: the in-place editor of a cell. Edit opens a small property edit box over
// the cell and returns only when editing is over: Enter, Tab, an arrow key past the text or a
// click elsewhere accept the text, Esc or losing the focus cancel it. The property must read
// an accepted text: when it does not, the box stays open with the text selected (or, when the
// end came from a click elsewhere, the edit is cancelled). On commit the property takes the
// text; the result says whether it was committed and differs from the text shown at first.
// The box runs its own loop, which waits for messages (never polls), passes on other
// windows' messages and leaves in the queue the one that ended the edit (a click on another
// cell reaches it afterwards). The loop ends, cancelling, when the box, its spin or its parent
// is destroyed, and on WM_QUIT, which stays queued for the outer loop.
// Ownership: the caller's object, for one Edit call; the window exists only during the call;
// the property is borrowed. Threads: [ui].

#include "CPropEditCtrl.h"

class CCellPropEditCtrl : public CPropEditCtrl
{
public:
    // nMaxLength: the most characters the box takes (-1: only the box's own limit of 128).
    CCellPropEditCtrl(CProperty* pProperty, int nMaxLength);

    // [ui] may block (runs the box's loop). rect: the cell in pParent's client coordinates;
    // dwStyle: edit styles (WS_BORDER also gives a client edge); initialChar: a character that
    // starts the edit in place of the text when the property accepts it (0: none); nSpinMode:
    // 0 no spin, 1 a spin with the box shrunk, other values a spin beside it (only for
    // properties that step); pFont: nullptr for g_fontNormal; pszInitialText: nullptr for the
    // property's text. Nonzero when the edit was committed and the text changed; 0 when it
    // was cancelled or unchanged, or the box could not be made.
    BOOL Edit(CWnd* pParent, const RECT& rect, DWORD dwStyle, WCHAR initialChar, int nSpinMode, CFont* pFont, UINT nID,
              LPCWSTR pszInitialText);

protected:
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCancelMode();
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    // Ends the loop (once): accepting the text or cancelling.
    void End(bool bCommit);
    // The loop; true when the end was an accept, with bFromOutside telling where it came from.
    bool RunLoop(bool* pbFromOutside);

    CProperty* m_pCellProperty;
    BOOL m_bDone = FALSE;
    BOOL m_bCommit = FALSE;
    CString m_strText;
    int m_nMaxLength;
    BOOL m_bMultiline = FALSE;
    bool m_bOpen = false;  // the loop runs: keys and focus changes may end it
};
