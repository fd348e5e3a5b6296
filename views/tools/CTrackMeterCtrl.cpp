// CTrackMeterCtrl: the strips' level meter.

#include "CTrackMeterCtrl.h"

#include <algorithm>
#include <cmath>

// Draws the level bars, peak marks, clip lamps and scale labels from the fractions and levels the
// base class holds. Draw asks GetScaleLength for the bar height and GetSixDbLineY for the colour
// change, then paints the channels from left to right, with the labels last and on top. All
// heights are measured upwards from the bottom edge, while the y values they turn into grow
// downwards.
CTrackMeterCtrl::CTrackMeterCtrl(CNWControlSite* pSite) : CNWMeterCtrl(pSite) {}

CTrackMeterCtrl::~CTrackMeterCtrl() = default;

int CTrackMeterCtrl::GetScaleLength()
{
    // A control 5 pixels high or less gives 0, at which Draw paints nothing.
    return std::max(0, static_cast<int>(m_rect.Height()) - 5);
}

int CTrackMeterCtrl::GetSixDbLineY()
{
    const float fFloor = GetScaleFloor();
    const int nHeight = GetScaleLength();
    // A floor of 0 dB or more has no -6 dB line above it and could divide by zero; the bottom edge
    // is answered, which puts the whole bar in the upper colour.
    if (fFloor >= 0.0f)
        return m_rect.bottom;
    // With a floor of -60 dB and a bar height of 120, 120 * -54 / -60 = 108, so the line lies 108
    // pixels above the bottom.
    return m_rect.bottom - static_cast<int>(static_cast<float>(nHeight) * (fFloor + 6.0f) / fFloor);
}

namespace
{
int RoundHalfUp(float f)
{
    return static_cast<int>(std::floor(f + 0.5f));
}
}  // namespace

void CTrackMeterCtrl::GetPeakMarks(int nChannel, int* pnFirst, int* pnSecond)
{
    const int nHeight = GetScaleLength();
    const int nFlags = GetMeterFlags();
    // Callers must preset both outputs, as Draw does with 0, because a mark that does not apply is
    // not written.
    if (pnFirst && (nFlags & VU_MODE_PEAK) && (nFlags & VU_MODE_RMS) && GetPeakFraction(nChannel) > 0.0f)
        *pnFirst = RoundHalfUp(static_cast<float>(nHeight) * GetPeakFraction(nChannel));
    if (pnSecond && (nFlags & VU_MODE_HOLD) && GetHoldFraction(nChannel) > 0.0f)
        *pnSecond = RoundHalfUp(static_cast<float>(nHeight) * GetHoldFraction(nChannel));
}

int CTrackMeterCtrl::GetLabelColumnWidth(CDC* pDC)
{
    // Measured only while no positive width is stored. The height stored with it is what Draw uses
    // to centre the labels.
    if (m_sizeLabel.cx <= 0 && pDC)
    {
        CFont* pOld = GetSmallFont() ? pDC->SelectObject(GetSmallFont()) : nullptr;
        m_sizeLabel = pDC->GetTextExtent(CString(u"-88"));
        if (pOld)
            pDC->SelectObject(pOld);
    }
    return m_sizeLabel.cx;
}

void CTrackMeterCtrl::Draw(CDC* pDC)
{
    if (!IsVisible() || pDC == nullptr || !pDC->RectVisible(&m_rect))
        return;
    // No channel or no bar: nothing to divide the width or the height by.
    const int n = GetChannelCount();
    const int nHeight = GetScaleLength();
    if (n <= 0 || nHeight <= 0)
        return;
    // The column width stays fractional so that rounding does not add up. A control 12 wide with 3
    // channels has w = 3.33 and columns starting at 1, 4 and 7; the last one ends at the right
    // margin whatever the rounding.
    const double w = static_cast<double>(m_rect.Width() - 2) / n;
    const int nSixDb = GetSixDbLineY();
    const int m = m_rect.bottom - 1;
    const NWAppearance& look = GetAppearance();
    const COLORREF crOldBk = pDC->GetBkColor();
    const int nFlags = GetMeterFlags();
    for (int i = 0; i < n; ++i)
    {
        const int x0 = m_rect.left + 1 + static_cast<int>(i * w);
        const int x1 = i == n - 1 ? m_rect.right - 1 : x0 + static_cast<int>(std::lround(w));
        const float fBar = (nFlags & VU_MODE_RMS) ? GetRmsFraction(i) : GetPeakFraction(i);
        const int b = RoundHalfUp(static_cast<float>(nHeight) * fBar);
        const int t = m - b;
        // With the line at y 12 and m at 119, a bar top at 5 fills 12 to 119 in the lower colour
        // and 5 to 12 in the upper one; a top at 50 fills only 50 to 119.
        const int nLowerTop = std::max(nSixDb, t);
        if (nLowerTop < m)
            pDC->FillSolidRect(CRect(x0, nLowerTop, x1, m), look.crFace);
        if (t < nSixDb)
            pDC->FillSolidRect(CRect(x0, t, x1, nSixDb), look.crFaceOn);
        int nFirst = 0, nSecond = 0;
        GetPeakMarks(i, &nFirst, &nSecond);
        for (int p : {nFirst, nSecond})
            if (p > 0)
                pDC->FillSolidRect(CRect(x0, m_rect.bottom - 2 - p, x1, m_rect.bottom - p), look.crTextOn);
        // The clip lamp: the level shown first (the peak, else the RMS level), in dB.
        const CVUMeterLevel& level = GetLevel(i);
        BOOL bClip = FALSE;
        if (nFlags & VU_MODE_PEAK)
            bClip = level.peak > m_fClipThreshold;
        else if (nFlags & VU_MODE_RMS)
            bClip = level.sumsq > m_fClipThreshold;
        if (bClip)
            pDC->FillSolidRect(CRect(x0, m_rect.top + 1, x1, m_rect.top + 4), look.crText);
    }
    if (GetStyleField(NWS_VALUE) != 0)
    {
        CFont* pOldFont = GetSmallFont() ? pDC->SelectObject(GetSmallFont()) : nullptr;
        // Must come before the labels are drawn, since it also fills in m_sizeLabel.cy.
        const int nLabelWidth = GetLabelColumnWidth(pDC);
        const CRect column(m_rect.right - 1 - nLabelWidth, m_rect.top, m_rect.right - 1, m_rect.bottom);
        if (pDC->RectVisible(&column))
        {
            const int nOldMode = pDC->SetBkMode(TRANSPARENT);
            const COLORREF crOldText = pDC->SetTextColor(look.crText);
            for (const CTick& tick : GetTicks())
            {
                CString text;
                text.Format(u"%d", static_cast<int>(tick.fDb));
                pDC->TextOut(column.left, m_rect.bottom - 1 - tick.nOffset - m_sizeLabel.cy / 2, text);
            }
            pDC->SetTextColor(crOldText);
            pDC->SetBkMode(nOldMode);
        }
        if (pOldFont)
            pDC->SelectObject(pOldFont);
    }
    // FillSolidRect leaves its own colour as the background colour, so the caller's is put back.
    pDC->SetBkColor(crOldBk);
}
