// CNWFaderLogic: the shared layout, drawing and dragging of the horizontal faders.

#include "CNWFaderLogic.h"

#include "CNWControl.h"
#include "CNWControlSite.h"
#include "CNWTextSelector.h"
#include "ColorUtils.h"
#include "GradientFill.h"
#include "NWDraw.h"

#include <algorithm>

// Lays out, draws and drags a fader on behalf of a control that passes itself in, with the
// per-fader settings and rectangles kept in CNWFaderParts. RecalcLayout must run before drawing,
// which uses its text rectangles. A drag starts in OnLButtonDown, which hides the cursor, turns
// each horizontal movement into a change of value in OnMouseMove, and ends in OnLButtonUp, which
// shows the cursor again. The qualified CNWControl calls bypass virtual dispatch, so an override
// that forwards here is not entered again.
void CNWFaderLogic::RecalcLayout(CNWControl& c, CNWFaderParts& parts)
{
    const CRect& r = c.m_rect;
    int m = c.m_appearance.nTextMargin;
    parts.rcName = parts.rcValue = r;
    parts.rcName.DeflateRect(m, 0);
    parts.rcValue.DeflateRect(m, 0);
    if (c.GetStyleField(NWS_NAME) != 0 && c.GetStyleField(NWS_VALUE) != 0)
    {
        // Name and value share the width, half each. With left 10, right 110 and a margin of 4,
        // the name gets 14 to 60 and the value 60 to 106.
        int xMiddle = (r.left + r.right) / 2;
        parts.rcName.right = xMiddle;
        parts.rcValue.left = xMiddle;
    }
    parts.rcMarker.SetRect(r.left, r.top + 1, r.left + 3, r.bottom - 1);
}

void CNWFaderLogic::DrawIndicator(CDC* pDC, const CRect& rcMarker, COLORREF crFill)
{
    NWDrawIndicatorRect(pDC, rcMarker, crFill);
}

