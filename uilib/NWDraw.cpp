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

void NWTileRow(CDC* pDC, CDC* pSrc, int x, int xEnd, int y, int srcX, int srcY, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return;
    for (; x < xEnd; x += cx)
        pDC->BitBlt(x, y, std::min(cx, xEnd - x), cy, pSrc, srcX, srcY, SRCCOPY);
}

void NWTileColumn(CDC* pDC, CDC* pSrc, int x, int y, int yEnd, int srcX, int srcY, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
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
