#include "CDeviceChainArpeggiatorView.h"

#include "CNWControl.h"
#include "SkinColors.h"

CDeviceChainArpeggiatorView::CDeviceChainArpeggiatorView() : m_strTitle(u"Arpeggiator")
{
}

void CDeviceChainArpeggiatorView::GetRect(RECT* pRect)
{
    if (pRect != nullptr)
        *pRect = m_rect;
}

void CDeviceChainArpeggiatorView::MoveTo(POINT pt)
{
    OffsetRect(&m_rect, pt.x - m_rect.left, pt.y - m_rect.top);
}

BOOL CDeviceChainArpeggiatorView::HitTest(POINT pt)
{
    return PtInRect(&m_rect, pt) ? TRUE : FALSE;
}

int CDeviceChainArpeggiatorView::Layout(POINT origin, int nWidth)
{
    m_rect = CRect(origin.x, origin.y, origin.x + nWidth, origin.y + kCollapsedHeight);
    return kCollapsedHeight;
}

void CDeviceChainArpeggiatorView::Draw(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    const COLORREF crFrame = GetSkinColor(180);
    const COLORREF crBody = GetSkinColor(IsSelected() ? 134 : 174);
    CPen pen;
    pen.CreatePen(PS_SOLID, 2, crFrame);
    CBrush brush;
    brush.CreateSolidBrush(crBody);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&m_rect);
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
    CRect title(m_rect.left, m_rect.top, m_rect.right, m_rect.top + 17);
    pDC->FillSolidRect(&title, crFrame);
    title.left += 18;
    CFont* pOldFont = pDC->SelectObject(CNWControl::GetSmallFont());
    pDC->SetTextColor(crBody);
    pDC->SetBkColor(crFrame);
    pDC->DrawText(m_strTitle, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    pDC->SelectObject(pOldFont);
}

BOOL CDeviceChainArpeggiatorView::GetToolTipText(CNWControl*, WCHAR* pszBuffer)
{
    if (pszBuffer != nullptr)
        pszBuffer[0] = 0;
    return 1;
}
