/*
 * Paints the bar through three overrides that the base class's OnPaint calls in turn: background,
 * arrows, then thumb. The arrow and thumb rectangles come from the same functions HitTest uses, so
 * what is drawn and what can be clicked agree. Arrow and zoom handle bitmaps are optional, and a
 * filled rectangle stands in for a missing one.
 */
#include "COurFlatScrollBar.h"

IMPLEMENT_DYNAMIC(COurFlatScrollBar, COurScrollBar)

namespace
{
void DrawBitmapAt(CDC* pDC, CBitmap& bmp, int x, int y)
{
    BITMAP bm{};
    bmp.GetObject(sizeof(bm), &bm);
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap* pOld = mem.SelectObject(&bmp);
    pDC->BitBlt(x, y, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    // The old bitmap goes back first, because a bitmap still selected into one device context
    // cannot be selected into another.
    mem.SelectObject(pOld);
}
}  // namespace

BOOL COurFlatScrollBar::SetArrowBitmaps(UINT nFirstId, UINT nSecondId)
{
    BOOL bOk = TRUE;
    // LoadBitmap needs an object without a handle, so the old bitmaps go first. An id of 0 leaves
    // that arrow to the plain fill in DrawArrows.
    m_bmFirstArrow.DeleteObject();
    m_bmSecondArrow.DeleteObject();
    if (nFirstId != 0)
        bOk &= m_bmFirstArrow.LoadBitmap(nFirstId);
    if (nSecondId != 0)
        bOk &= m_bmSecondArrow.LoadBitmap(nSecondId);
    return bOk;
}

void COurFlatScrollBar::DrawBackground(CDC* pDC)
{
    pDC->FillSolidRect(&m_rcClient, m_crBackground);
    CBrush frame(m_crFrame);
    pDC->FrameRect(&m_rcClient, &frame);
}

void COurFlatScrollBar::DrawArrows(CDC* pDC)
{
    CBrush magenta(RGB(255, 0, 255));
    CRect rects[2] = {GetFirstArrowRect(), GetSecondArrowRect()};
    CBitmap* bitmaps[2] = {&m_bmFirstArrow, &m_bmSecondArrow};
    for (int i = 0; i < 2; ++i)
    {
        CRect rc = rects[i];
        if (rc.IsRectEmpty())
            continue;
        pDC->FrameRect(&rc, &magenta);
        if (bitmaps[i]->GetSafeHandle() != nullptr)
            DrawBitmapAt(pDC, *bitmaps[i], rc.left, rc.top);
        else
            pDC->FillSolidRect(&rc, m_crThumb);
    }
}

void COurFlatScrollBar::DrawThumb(CDC* pDC)
{
    // A disabled bar shows neither thumb nor zoom handle.
    if (!IsWindowEnabled())
        return;
    CRect thumb = GetThumbRect();
    CRect inner = thumb;
    inner.DeflateRect(1, 1);
    if (!inner.IsRectEmpty())
        pDC->FillSolidRect(&inner, m_crThumb);
    if (!m_bZoomEnabled)
        return;
    CRect handle = GetZoomHandleRect();
    if (m_bmZoomHandle.GetSafeHandle() != nullptr)
        DrawBitmapAt(pDC, m_bmZoomHandle, handle.left, handle.top);
    else
        pDC->FillSolidRect(&handle, RGB(0, 0, 255));
}
