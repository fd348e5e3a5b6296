// CNWTextSelector: the font and text colour of a control's text, for one Draw.

#include "CNWTextSelector.h"

#include "CNWControl.h"

CNWTextSelector::CNWTextSelector(const CNWControl* pControl, CDC* pDC) : m_pControl(pControl), m_pDC(pDC)
{
    if (pControl == nullptr || pDC == nullptr)
        return;
    if (pControl->GetStyleField(NWS_NAME) == 0 && pControl->GetStyleField(NWS_VALUE) == 0)
        return;
    // Set only once the DC is about to change, so that the destructor leaves the DC alone after
    // either early return.
    m_bSelected = true;
    if (CFont* pFont = pControl->GetTextFont())
        m_pOldFont = pDC->SelectObject(pFont);
    const NWAppearance& a = pControl->GetAppearance();
    m_crOldText = pDC->SetTextColor(pControl->IsEnabled() ? a.crText : a.crTextDisabled);
}

CNWTextSelector::~CNWTextSelector()
{
    if (!m_bSelected)
        return;
    // Without a text font the constructor kept the DC's own, so there may be only the colour to
    // put back.
    if (m_pOldFont != nullptr)
        m_pDC->SelectObject(m_pOldFont);
    m_pDC->SetTextColor(m_crOldText);
}
