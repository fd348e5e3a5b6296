// CNWSpinner: stepping by clicks and endless drags.

#include "CNWSpinner.h"

#include "CBitmapCache.h"
#include "CNWControlSite.h"
#include "CNWTextSelector.h"
#include "NWDraw.h"

#include <cstdlib>

// Both ids start at 0 because SetBitmaps hands them to the cache's Replace, which reads the old id
// before it stores the new one. SetBitmaps also gives the control its size.
CNWSpinner::CNWSpinner(CNWControlSite* pSite, int nBitmapId, int nDisabledBitmapId)
    : CNWControl(pSite), m_nBitmapId(0), m_nDisabledBitmapId(0)
{
    m_dValue = 0.5;
    m_appearance.nTextAlign = 0;
    SetStyleField(NWS_TRANSPARENT, 1);
    SetBitmaps(nBitmapId, nDisabledBitmapId);
}

// Replacing each id with 0 gives back the cache reference it held.
CNWSpinner::~CNWSpinner()
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    pCache->Replace(&m_nBitmapId, 0);
    pCache->Replace(&m_nDisabledBitmapId, 0);
}

void CNWSpinner::SetBitmaps(int nBitmapId, int nDisabledBitmapId)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    pCache->Replace(&m_nBitmapId, nBitmapId);
    pCache->Replace(&m_nDisabledBitmapId, nDisabledBitmapId);
    // The base version is named on purpose: this class's own SetSize does nothing, so an
    // unqualified call would leave the control without the bitmap's size.
    CNWControl::SetSize(GetBitmapSize(pCache->Lookup(nBitmapId)), FALSE);
}

void CNWSpinner::SetSize(SIZE, BOOL) {}

void CNWSpinner::SetLeftRightHalves()
{
    m_bVerticalHalves = FALSE;
}

void CNWSpinner::SetUpperLowerHalves()
{
    m_bVerticalHalves = TRUE;
}

void CNWSpinner::SetHorizontalDrag()
{
    m_bVerticalDrag = FALSE;
}

void CNWSpinner::SetVerticalDrag()
{
    m_bVerticalDrag = TRUE;
}

void CNWSpinner::SetSplit(float fSplit)
{
    m_fSplit = fSplit;
    RecalcLayout();
}

void CNWSpinner::RecalcLayout()
{
    const CRect& r = m_rect;
    int m = m_appearance.nTextMargin;
    // With left 0, right 90 and the default split, xSplit is 60: the button area covers 60 to 90,
    // and a text margin of 4 leaves 4 to 56 for the text.
    int xSplit = r.left + static_cast<int>((r.right - r.left) * m_fSplit);
    m_rcButton.SetRect(xSplit, r.top, r.right, r.bottom);
    m_rcName.SetRect(r.left + m, r.top, xSplit - m, r.bottom);
    m_rcValue = m_rcName;
    bool bName = GetStyleField(NWS_NAME) != 0, bValue = GetStyleField(NWS_VALUE) != 0;
    // A name shown alone is laid out from the whole control and may reach into the button area.
    // With name and value both shown, the text part is halved: in the example above the name gets
    // 4 to 30 and the value 30 to 56.
    if (bName && !bValue)
        m_rcName = AlignedTextRect(r);
    else if (bName && bValue)
    {
        int xMiddle = (r.left + xSplit) / 2;
        m_rcName.right = xMiddle;
        m_rcValue.left = xMiddle;
    }
}

// Writes the rest value straight into the field, past SetValue, so that the return to 0.5 is not
// reported as a step of its own.
void CNWSpinner::Step(double dStep)
{
    SetValue(dStep, TRUE);
    m_dValue = 0.5;
}

void CNWSpinner::OnLButtonDown(UINT nFlags, POINT pt)
{
    m_dValueAtPress = m_dValue;
    CNWControl::OnLButtonDown(nFlags, pt);
    // The matching show comes in OnLButtonUp; the calls are counted, so they have to stay paired.
    if (m_pSite != nullptr)
        m_pSite->ShowCursorCounted(FALSE);
}

void CNWSpinner::OnMouseMove(UINT nFlags, POINT pt)
{
    if (!IsPressed())
    {
        CNWControl::OnMouseMove(nFlags, pt);
        return;
    }
    int nDelta = m_bVerticalDrag ? pt.y - m_ptPress.y : pt.x - m_ptPress.x;
    // A move of one pixel or none is not a drag. This also swallows the move that follows from
    // putting the cursor back on the press point below, which would otherwise count as movement.
    if (std::abs(nDelta) <= 1)
    {
        m_ptMouse = pt;
        return;
    }
    // Set for a disabled control too. It tells OnLButtonUp that the press became a drag, so that
    // the release adds no click step.
    m_bDragging = TRUE;
    // Up is above the press point (vertical) or right of it (horizontal).
    bool bUp = m_bVerticalDrag ? nDelta < 0 : nDelta > 0;
    // One move message gives one step, however far the mouse went: with the press at y 100, a move
    // to y 97 gives a delta of -3 and a single step up.
    if (IsEnabled())
        Step(bUp ? 1.0 : 0.0);
    m_ptMouse = pt;
    if (m_pSite != nullptr)
    {
        // SetCursorPos takes screen coordinates, while the press point is in client ones. With the
        // cursor back there, the next delta is again measured from the press point.
        POINT screen = m_ptPress;
        m_pSite->ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
    }
}

