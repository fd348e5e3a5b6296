// CBitmapDropDownCtrl: a drop-down of bitmaps.

#include "CBitmapDropDownCtrl.h"

#include "CBitmapCache.h"
#include "NWDraw.h"

CBitmapDropDownCtrl::CBitmapDropDownCtrl(CNWControlSite* pSite, int nNormalId, int nOnId, int nDisabledId) : CDropDownCtrl(pSite)
{
    if (nNormalId != 0)
        m_bmpNormal.LoadBitmap(static_cast<UINT>(nNormalId));
    if (nOnId != 0)
        m_bmpOn.LoadBitmap(static_cast<UINT>(nOnId));
    if (nDisabledId != 0)
        m_bmpDisabled.LoadBitmap(static_cast<UINT>(nDisabledId));
    // Only the normal bitmap sets the size; without one the control starts at 0 by 0.
    CNWControl::SetSize(GetBitmapSize(&m_bmpNormal), FALSE);
}

void CBitmapDropDownCtrl::SetThreePartStretch(BOOL bEnable, int nLeftCap, int nRightCap)
{
    m_bStretch = bEnable;
    m_nLeftCap = nLeftCap;
    m_nRightCap = nRightCap;
    Invalidate();
}

void CBitmapDropDownCtrl::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    CBitmap* pBitmap = &m_bmpNormal;
    // Disabled wins over "on", and a state whose bitmap was not loaded falls through to the next
    // test, ending at the normal bitmap.
    if (!IsEnabled() && m_bmpDisabled.GetSafeHandle() != nullptr)
        pBitmap = &m_bmpDisabled;
    else if (m_dValue >= 0.5 && m_bmpOn.GetSafeHandle() != nullptr)
        pBitmap = &m_bmpOn;
    // The three-part copy takes its source width and height from the normal bitmap whichever one
    // is selected, so the three must share one layout. The plain copy uses the chosen bitmap's own
    // size.
    CSize normal = GetBitmapSize(&m_bmpNormal);
    CDC mem;
    if (pBitmap->GetSafeHandle() != nullptr && mem.CreateCompatibleDC(pDC))
    {
        CBitmap* pOld = mem.SelectObject(pBitmap);
        if (m_bStretch)
            NWDrawThreePart(pDC, &mem, m_rect, 0, 0, normal.cx, m_nLeftCap, m_nRightCap, normal.cy);
        else
        {
            CSize size = GetBitmapSize(pBitmap);
            pDC->BitBlt(m_rect.left, m_rect.top, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
        }
        // The old bitmap goes back in before the memory DC is destroyed, so the member bitmap is
        // free to be selected again at the next paint.
        mem.SelectObject(pOld);
    }
    int nOldMode = pDC->SetBkMode(TRANSPARENT);
    CFont* pOldFont = pDC->SelectObject(GetTextFont());
    COLORREF crOld = pDC->SetTextColor(IsEnabled() ? m_appearance.crText : m_appearance.crTextDisabled);
    // The text area ends at the arrow's left edge, so a long name is cut with an ellipsis before
    // it reaches the arrow.
    CRect rc = AlignedTextRect(CRect(m_rect.left, m_rect.top, m_rcArrow.left, m_rect.bottom));
    pDC->DrawText(m_strName, &rc, AlignFlag() | DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    pDC->SetTextColor(crOld);
    pDC->SelectObject(pOldFont);
    pDC->SetBkMode(nOldMode);
}
