// CNWHorizGradientCtrl: a fader over a background bitmap.

#include "CNWHorizGradientCtrl.h"

#include "CBitmapCache.h"
#include "ColorUtils.h"
#include "NWDraw.h"

// Draws a fader as a bitmap background with the value and texts on top, and leaves layout,
// dragging and keys to CNWFaderLogic, which works on the m_parts kept here. The bitmap's size
// becomes the control's size. The constructor takes the cache reference and the destructor gives
// it back under the same id, so m_nBitmapId must not change in between. Mouse moves pass on the
// result of the virtual GetDragSensitivity, so a subclass sets the drag speed by overriding it.
CNWHorizGradientCtrl::CNWHorizGradientCtrl(CNWControlSite* pSite, int nBitmapId, int nEdgeWidth, int nKind)
    : CNWControl(pSite), m_nBitmapId(nBitmapId), m_nEdgeWidth(nEdgeWidth)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    if (nBitmapId != 0)
        pCache->AddRef(nBitmapId);
    CSize size = GetBitmapSize(pCache->Lookup(nBitmapId));
    m_nBitmapWidth = size.cx;
    m_nBitmapHeight = size.cy;
    // The part between two caps of equal width: a 100-pixel bitmap with 8-pixel edges leaves 84.
    m_nMiddleWidth = m_nBitmapWidth - 2 * m_nEdgeWidth;
    m_parts.nKind = nKind;
    SetColor(RGB(109, 141, 177), 0.1);
    CNWControl::SetSize(size, FALSE);
}

CNWHorizGradientCtrl::~CNWHorizGradientCtrl()
{
    if (m_nBitmapId != 0)
        CBitmapCache::GetInstance()->Release(m_nBitmapId);
}

void CNWHorizGradientCtrl::SetColor(COLORREF crBar, double dFactor)
{
    m_parts.crBar = crBar;
    // The dark shade is derived only here, so writing m_parts.crBar directly leaves crDark as it
    // was.
    m_parts.crDark = DarkenColor(crBar, dFactor);
    Invalidate();
}

double CNWHorizGradientCtrl::GetDragSensitivity()
{
    return 0.45;
}

void CNWHorizGradientCtrl::DrawBackground(CDC* pDC)
{
    CNWBitmapDC bitmap(pDC, m_nBitmapId);
    // Without a usable bitmap nothing is painted here, and Draw still goes on to the value and
    // texts.
    if (bitmap.Ok())
        NWDrawThreePart(pDC, bitmap.DC(), m_rect, 0, 0, m_nBitmapWidth, m_nEdgeWidth, m_nEdgeWidth, m_nBitmapHeight);
}

void CNWHorizGradientCtrl::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    DrawBackground(pDC);
    CNWFaderLogic::DrawValueAndTexts(*this, m_parts, pDC);
}

void CNWHorizGradientCtrl::RecalcLayout()
{
    CNWFaderLogic::RecalcLayout(*this, m_parts);
}

void CNWHorizGradientCtrl::DrawIndicator(CDC* pDC)
{
    CNWFaderLogic::DrawIndicator(pDC, m_parts.rcMarker, m_crFill);
}

void CNWHorizGradientCtrl::OnLButtonDown(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnLButtonDown(*this, m_parts, nFlags, pt);
}

void CNWHorizGradientCtrl::OnLButtonUp(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnLButtonUp(*this, nFlags, pt);
}

void CNWHorizGradientCtrl::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnLButtonDblClk(*this, m_parts, nFlags, pt);
}

void CNWHorizGradientCtrl::OnMouseMove(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnMouseMove(*this, m_parts, GetDragSensitivity(), nFlags, pt);
}

void CNWHorizGradientCtrl::OnRButtonUp(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnRButtonUp(*this, nFlags, pt);
}

BOOL CNWHorizGradientCtrl::OnKeyAction(int nAction)
{
    return CNWFaderLogic::OnKeyAction(*this, nAction);
}
