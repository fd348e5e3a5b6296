#pragma once

// CFlatHorizCtrl: a horizontal fader on a flat fill with an optional frame, drawing the value
// as a bar from the left, a marker, a bar from the centre or two markers spread symmetrically
// about the middle; its display text (tooltip and mouse tip) comes from a formatter of its
// owner. Dragged endlessly with the cursor hidden.
// Ownership: borrows its formatter. Threads: [ui].

#include "CNWControl.h"
#include "CNWFaderLogic.h"

// What writes the text of a flat fader's value: an object of the fader's owner.
class INWValueFormatter
{
public:
    // [ui] The text of the value of the control with that user id.
    virtual void FormatValue(int nUserId, float fValue, CString* pText) = 0;

protected:
    ~INWValueFormatter() = default;
};

class CFlatHorizCtrl : public CNWControl
{
public:
    // nKind: 0 bar from the left, 1 marker, 3 bar from the centre, 4 symmetric spread. A null
    // formatter leaves the display text empty.
    CFlatHorizCtrl(INWValueFormatter* pFormatter, CNWControlSite* pSite, int nKind);

    void Draw(CDC* pDC) override;
    void RecalcLayout() override;
    void DrawIndicator(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, POINT pt) override;
    void OnLButtonUp(UINT nFlags, POINT pt) override;
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;
    void OnMouseMove(UINT nFlags, POINT pt) override;
    void OnRButtonUp(UINT nFlags, POINT pt) override;
    BOOL OnKeyAction(int nAction) override;
    // "name: formatted value"; empty without a formatter.
    void GetDisplayText(CString* pText) const override;

    // Added virtual operations, in slot order.
    virtual void SetFormatter(INWValueFormatter* pFormatter);
    virtual double GetDragSensitivity();

    // The bar colour (the dark one DarkenColor(colour, factor)), the frame and the background,
    // each with its switch; the indicator becomes red.
    void SetColors(COLORREF crBar, double dFactor, COLORREF crFrame, BOOL bFrame, COLORREF crBackground, BOOL bBackground);
    using CNWControl::SetColors;

    // Margins, colours, kind, gradient and percent flags; set directly by the creator.
    CNWFaderParts m_parts;
    COLORREF m_crFrame = RGB(64, 64, 64);
    COLORREF m_crBackground = RGB(64, 64, 64);
    COLORREF m_crIndicator = RGB(255, 0, 0);
    BOOL m_bBackground = FALSE;
    BOOL m_bFrame = FALSE;

protected:
    INWValueFormatter* m_pFormatter;
};
