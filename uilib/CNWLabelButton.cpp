// CNWLabelButton: a text button on a coloured background.

#include "CNWLabelButton.h"

#include "CNWTextSelector.h"
#include "NWDraw.h"

// Draws a button as its name over a filled face, with the colours chosen in the order disabled,
// on, normal. The inherited value decides the on look, from 0.5 upwards. Draw fills the face,
// writes the name, adds the state frames and puts its own frame last, so that it lies on top.
// SetFrameStyle only stores the frame's look and invalidates.
CNWLabelButton::CNWLabelButton(CNWControlSite* pSite, BOOL bToggleOnRelease) : CNWToggleControl(pSite, bToggleOnRelease)
{
    m_appearance.nTextAlign = 1;
}

void CNWLabelButton::SetFrameStyle(COLORREF crFrame, int nFrame, int nKind)
{
    m_crFrame = crFrame;
    // Only the two lowest bits count: 4 becomes 0 and gives no frame, while 1, 2 and 3 draw the
    // same one.
    m_nFrame = nFrame & 3;
    m_nFrameKind = nKind;
    Invalidate();
}

void CNWLabelButton::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    const NWAppearance& a = m_appearance;
    COLORREF crFace = a.crFace, crText = a.crText;
    bool bOn = false;
    if (!IsEnabled())
    {
        crFace = a.crFaceDisabled;
        crText = a.crTextDisabled;
    }
    else if (m_dValue >= 0.5)
    {
        crFace = a.crFaceOn;
        crText = a.crTextOn;
        bOn = true;
    }
    bool bTransparent = GetStyleField(NWS_TRANSPARENT) != 0;
    COLORREF crOldBk = pDC->SetBkColor(crFace);
    // With ETO_OPAQUE the empty text fills the rectangle in the background colour. A transparent
    // button is filled only while on, and bOn stays false for a disabled one.
    if (!bTransparent || bOn)
        pDC->ExtTextOut(m_rect.left, m_rect.top, ETO_OPAQUE, &m_rect, u"", 0, nullptr);
    if (GetStyleField(NWS_NAME) != 0)
    {
        CNWTextSelector text(this, pDC);
        COLORREF crOldText = pDC->SetTextColor(crText);
        int nOldMode = pDC->SetBkMode(bTransparent ? TRANSPARENT : OPAQUE);
        CRect rc = AlignedTextRect(m_rect);
        pDC->DrawText(m_strName, &rc, AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        pDC->SetBkMode(nOldMode);
        pDC->SetTextColor(crOldText);
    }
    pDC->SetBkColor(crOldBk);
    DrawStateFrames(pDC);
    if (m_nFrame != 0)
    {
        // On the rectangle less one pixel at the right and bottom: the last column and row of
        // the frame are right - 2 and bottom - 2.
        int l = m_rect.left, t = m_rect.top, r = m_rect.right - 2, b = m_rect.bottom - 2;
        CPen pen(PS_SOLID, 1, m_crFrame);
        CPen* pOld = pDC->SelectObject(&pen);
        if (m_nFrameKind == 1)
        {
            POINT pts[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
            pDC->Polyline(pts, 5);
        }
        else
        {
            // The edges without their corner pixels, and one pixel diagonally inside each corner.
            pDC->MoveTo(l + 1, t);
            // LineTo leaves out its end point: with l = 0 and r = 18 the edge covers pixels 1 to
            // 17 and both corners stay open.
            pDC->LineTo(r, t);
            pDC->MoveTo(l + 1, b);
            pDC->LineTo(r, b);
            pDC->MoveTo(l, t + 1);
            pDC->LineTo(l, b);
            pDC->MoveTo(r, t + 1);
            pDC->LineTo(r, b);
            for (POINT p : {POINT{l + 1, t + 1}, POINT{r - 1, t + 1}, POINT{r - 1, b - 1}, POINT{l + 1, b - 1}})
                pDC->SetPixel(p, m_crFrame);
        }
        // The pen has to leave the DC before its destructor runs, because GDI does not delete a
        // selected pen.
        pDC->SelectObject(pOld);
    }
}
