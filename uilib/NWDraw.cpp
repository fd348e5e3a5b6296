// Drawing shared by the windowless controls and skins.

#include "NWDraw.h"

#include "CBitmapCache.h"
#include "ColorUtils.h"

#include <algorithm>

CNWBitmapDC::CNWBitmapDC(CDC* pTarget, int nBitmapId)
{
    CBitmap* pBitmap = nBitmapId != 0 ? CBitmapCache::GetInstance()->Lookup(nBitmapId) : nullptr;
    if (pBitmap == nullptr || pBitmap->GetSafeHandle() == nullptr || !m_dc.CreateCompatibleDC(pTarget))
        return;
    m_size = GetBitmapSize(pBitmap);
    m_pOld = m_dc.SelectObject(pBitmap);
}

CNWBitmapDC::~CNWBitmapDC()
{
    if (m_pOld != nullptr)
        m_dc.SelectObject(m_pOld);
}

namespace
{
// A narrow piece along a long row or column is first laid side by side this far (at most) in a
// scratch bitmap, whose wide copies then fill the run: a handful of copies into the target in
// place of one per piece, each of which clips against the target's window.
constexpr int kWideRun = 256;
constexpr int kMinPiecesToWiden = 8;

// Whether the band (srcX, srcY, cx, cy) lies inside the bitmap selected into pSrc, a plain
// colour bitmap whose pixels are read as they are (device coordinates equal logical ones).
bool IsPlainColourBand(CDC* pSrc, int srcX, int srcY, int cx, int cy)
{
    CBitmap* pBitmap = pSrc->GetCurrentBitmap();
    BITMAP bm{};
    if (pBitmap == nullptr || pBitmap->GetSafeHandle() == nullptr || pBitmap->GetBitmap(&bm) == 0 || bm.bmBitsPixel != 32)
        return false;
    if (pSrc->GetMapMode() != MM_TEXT || pSrc->GetWindowOrg() != CPoint(0, 0) || pSrc->GetViewportOrg() != CPoint(0, 0))
        return false;
    return srcX >= 0 && srcY >= 0 && srcX + cx <= bm.bmWidth && srcY + cy <= bm.bmHeight;
}

// Tiles the band from nFrom to nTo along x (bRow) or y at nAt through a scratch bitmap of
// several pieces side by side; false when it does not apply (too few pieces, a source it
// cannot read as it is, no scratch bitmap), the caller then copies piece by piece.
bool TileWide(CDC* pDC, CDC* pSrc, bool bRow, int nAt, int nFrom, int nTo, int srcX, int srcY, int cx, int cy)
{
    const int nPiece = bRow ? cx : cy;
    const long long nPieces = (static_cast<long long>(nTo) - nFrom + nPiece - 1) / nPiece;
    if (nPieces < kMinPiecesToWiden || nPiece * 2 > kWideRun || !IsPlainColourBand(pSrc, srcX, srcY, cx, cy))
        return false;
    const int nCopies = static_cast<int>(std::min<long long>(nPieces, kWideRun / nPiece));
    const int nRun = nCopies * nPiece;
    CDC scratch;
    CBitmap bitmap;
    if (!scratch.CreateCompatibleDC(pSrc) ||
        !bitmap.CreateCompatibleBitmap(pSrc, bRow ? nRun : cx, bRow ? cy : nRun))
        return false;
    CBitmap* pOld = scratch.SelectObject(&bitmap);
    for (int i = 0; i < nCopies; ++i)
        scratch.BitBlt(bRow ? i * cx : 0, bRow ? 0 : i * cy, cx, cy, pSrc, srcX, srcY, SRCCOPY);
    for (int n = nFrom; n < nTo; n += nRun)
    {
        const int nLength = std::min(nRun, nTo - n);
        if (bRow)
            pDC->BitBlt(n, nAt, nLength, cy, &scratch, 0, 0, SRCCOPY);
        else
            pDC->BitBlt(nAt, n, cx, nLength, &scratch, 0, 0, SRCCOPY);
    }
    scratch.SelectObject(pOld);
    return true;
}
}  // namespace

void NWTileRow(CDC* pDC, CDC* pSrc, int x, int xEnd, int y, int srcX, int srcY, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return;
    if (TileWide(pDC, pSrc, true, y, x, xEnd, srcX, srcY, cx, cy))
        return;
    for (; x < xEnd; x += cx)
        pDC->BitBlt(x, y, std::min(cx, xEnd - x), cy, pSrc, srcX, srcY, SRCCOPY);
}

void NWTileColumn(CDC* pDC, CDC* pSrc, int x, int y, int yEnd, int srcX, int srcY, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return;
    if (TileWide(pDC, pSrc, false, x, y, yEnd, srcX, srcY, cx, cy))
        return;
    for (; y < yEnd; y += cy)
        pDC->BitBlt(x, y, cx, std::min(cy, yEnd - y), pSrc, srcX, srcY, SRCCOPY);
}

void NWDrawThreePart(CDC* pDC, CDC* pSrc, const CRect& rc, int srcX, int srcY, int cellWidth, int nLeftCap, int nRightCap,
                     int nHeight)
{
    pDC->BitBlt(rc.left, rc.top, nLeftCap, nHeight, pSrc, srcX, srcY, SRCCOPY);
    NWTileRow(pDC, pSrc, rc.left + nLeftCap, rc.right - nRightCap, rc.top, srcX + nLeftCap, srcY,
              cellWidth - nLeftCap - nRightCap, nHeight);
    pDC->BitBlt(rc.right - nRightCap, rc.top, nRightCap, nHeight, pSrc, srcX + cellWidth - nRightCap, srcY, SRCCOPY);
}

void NWDrawIndicatorRect(CDC* pDC, const CRect& rc, COLORREF crFill)
{
    CBrush brush(crFill);
    CPen pen(PS_SOLID, 1, DarkenColor(crFill, 0.2));
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    CPen* pOldPen = pDC->SelectObject(&pen);
    pDC->Rectangle(&rc);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
}

void NWDrawRaisedFrame(CDC* pDC, const CRect& rc)
{
    pDC->Draw3dRect(&rc, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
}

void NWDrawSunkenFrame(CDC* pDC, const CRect& rc)
{
    pDC->Draw3dRect(&rc, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
}
