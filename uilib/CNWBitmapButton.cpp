// CNWBitmapButton: a button of three bitmaps.

#include "CNWBitmapButton.h"

#include "CBitmapCache.h"
#include "CNWTextSelector.h"
#include "DrawHelpers.h"
#include "NWDraw.h"

namespace
{
// The colour handed to the transparent copy as the one to leave out, so background shows wherever
// the bitmap holds exactly this magenta.
const COLORREF kKeyColour = RGB(255, 0, 255);
}

CNWBitmapButton::CNWBitmapButton(CNWControlSite* pSite, int nNormalId, int nOnId, int nDisabledId, BOOL bToggleOnRelease,
                                 int nEdgeWidth)
    : CNWToggleControl(pSite, bToggleOnRelease),
      m_nNormalId(nNormalId),
      m_nOnId(nOnId),
      m_nDisabledId(nDisabledId),
      m_nEdgeWidth(nEdgeWidth)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    // An id passed for two roles is referenced twice; the destructor walks the same three members,
    // so the counts balance.
    for (int nId : {nNormalId, nOnId, nDisabledId})
        if (nId != 0)
            pCache->AddRef(nId);
    m_appearance.nTextAlign = 1;
    CSize size = GetBitmapSize(pCache->Lookup(nNormalId));
    m_nBitmapWidth = size.cx;
    m_nBitmapHeight = size.cy;
    m_nMiddleWidth = m_nBitmapWidth - 2 * m_nEdgeWidth;
    m_rect.SetRect(0, 0, size.cx, size.cy);
}

CNWBitmapButton::~CNWBitmapButton()
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    for (int nId : {m_nNormalId, m_nOnId, m_nDisabledId})
        if (nId != 0)
            pCache->Release(nId);
}

void CNWBitmapButton::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    int nId = m_nNormalId;
    // Disabled wins over "on", but only when a disabled bitmap exists: a disabled button of value
    // 1.0 without one still shows its "on" bitmap. The threshold of 0.5 is the one GetCheck uses.
    if (!IsEnabled() && m_nDisabledId != 0)
        nId = m_nDisabledId;
    else if ((m_dValue >= 0.5 && m_nOnId != 0) || (m_bShowOnWhilePressed && IsPressed()))
        nId = m_nOnId != 0 ? m_nOnId : m_nNormalId;
    {
        // Kept in its own block so that the bitmap's DC object is destroyed before the caption and
        // frames are drawn.
        CNWBitmapDC bitmap(pDC, nId);
        if (bitmap.Ok())
        {
            if (GetStyleField(NWS_TRANSPARENT) == 0)
            {
                // With an edge width the bitmap can fill a control of another width, since the
                // caps stay fixed and the middle gives; without one it is copied pixel for pixel
                // from its top-left corner.
                if (m_nEdgeWidth > 0)
                    NWDrawThreePart(pDC, bitmap.DC(), m_rect, 0, 0, m_nBitmapWidth, m_nEdgeWidth, m_nEdgeWidth, m_rect.Height());
                else
                    pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), bitmap.DC(), 0, 0, SRCCOPY);
            }
            else if (m_nEdgeWidth <= 0)
                TransparentBltCompat(pDC->m_hDC, m_rect.left, m_rect.top, bitmap.Size().cx, bitmap.Size().cy, bitmap.DC()->m_hDC,
                                     0, 0, bitmap.Size().cx, bitmap.Size().cy, kKeyColour);
        }
    }
    if (GetStyleField(NWS_NAME) != 0 || GetStyleField(NWS_VALUE) != 0)
    {
        CNWTextSelector text(this, pDC);
        int nOldMode = pDC->SetBkMode(TRANSPARENT);
        CRect rc = AlignedTextRect(m_rect);
        // With both styles set the name is drawn, not the value.
        CString str = GetStyleField(NWS_NAME) != 0 ? m_strName : GetCaption();
        pDC->DrawText(str, &rc, AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        pDC->SetBkMode(nOldMode);
    }
    // The frames come last so that neither the bitmap nor the caption paints over them.
    if (IsPressed() && m_bPressedFrame)
        NWDrawSunkenFrame(pDC, m_rect);
    DrawStateFrames(pDC);
}
