// COneBorderSkin: a nine-slice frame from one bitmap.

#include "COneBorderSkin.h"

#include "CBitmapCache.h"
#include "NWDraw.h"

#include <algorithm>

COneBorderSkin::~COneBorderSkin()
{
    CBitmapCache::GetInstance()->Replace(&m_nBitmapId, 0);
}

void COneBorderSkin::SetBitmap(int nBitmapId, int nLeftWidth, int nRightWidth, int nTopHeight, int nBottomHeight)
{
    CBitmapCache::GetInstance()->Replace(&m_nBitmapId, nBitmapId);
    m_nLeft = nLeftWidth;
    m_nRight = nRightWidth;
    m_nTop = nTopHeight;
    m_nBottom = nBottomHeight;
}

void COneBorderSkin::Draw(CDC* pDC, RECT rect)
{
    DrawEdges(pDC, rect, OBS_ALL);
}

// Draws the edges first along the full length of the rectangle and the corners after them, so that
// the corners cover the ends of the tiled bands. A missing bitmap draws nothing.
void COneBorderSkin::DrawEdges(CDC* pDC, RECT rect, UINT nEdges)
{
    if (pDC == nullptr)
        return;
    CNWBitmapDC bitmap(pDC, m_nBitmapId);
    if (!bitmap.Ok())
        return;
    CDC* pSrc = bitmap.DC();
    const int W = bitmap.Size().cx, H = bitmap.Size().cy;
    const int L = m_nLeft, R = m_nRight, T = m_nTop, B = m_nBottom;
    // The middle part of each band is what gets tiled: a bitmap 30 wide with side bands of 8
    // leaves 14. When the side bands use up the whole width or height, there is nothing to tile
    // and the edge is skipped.
    const int MW = W - L - R, MH = H - T - B;
    const CRect rc(rect);
    // Keeps the right band from starting left of the rectangle: from 10 to 14 with a band of 8, xr
    // is 10 and not 6. The right corners are then left out and the left ones keep the place.
    const int xr = std::max(static_cast<int>(rc.left), static_cast<int>(rc.right) - R);
    const int yb = std::max(static_cast<int>(rc.top), static_cast<int>(rc.bottom) - B);
    if ((nEdges & OBS_TOP) && MW > 0)
        NWTileRow(pDC, pSrc, rc.left, rc.right, rc.top, L, 0, MW, T);
    if ((nEdges & OBS_RIGHT) && MH > 0)
        NWTileColumn(pDC, pSrc, xr, rc.top, rc.bottom, W - R, T, R, MH);
    if ((nEdges & OBS_BOTTOM) && MW > 0)
        NWTileRow(pDC, pSrc, rc.left, rc.right, yb, L, H - B, MW, B);
    if ((nEdges & OBS_LEFT) && MH > 0)
        NWTileColumn(pDC, pSrc, rc.left, rc.top, rc.bottom, 0, T, L, MH);
    if (nEdges & OBS_TOPLEFT)
        pDC->BitBlt(rc.left, rc.top, L, T, pSrc, 0, 0, SRCCOPY);
    if ((nEdges & OBS_TOPRIGHT) && rc.left < xr)
        pDC->BitBlt(xr, rc.top, R, T, pSrc, W - R, 0, SRCCOPY);
    if ((nEdges & OBS_BOTTOMRIGHT) && rc.left < xr)
        pDC->BitBlt(xr, yb, R, B, pSrc, W - R, H - B, SRCCOPY);
    if (nEdges & OBS_BOTTOMLEFT)
        pDC->BitBlt(rc.left, yb, L, B, pSrc, 0, H - B, SRCCOPY);
}