void CNWFaderLogic::DrawValueAndTexts(CNWControl& c, const CNWFaderParts& parts, CDC* pDC)
{
    // Paired with RestoreDC at the end, so the background mode set here does not leak into the
    // caller's DC.
    int nSaved = pDC->SaveDC();
    pDC->SetBkMode(TRANSPARENT);
    HDC hdc = pDC->m_hDC;
    CRect area(c.m_rect.left + parts.nLeftMargin + 2, c.m_rect.top + parts.nVerticalMargin, c.m_rect.right - parts.nRightMargin - 2,
               c.m_rect.bottom - parts.nVerticalMargin);
    int W = area.Width();
    double R = c.m_dMaximum - c.m_dMinimum;
    double v = std::max(c.m_dValue, c.m_dMinimum);
    // A range of no width has no position to show.
    if (R > 0.0)
    {
        // A kind without a case, such as 2, shows no value graphic, only the texts.
        switch (parts.nKind)
        {
        case 0:
        {
            CRect bar = area;
            // The bar's length is the value's share of the range: with W 200, a range of -10 to 10
            // and a value of 5, it is 200 * 15 / 20 = 150 pixels.
            bar.right = area.left + static_cast<int>(W * (v - c.m_dMinimum) / R);
            if (parts.bGradient)
                FillGradientV(hdc, &bar, parts.crDark, parts.crBar, CLR_INVALID);
            else
            {
                COLORREF crAt = BlendColor(parts.crDark, parts.crBar, static_cast<int>(v * 100), static_cast<int>(R) * 100);
                FillGradientH(hdc, &bar, parts.crDark, crAt, CLR_INVALID);
            }
            break;
        }
        case 1:
        {
            int x = area.left + static_cast<int>(W * v / R - 2);
            CRect marker(x, area.top, x + 4, area.bottom);
            if (parts.bGradient)
                FillGradientV(hdc, &marker, parts.crDark, parts.crBar, CLR_INVALID);
            else
                pDC->FillSolidRect(&marker, parts.crBar);
            break;
        }
        case 3:
        {
            CRect inner = area;
            inner.DeflateRect(2, 0);
            int nCentre = inner.left + static_cast<int>(R * 0.5 * W / R);
            int xValue = inner.left + static_cast<int>(W * v / R);
            if (v > R * 0.5)
            {
                CRect bar(nCentre - 2, inner.top, xValue + 2, inner.bottom);
                FillGradientH(hdc, &bar, parts.crDark, parts.crBar, CLR_INVALID);
            }
            else
            {
                CRect bar(xValue - 2, inner.top, nCentre + 2, inner.bottom);
                // Near the middle the bar is only a few pixels wide and gets one solid colour. For
                // a range of 0 to 100 that is from about 49.75 to 50.25.
                if (v >= R * 0.4975124 && v <= R * 0.5025126)
                    pDC->FillSolidRect(&bar, parts.crDark);
                else
                    FillGradientH(hdc, &bar, parts.crBar, parts.crDark, CLR_INVALID);
            }
            break;
        }
        case 4:
        {
            CRect inner = area;
            inner.DeflateRect(2, 0);
            // Here v itself is the fraction of the half width. With W 200 and v 0.25, t is 25, and
            // two marks of 2 pixels stand with their outer edges 25 pixels either side of the
            // middle.
            int t = static_cast<int>(v * W * 0.5);
            int nMiddle = (inner.left + inner.right) / 2;
            CRect left(nMiddle - t, inner.top, nMiddle - t + 2, inner.bottom);
            CRect right(nMiddle + t - 2, inner.top, nMiddle + t, inner.bottom);
            FillGradientH(hdc, &left, parts.crDark, parts.crBar, CLR_INVALID);
            FillGradientH(hdc, &right, parts.crDark, parts.crBar, CLR_INVALID);
            break;
        }
        default:
            break;
        }
    }
    bool bActive = c.GetStateField(NWST_ACTIVE) != 0;
    bool bValueText = c.GetStyleField(NWS_VALUE) != 0;
    {
        // The block ends the selector's life before the indicator, border and frames are drawn.
        CNWTextSelector text(&c, pDC);
        if (bValueText)
        {
            CString str = c.m_strValueText;
            if (parts.bPercent)
                str += u"%";
            // The percent sign is already added, so an inactive control shows it inside the
            // parentheses, as in (50%).
            if (!bActive)
                str = u"(" + str + u")";
            CRect rc = parts.rcValue;
            pDC->DrawText(str, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        if (c.GetStyleField(NWS_NAME) != 0)
        {
            // A name over the length limit gives way to the display name; DT_END_ELLIPSIS below
            // shortens whatever still does not fit.
            CString str = c.m_strName.GetLength() > c.m_appearance.nLongNameLimit ? c.m_strDisplayName : c.m_strName;
            if (c.GetStateField(NWST_ALTERNATE) != 0)
                str += u"+";
            // The name is put in parentheses only when no value text is there to carry them.
            if (!bValueText && !bActive)
                str = u"(" + str + u")";
            CRect rc = parts.rcName;
            pDC->DrawText(str, &rc, c.AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
    if (c.GetStateField(NWST_INDICATOR) != 0)
        c.DrawIndicator(pDC);
    if (c.GetStateField(NWST_FOCUS) != 0 && c.GetStyleField(NWS_FOCUSBORDER) != 0)
        c.DrawBorder3d(pDC);
    if (c.GetStateField(NWST_HIGHLIGHT) != 0)
    {
        if (c.GetStateField(NWST_WIDEHIGHLIGHT) != 0)
            c.DrawHighlightFrameWide(pDC);
        else
            c.DrawHighlightFrame(pDC);
    }
    pDC->RestoreDC(nSaved);
}

void CNWFaderLogic::OnLButtonDown(CNWControl& c, CNWFaderParts& parts, UINT nFlags, POINT pt)
{
    if (!c.IsEnabled())
        return;
    parts.dValueAtPress = c.m_dValue;
    c.CNWControl::OnLButtonDown(nFlags, pt);
    if (CNWControlSite* pSite = c.m_pSite)
        pSite->ShowCursorCounted(FALSE);
    if (c.GetStyleField(NWS_MOUSETIP) != 0)
        c.ShowMouseTip(CPoint(c.m_rect.left, c.m_rect.bottom));
}

// Dragging is relative: each move adds to the current value. With a range of 100 and a sensitivity
// of 1, 32 pixels add 100 * 32 / 128 = 25, and the sum is clamped to the range.
void CNWFaderLogic::OnMouseMove(CNWControl& c, CNWFaderParts&, double dSensitivity, UINT nFlags, POINT pt)
{
    double R = c.m_dMaximum - c.m_dMinimum;
    if (!c.IsEnabled() || !c.IsPressed() || R <= 0.0)
    {
        c.CNWControl::OnMouseMove(nFlags, pt);
        return;
    }
    int dx = pt.x - c.m_ptPress.x;
    double dValue = c.m_dValue + R * (dSensitivity * dx) / 128.0;
    c.SetValue(std::max(c.m_dMinimum, std::min(c.m_dMaximum, dValue)), TRUE);
    if (c.GetStyleField(NWS_MOUSETIP) != 0)
        c.UpdateMouseTip(nullptr);
    // Putting the cursor back makes the next dx count from the press point again; otherwise the
    // same distance would be added twice. The move message this causes has a dx of 0, and the test
    // keeps it from setting the cursor once more.
    if (dx != 0 && c.m_pSite != nullptr)
    {
        POINT screen = c.m_ptPress;
        c.m_pSite->ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
    }
    c.m_ptMouse = pt;
}

void CNWFaderLogic::OnLButtonUp(CNWControl& c, UINT nFlags, POINT pt)
{
    c.CNWControl::OnLButtonUp(nFlags, pt);
    if (c.m_pSite != nullptr)
        c.m_pSite->ShowCursorCounted(TRUE);
    if (c.GetStyleField(NWS_MOUSETIP) != 0)
        c.HideMouseTip();
}

void CNWFaderLogic::OnLButtonDblClk(CNWControl& c, CNWFaderParts& parts, UINT nFlags, POINT pt)
{
    c.CNWControl::OnLButtonDblClk(nFlags, pt);
    // The second press of a double click must not go on as a drag.
    c.CancelPress();
    // Read after the base call, which may have led to a new value.
    parts.dValueAtPress = c.m_dValue;
}

// The context state lasts just as long as the site's call. The menu is destroyed on return, so the
// host must finish tracking it within OnControlContextMenu.
void CNWFaderLogic::OnRButtonUp(CNWControl& c, UINT nFlags, POINT pt)
{
    c.m_ptPress = pt;
    c.SetStateField(NWST_CONTEXT, 1);
    CMenu menu;
    menu.CreatePopupMenu();
    if (c.m_pSite != nullptr)
        c.m_pSite->OnControlContextMenu(&c, nFlags, &menu);
    c.SetStateField(NWST_CONTEXT, 0);
    menu.DestroyMenu();
}

BOOL CNWFaderLogic::OnKeyAction(CNWControl& c, int nAction)
{
    if (!c.IsEnabled())
        return FALSE;
    // Activation by key is reported as a click with no mouse flags, and counts as handled even
    // without a site.
    if (nAction == NWKA_ACTIVATE)
    {
        if (c.m_pSite != nullptr)
            c.m_pSite->OnControlClicked(&c, 0);
        return TRUE;
    }
    return c.CNWControl::OnKeyAction(nAction);
}
