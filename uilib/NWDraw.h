#pragma once

// Drawing shared by the windowless controls and skins: a cached bitmap selected into a memory
// DC, a cell drawn in three parts (two caps and a tiled middle), the raised and sunken
// one-pixel frames.
// Threads: [ui].

#include "AfxWin.h"

// A bitmap of the bitmap cache selected into a memory DC compatible with a target DC for the
// life of the object. Ok() is false when the id has no bitmap with a handle.
class CNWBitmapDC
{
public:
    CNWBitmapDC(CDC* pTarget, int nBitmapId);
    ~CNWBitmapDC();
    CNWBitmapDC(const CNWBitmapDC&) = delete;
    CNWBitmapDC& operator=(const CNWBitmapDC&) = delete;

    bool Ok() const { return m_pOld != nullptr; }
    CDC* DC() { return &m_dc; }
    CSize Size() const { return m_size; }

private:
    CDC m_dc;
    CBitmap* m_pOld = nullptr;
    CSize m_size;
};

// Copies a cell of the source (at srcX, srcY, cellWidth wide, nHeight high) into rc: the left
// cap (nLeftCap wide), the middle (cellWidth - both caps) tiled from rc.left + nLeftCap up to
// rc.right - nRightCap with the last tile clipped, and the right cap at rc.right - nRightCap.
// A middle of no width is skipped.
void NWDrawThreePart(CDC* pDC, CDC* pSrc, const CRect& rc, int srcX, int srcY, int cellWidth, int nLeftCap, int nRightCap,
                     int nHeight);
// Tiles the band (srcX, srcY, cx, cy) of the source along a row from x to xEnd at y (the last
// piece clipped); nothing for a zero or negative piece.
void NWTileRow(CDC* pDC, CDC* pSrc, int x, int xEnd, int y, int srcX, int srcY, int cx, int cy);
// The same down a column from y to yEnd at x.
void NWTileColumn(CDC* pDC, CDC* pSrc, int x, int y, int yEnd, int srcX, int srcY, int cx, int cy);

// An indicator: the rectangle filled with the colour and outlined with a darker one.
void NWDrawIndicatorRect(CDC* pDC, const CRect& rc, COLORREF crFill);

// The hover frame (highlight top-left, shadow bottom-right) and the pressed frame (reversed).
void NWDrawRaisedFrame(CDC* pDC, const CRect& rc);
void NWDrawSunkenFrame(CDC* pDC, const CRect& rc);
