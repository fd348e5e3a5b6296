/*
 * A frame is drawn from up to eight bitmaps, four tiled edges and four corners, held by id in the
 * shared bitmap cache. Setting a piece takes a cache reference and marks the insets stale; they
 * are measured again when the inside rectangle is next asked for. A slot number serves twice:
 * piece nSlot is stored at index nSlot - 1 and drawn when bit nSlot of the flags is set, so slot 3
 * means index 2 and flag value 8.
 */
#include "CBorderSkin.h"

#include "CBitmapCache.h"
#include "NWDraw.h"

CBorderSkin::~CBorderSkin()
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    // Each piece set holds one reference, given back here; the bitmaps themselves belong to the
    // cache.
    for (UINT& id : m_pieces)
        if (id != 0)
            pCache->Release(static_cast<int>(id));
}

void CBorderSkin::SetPiece(int nSlot, UINT nBitmapId)
{
    // An id of 0 is ignored, so a piece can be replaced but not removed.
    if (nSlot < TopEdge || nSlot > BottomRight || nBitmapId == 0)
        return;
    // Replace works on an int, so the id passes through a local and is stored back as unsigned.
    int nHeld = static_cast<int>(m_pieces[nSlot - 1]);
    CBitmapCache::GetInstance()->Replace(&nHeld, static_cast<int>(nBitmapId));
    m_pieces[nSlot - 1] = static_cast<UINT>(nHeld);
    m_bMetricsKnown = FALSE;
}

UINT CBorderSkin::GetPiece(int nSlot) const
{
    return nSlot >= TopEdge && nSlot <= BottomRight ? m_pieces[nSlot - 1] : 0;
}

void CBorderSkin::MeasureInsets()
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    auto size = [&](int nSlot) {
        UINT id = GetPiece(nSlot);
        CBitmap* pBitmap = id != 0 ? pCache->Lookup(static_cast<int>(id)) : nullptr;
        return pBitmap != nullptr ? GetBitmapSize(pBitmap) : CSize(0, 0);
    };
    // Only the edges count; corners do not widen the insets, and a missing edge gives 0.
    m_nTop = size(TopEdge).cy;
    m_nBottom = size(BottomEdge).cy;
    m_nLeft = size(LeftEdge).cx;
    m_nRight = size(RightEdge).cx;
    m_bMetricsKnown = TRUE;
}

CRect CBorderSkin::GetInsideRect(const RECT& rect)
{
    if (!m_bMetricsKnown)
        MeasureInsets();
    // With edges 4 wide at the sides and 6 high at top and bottom, a rectangle of 0, 0, 100, 50
    // gives 4, 6, 96, 44. A rectangle smaller than the insets comes out inverted.
    return CRect(rect.left + m_nLeft, rect.top + m_nTop, rect.right - m_nRight, rect.bottom - m_nBottom);
}

void CBorderSkin::Draw(CDC* pDC, const RECT& rect, UINT nFlags)
{
    if (pDC == nullptr)
        return;
    const CRect rc(rect);
    auto selected = [&](int nSlot) { return (nFlags & (1u << nSlot)) != 0 && GetPiece(nSlot) != 0; };
    // Pieces are painted in ascending slot order, so where two overlap the higher slot covers the
    // lower.
    for (int nSlot = TopEdge; nSlot <= BottomRight; ++nSlot)
    {
        if (!selected(nSlot))
            continue;
        CNWBitmapDC piece(pDC, static_cast<int>(GetPiece(nSlot)));
        if (!piece.Ok())
            continue;
        CDC* pSrc = piece.DC();
        const int cx = piece.Size().cx, cy = piece.Size().cy;
        switch (nSlot)
        {
        case TopEdge:
            // Edges are tiled over the full side, not just between the corners, so a frame without
            // corner pieces has no gaps.
            NWTileRow(pDC, pSrc, rc.left, rc.right, rc.top, 0, 0, cx, cy);
            break;
        case BottomEdge:
            NWTileRow(pDC, pSrc, rc.left, rc.right, rc.bottom - cy, 0, 0, cx, cy);
            break;
        case LeftEdge:
            NWTileColumn(pDC, pSrc, rc.left, rc.top, rc.bottom, 0, 0, cx, cy);
            break;
        case RightEdge:
            NWTileColumn(pDC, pSrc, rc.right - cx, rc.top, rc.bottom, 0, 0, cx, cy);
            break;
        case TopLeft:
            pDC->BitBlt(rc.left, rc.top, cx, cy, pSrc, 0, 0, SRCCOPY);
            break;
        case TopRight:
            pDC->BitBlt(rc.right - cx, rc.top, cx, cy, pSrc, 0, 0, SRCCOPY);
            break;
        case BottomLeft:
            pDC->BitBlt(rc.left, rc.bottom - cy, cx, cy, pSrc, 0, 0, SRCCOPY);
            break;
        // The loop's range leaves only the bottom-right corner for this case.
        default:
            pDC->BitBlt(rc.right - cx, rc.bottom - cy, cx, cy, pSrc, 0, 0, SRCCOPY);
            break;
        }
    }
}
