#pragma once

// CBitmapToggleCtrl: a two-state button drawn from bitmaps (off, on, and optionally focused and
// disabled). A press toggles it while the pointer stays over it; the parent hears WM_COMMAND on
// release, or on press with notify-on-press. Space toggles it too.
// Ownership: usually a member of its dialog. Threads: [ui].

#include "AfxWin.h"

class CBitmapToggleCtrl : public CBitmapButton
{
    DECLARE_DYNAMIC(CBitmapToggleCtrl)
public:
    CBitmapToggleCtrl() = default;
    ~CBitmapToggleCtrl() override;

    // [ui] The four bitmaps (focus and disabled only when non-zero), the owner-drawn style, the
    // framework's bitmaps and the button's size. The framework's result.
    virtual BOOL LoadBitmaps(UINT nOffId, UINT nOnId, UINT nFocusId, UINT nDisabledId, BOOL bDrawFocus, BOOL bNotifyOnPress);
    // Deletes the loaded bitmaps (stopping at the first failure).
    virtual BOOL UnloadBitmaps();

    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

    BOOL m_bOn = FALSE;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()

    void Notify();

    BOOL m_bOnAtPress = FALSE;
    BOOL m_bTracking = FALSE;
    BOOL m_bDrawFocus = FALSE;
    BOOL m_bNotifyOnPress = FALSE;
    CBitmap m_bmOff;
    CBitmap m_bmOn;
    CBitmap m_bmFocus;
    CBitmap m_bmDisabled;
    BOOL m_bHasFocusBitmap = FALSE;
    BOOL m_bHasDisabledBitmap = FALSE;
};