void CNWSpinner::OnLButtonUp(UINT nFlags, POINT pt)
{
    // The middle belongs to up in the vertical case and to down in the horizontal one: from top 0
    // to bottom 20, y 10 steps up; in a button area from 60 to 90, x 75 steps down and x 76 up.
    if (IsEnabled() && !m_bDragging && m_rcButton.PtInRect(pt))
    {
        bool bUp;
        if (m_bVerticalHalves)
            bUp = pt.y <= (m_rect.top + m_rect.bottom) / 2;
        else
            bUp = pt.x > (m_rcButton.left + m_rcButton.right) / 2;
        Step(bUp ? 1.0 : 0.0);
    }
    // Cleared only after the test above has used it, so that the next press starts as a plain
    // click.
    m_bDragging = FALSE;
    CNWControl::OnLButtonUp(nFlags, pt);
    if (m_pSite != nullptr)
        m_pSite->ShowCursorCounted(TRUE);
}

void CNWSpinner::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    CNWControl::OnLButtonDblClk(nFlags, pt);
    m_dValueAtPress = m_dValue;
    // The release that follows a double click does not ask whether the control is pressed, so with
    // this flag clear it still steps when it falls in the button area.
    m_bDragging = FALSE;
    CancelPress();
    if (IsEnabled() && !m_rcButton.PtInRect(pt))
    {
        if (m_pSite != nullptr)
            m_pSite->OnControlClicked(this, nFlags);
        EndEdit();
    }
}

void CNWSpinner::OnRButtonUp(UINT nFlags, POINT pt)
{
    RunContextMenu(nFlags);
    CNWControl::OnRButtonUp(nFlags, pt);
}

BOOL CNWSpinner::OnKeyAction(int nAction)
{
    return KeyStep(nAction);
}

BOOL CNWSpinner::KeyStep(int nAction)
{
    if (!IsEnabled())
        return FALSE;
    switch (nAction)
    {
    // The small, large and end actions of one direction have the same effect, as a step has no
    // size.
    case NWKA_MINIMUM: case NWKA_SMALLDOWN: case NWKA_LARGEDOWN:
        SetValue(m_dMinimum, TRUE);
        break;
    case NWKA_MAXIMUM: case NWKA_SMALLUP: case NWKA_LARGEUP:
        SetValue(m_dMaximum, TRUE);
        break;
    case NWKA_ACTIVATE:
        if (m_pSite != nullptr)
            m_pSite->OnControlClicked(this, 0);
        // A click changes no value, so it leaves before the value is reset below.
        return TRUE;
    default:
        return FALSE;
    }
    m_dValue = (m_dMaximum - m_dMinimum) * 0.5;
    return TRUE;
}

void CNWSpinner::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    {
        // A disabled control without a disabled bitmap is drawn with the normal one. The inner
        // block ends the bitmap DC's life before the bar and the text are drawn.
        int nId = !IsEnabled() && m_nDisabledBitmapId != 0 ? m_nDisabledBitmapId : m_nBitmapId;
        CNWBitmapDC bitmap(pDC, nId);
        if (bitmap.Ok())
            pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), bitmap.DC(), 0, 0, SRCCOPY);
    }
    if (m_bLevelBar)
    {
        CRect bar(m_rect.left + m_rcLevelInset.left, m_rect.top + m_rcLevelInset.top, m_rect.right - m_rcLevelInset.right,
                  m_rect.bottom - m_rcLevelInset.bottom);
        if (bar.Width() > 0 && bar.Height() > 0)
        {
            // Insets of 5 on both sides of a control 90 wide leave a bar of 80, and a fraction of
            // 0.25 fills 20 of it. The fraction is used as it stands, so it has to lie between 0.0
            // and 1.0.
            bar.right = bar.left + static_cast<int>(bar.Width() * m_dLevelFraction);
            pDC->FillSolidRect(&bar, m_crLevelBar);
        }
    }
    if (GetStyleField(NWS_NAME) != 0 || GetStyleField(NWS_VALUE) != 0)
    {
        // Has to live until the texts are drawn, as its end puts the old font and text colour
        // back.
        CNWTextSelector text(this, pDC);
        bool bTransparent = GetStyleField(NWS_TRANSPARENT) != 0;
        COLORREF crOldBk = pDC->SetBkColor(IsEnabled() ? m_appearance.crFace : m_appearance.crFaceDisabled);
        int nOldMode = pDC->SetBkMode(bTransparent ? TRANSPARENT : OPAQUE);
        UINT nFormat = AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
        if (GetStyleField(NWS_NAME) != 0)
        {
            CRect rc = m_rcName;
            pDC->DrawText(m_strName, &rc, nFormat);
        }
        if (GetStyleField(NWS_VALUE) != 0)
        {
            CRect rc = m_rcValue;
            pDC->DrawText(m_strValueText, &rc, nFormat);
        }
        pDC->SetBkMode(nOldMode);
        pDC->SetBkColor(crOldBk);
    }
    DrawStateFrames(pDC);
}
