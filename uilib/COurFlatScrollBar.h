#pragma once

// COurFlatScrollBar: the flat-looking owner-drawn scroll bar: a plain background framed in one
// colour, arrows from two bitmaps (or squares of the thumb colour), a flat thumb and the zoom
// handle's bitmap (or a blue handle).
// Ownership: as COurScrollBar. Threads: [ui].

#include "COurScrollBar.h"

class COurFlatScrollBar : public COurScrollBar
{
    DECLARE_DYNAMIC(COurFlatScrollBar)
public:
    COurFlatScrollBar(CWnd* pOwner, int nStyle, UINT nID) : COurScrollBar(pOwner, nStyle, nID) {}

    // [ui] The arrow bitmaps from the resource module (0: none). FALSE when one cannot be loaded.
    BOOL SetArrowBitmaps(UINT nFirstId, UINT nSecondId);

    void DrawBackground(CDC* pDC) override;
    void DrawThumb(CDC* pDC) override;
    void DrawArrows(CDC* pDC) override;
    CRect GetThumbRect() override { return CalcThumb(); }
    CRect GetFirstArrowRect() override { return CalcFirstArrow(); }
    CRect GetSecondArrowRect() override { return CalcSecondArrow(); }
};
