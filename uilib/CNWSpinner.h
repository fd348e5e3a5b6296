#pragma once

// CNWSpinner: a windowless up/down control. Its value rests at 0.5; each step is reported as a
// momentary 1.0 (up) or 0.0 (down) through the site's OnValueChanged, and the host applies it
// to the real quantity. It steps by a click in its button area (upper/lower or left/right
// halves) or by dragging anywhere on it, with the cursor hidden and held at the press point,
// so that a drag has no end.
// Ownership: holds cache references for its bitmaps. Threads: [ui].

#include "CNWControl.h"

class CNWSpinner : public CNWControl
{
public:
    // The control takes the bitmap's size; disabled id 0 means none.
    CNWSpinner(CNWControlSite* pSite, int nBitmapId, int nDisabledBitmapId);
    ~CNWSpinner() override;

    void Draw(CDC* pDC) override;
    // The size follows the bitmap: nothing changes.
    void SetSize(SIZE size, BOOL bInvalidate) override;
    void RecalcLayout() override;
    void OnLButtonDown(UINT nFlags, POINT pt) override;
    void OnLButtonUp(UINT nFlags, POINT pt) override;
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;
    void OnMouseMove(UINT nFlags, POINT pt) override;
    void OnRButtonUp(UINT nFlags, POINT pt) override;
    BOOL OnKeyAction(int nAction) override;

    // Added virtual operations, in slot order.
    // Actions 1, 3, 5 step down, 2, 4, 6 up; 7 clicks.
    virtual BOOL KeyStep(int nAction);
    virtual void SetBitmaps(int nBitmapId, int nDisabledBitmapId);
    virtual void SetLeftRightHalves();
    virtual void SetUpperLowerHalves();
    virtual void SetHorizontalDrag();
    virtual void SetVerticalDrag();
    virtual void SetSplit(float fSplit);

    CRect GetButtonArea() const { return m_rcButton; }
    CRect GetNameArea() const { return m_rcName; }
    CRect GetValueArea() const { return m_rcValue; }

    // The optional level bar over the background, set directly by the creator.
    BOOL m_bLevelBar = FALSE;
    COLORREF m_crLevelBar = RGB(0, 0, 0);
    CRect m_rcLevelInset;  // left, top, right, bottom insets
    double m_dLevelFraction = 0.0;

protected:
    // Reports one step (1.0 up, 0.0 down) and rests at 0.5 again.
    void Step(double dStep);

    int m_nBitmapId;
    int m_nDisabledBitmapId;
    double m_dValueAtPress = -1.0;
    CRect m_rcButton;
    CRect m_rcName;
    CRect m_rcValue;
    float m_fSplit = 0.6666667f;
    BOOL m_bVerticalHalves = TRUE;
    BOOL m_bDragging = FALSE;
    BOOL m_bVerticalDrag = TRUE;
};
