// CMvEditControl: a text edited in place by the host.

#include "CMvEditControl.h"

#include "CNWControlSite.h"

CMvEditControl::CMvEditControl(CNWControlSite* pSite) : CNWControl(pSite)
{
    m_dValue = 0.0;
    SetStyleField(NWS_EDITABLE, 0);
}

void CMvEditControl::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    CNWControl::OnLButtonDblClk(nFlags, pt);
    // The host is called before EndEdit, so its work falls inside the gesture the base handling
    // opened. A disabled control sends no click, but its gesture and press are still closed.
    if (IsEnabled() && m_pSite != nullptr)
        m_pSite->OnControlClicked(this, nFlags);
    EndEdit();
    CancelPress();
}

void CMvEditControl::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    if (GetStyleField(NWS_TRANSPARENT) == 0)
        pDC->FillSolidRect(&m_rect, m_appearance.crFace);
    // Font, background mode and text colour are put back below, because the DC is shared with
    // whatever is drawn next.
    CFont* pOldFont = pDC->SelectObject(GetTextFont());
    int nOldMode = pDC->SetBkMode(TRANSPARENT);
    COLORREF crOld = pDC->SetTextColor(IsEnabled() ? m_appearance.crText : m_appearance.crTextDisabled);
    CRect rc = m_rect;
    pDC->DrawText(m_strName, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SetTextColor(crOld);
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldFont);
}
