#pragma once

// CNWHorizGradientCtrl: a horizontal fader drawn on a background bitmap (two caps and a tiled
// middle) with the value as a gradient bar from the left, a marker or a bar from the centre,
// its name and value text; dragged endlessly with the cursor hidden.
// Ownership: holds a cache reference for its bitmap. Threads: [ui].

#include "CNWControl.h"
#include "CNWFaderLogic.h"

class CNWHorizGradientCtrl : public CNWControl
{
public:
    // nKind: 0 bar from the left, 1 position marker, 3 bar from the centre. The control takes
    // the bitmap's size.
    CNWHorizGradientCtrl(CNWControlSite* pSite, int nBitmapId, int nEdgeWidth, int nKind);
    ~CNWHorizGradientCtrl() override;

    void Draw(CDC* pDC) override;
    void RecalcLayout() override;
    void DrawIndicator(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, POINT pt) override;
    void OnLButtonUp(UINT nFlags, POINT pt) override;
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;
    void OnMouseMove(UINT nFlags, POINT pt) override;
    void OnRButtonUp(UINT nFlags, POINT pt) override;
    BOOL OnKeyAction(int nAction) override;

    // Added virtual operations, in slot order.
    // The share of the range a 128-pixel drag moves (0.45).
    virtual double GetDragSensitivity();
    virtual void DrawBackground(CDC* pDC);

    // The bar colour, and the dark one DarkenColor(colour, factor).
    void SetColor(COLORREF crBar, double dFactor);

    // Margins, colours, kind, gradient and percent flags; set directly by the creator.
    CNWFaderParts m_parts;

protected:
    int m_nBitmapId;
    int m_nEdgeWidth;
    int m_nMiddleWidth = 0;
    int m_nBitmapHeight = 0;
    int m_nBitmapWidth = 0;
};
