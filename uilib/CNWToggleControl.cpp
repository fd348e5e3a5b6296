// CNWToggleControl: toggling on press or release, the context menu and the keys.

#include "CNWToggleControl.h"

#include "CNWControlSite.h"

CNWToggleControl::CNWToggleControl(CNWControlSite* pSite, BOOL bToggleOnRelease)
    : CNWControl(pSite), m_bToggleOnRelease(bToggleOnRelease)
{
    m_dValue = 0.0;
}

void CNWToggleControl::OnLButtonDown(UINT nFlags, POINT pt)
{
    if (!m_bToggleOnRelease && IsEnabled())
    {
        // The value changes before the click is reported, so the site already finds the new state
        // when OnControlClicked runs.
        SetCheck(m_dValue < 0.5, TRUE);
        if (m_pSite != nullptr)
            m_pSite->OnControlClicked(this, nFlags);
    }
    Invalidate();
    CNWControl::OnLButtonDown(nFlags, pt);
}

void CNWToggleControl::OnLButtonUp(UINT nFlags, POINT pt)
{
    if (m_bToggleOnRelease && IsEnabled())
    {
        SetCheck(m_dValue < 0.5, TRUE);
        // Only the click depends on where the mouse is released; the toggle above has been done by
        // then.
        if (m_rect.PtInRect(pt) && m_pSite != nullptr)
            m_pSite->OnControlClicked(this, nFlags);
    }
    Invalidate();
    CNWControl::OnLButtonUp(nFlags, pt);
}

void CNWToggleControl::OnRButtonUp(UINT nFlags, POINT pt)
{
    RunContextMenu(nFlags);
    CNWControl::OnRButtonUp(nFlags, pt);
}

BOOL CNWToggleControl::OnKeyAction(int nAction)
{
    if (!IsEnabled())
        return FALSE;
    // With a range of 0.0 to 1.0 the middle is 0.5, and a value of exactly 0.5 counts as on.
    double dMiddle = (m_dMaximum - m_dMinimum) * 0.5;
    bool bOn = m_dValue >= dMiddle;
    switch (nAction)
    {
    case NWKA_MINIMUM: case NWKA_SMALLDOWN: case NWKA_LARGEDOWN:
    case NWKA_MAXIMUM: case NWKA_SMALLUP: case NWKA_LARGEUP:
    {
        bool bWantOn = nAction == NWKA_MAXIMUM || nAction == NWKA_SMALLUP || nAction == NWKA_LARGEUP;
        // The key still counts as handled when the control is on the wanted side already, but
        // neither a change nor a click is reported.
        if (bOn == bWantOn)
            return TRUE;
        SetCheck(bWantOn, TRUE);
        break;
    }
    case NWKA_ACTIVATE:
        SetCheck(m_dValue < dMiddle, TRUE);
        break;
    default:
        // Returns directly, so an action this class does not know causes no click here.
        return CNWControl::OnKeyAction(nAction);
    }
    if (m_pSite != nullptr)
        m_pSite->OnControlClicked(this, 0);
    return TRUE;
}

CString CNWToggleControl::GetCaption() const
{
    return m_strValueText;
}

void CNWToggleControl::SetCaption(LPCTSTR lpszCaption)
{
    // A null caption is stored as an empty text.
    m_strValueText = lpszCaption != nullptr ? lpszCaption : u"";
    Invalidate();
}
