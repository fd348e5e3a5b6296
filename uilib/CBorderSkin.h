#pragma once

// CBorderSkin: a frame drawn around a rectangle from eight pictures of the bitmap cache: four
// edges tiled along the sides and four corners drawn once over them. Slots 1..8 are the top,
// bottom, left and right edges and the top-left, top-right, bottom-left and bottom-right
// corners; Draw selects them with the flags 1 << slot (0x2 the top edge ... 0x100 the
// bottom-right corner). The insets are the edge pictures' thicknesses (0 without one).
// Ownership: holds a cache reference for each id it was given. Threads: [ui].

#include "AfxWin.h"

class CBorderSkin
{
public:
    enum Slot
    {
        TopEdge = 1,
        BottomEdge,
        LeftEdge,
        RightEdge,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight
    };
    static constexpr UINT kAllPieces = 0x1FE;

    CBorderSkin() = default;
    virtual ~CBorderSkin();
    CBorderSkin(const CBorderSkin&) = delete;
    CBorderSkin& operator=(const CBorderSkin&) = delete;

    // A non-zero id goes into the slot (referenced in the cache); 0 leaves the slot as it is.
    void SetPiece(int nSlot, UINT nBitmapId);
    UINT GetPiece(int nSlot) const;
    // The pieces selected by nFlags around rect.
    void Draw(CDC* pDC, const RECT& rect, UINT nFlags = kAllPieces);
    // rect less the four insets.
    CRect GetInsideRect(const RECT& rect);

private:
    void MeasureInsets();

    UINT m_pieces[8] = {};
    BOOL m_bMetricsKnown = FALSE;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
};
