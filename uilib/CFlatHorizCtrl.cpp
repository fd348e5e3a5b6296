// CFlatHorizCtrl: a flat fader with a formatted display text.

#include "CFlatHorizCtrl.h"

#include "ColorUtils.h"

CFlatHorizCtrl::CFlatHorizCtrl(INWValueFormatter* pFormatter, CNWControlSite* pSite, int nKind)
    : CNWControl(pSite), m_pFormatter(pFormatter)
{
    m_rect.SetRect(0, 0, 1, 1);
    m_parts.nVerticalMargin = 2;
    m_parts.nKind = nKind;
    // Both switches start off, so Draw paints neither frame nor background until the creator turns
    // them on.
    SetColors(RGB(64, 64, 64), 0.1, RGB(64, 64, 64), FALSE, RGB(64, 64, 64), FALSE);
}

void CFlatHorizCtrl::SetColors(COLORREF crBar, double dFactor, COLORREF crFrame, BOOL bFrame, COLORREF crBackground,
                               BOOL bBackground)
{
    m_parts.crBar = crBar;
    // The dark shade is worked out only here; setting m_parts.crBar directly leaves it at the old
    // colour.
    m_parts.crDark = DarkenColor(crBar, dFactor);
    m_crFrame = crFrame;
    m_bFrame = bFrame;
    m_crBackground = crBackground;
    m_bBackground = bBackground;
    // Each call resets the indicator, so a different indicator colour must be set afterwards.
    m_crIndicator = RGB(255, 0, 0);
    Invalidate();
}

void CFlatHorizCtrl::SetFormatter(INWValueFormatter* pFormatter)
{
    m_pFormatter = pFormatter;
}

double CFlatHorizCtrl::GetDragSensitivity()
{
    // OnMouseMove passes this to the fader logic; a derived class can override it to change the
    // drag without replacing the handler.
    return 0.45;
}

void CFlatHorizCtrl::GetDisplayText(CString* pText) const
{
    if (pText == nullptr)
        return;
    // Emptied before the formatter is checked, so the caller does not keep an old text. A control
    // named "Pan" whose formatter writes "50%" gives "Pan: 50%".
    pText->Empty();
    if (m_pFormatter == nullptr)
        return;
    CString value;
    m_pFormatter->FormatValue(m_nUserId, static_cast<float>(m_dValue), &value);
    pText->Format(u"%s: %s", m_strName.GetString(), value.GetString());
}

void CFlatHorizCtrl::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    // The fill covers the whole rectangle, so it must come before the frame and the value.
    if (m_bBackground)
        pDC->FillSolidRect(&m_rect, m_crBackground);
    if (m_bFrame)
        pDC->Draw3dRect(&m_rect, m_crFrame, m_crFrame);
    CNWFaderLogic::DrawValueAndTexts(*this, m_parts, pDC);
}

void CFlatHorizCtrl::RecalcLayout()
{
    CNWFaderLogic::RecalcLayout(*this, m_parts);
}

void CFlatHorizCtrl::DrawIndicator(CDC* pDC)
{
    CNWFaderLogic::DrawIndicator(pDC, m_parts.rcMarker, m_crIndicator);
}

void CFlatHorizCtrl::OnLButtonDown(UINT nFlags, POINT pt)
{
    // This and the other input handlers pass the control itself to CNWFaderLogic, so a change to
    // dragging or key handling belongs there.
    CNWFaderLogic::OnLButtonDown(*this, m_parts, nFlags, pt);
}

void CFlatHorizCtrl::OnLButtonUp(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnLButtonUp(*this, nFlags, pt);
}

void CFlatHorizCtrl::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnLButtonDblClk(*this, m_parts, nFlags, pt);
}

void CFlatHorizCtrl::OnMouseMove(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnMouseMove(*this, m_parts, GetDragSensitivity(), nFlags, pt);
}

void CFlatHorizCtrl::OnRButtonUp(UINT nFlags, POINT pt)
{
    CNWFaderLogic::OnRButtonUp(*this, nFlags, pt);
}

BOOL CFlatHorizCtrl::OnKeyAction(int nAction)
{
    return CNWFaderLogic::OnKeyAction(*this, nAction);
}
