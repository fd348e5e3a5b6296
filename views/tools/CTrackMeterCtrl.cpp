// CTrackMeterCtrl: the strips' level meter.

#include "CTrackMeterCtrl.h"

#include <algorithm>
#include <cmath>

CTrackMeterCtrl::CTrackMeterCtrl(CNWControlSite* pSite) : CNWMeterCtrl(pSite) {}

CTrackMeterCtrl::~CTrackMeterCtrl() = default;

int CTrackMeterCtrl::GetScaleLength()
{
    return std::max(0, static_cast<int>(m_rect.Height()) - 5);
}

int CTrackMeterCtrl::GetSixDbLineY()
{
    const float fFloor = GetScaleFloor();
    const int nHeight = GetScaleLength();
    if (fFloor >= 0.0f)
        return m_rect.bottom;
    return m_rect.bottom - static_cast<int>(static_cast<float>(nHeight) * (fFloor + 6.0f) / fFloor);
}

namespace
{
int RoundHalfUp(float f)
{
    return static_cast<int>(std::floor(f + 0.5f));
}

// A level record's peak in dB (power for float audio), as the base's fractions read it.
float PeakDb(const CVUMeterLevel& level)
{
    return level.peak > 0.0f ? 10.0f * std::log10(level.peak) : -200.0f;
}
}  // namespace

void CTrackMeterCtrl::Draw(CDC* pDC)
{
    if (!IsVisible() || pDC == nullptr || !pDC->RectVisible(&m_rect))
        return;
    const int n = std::max(1, GetChannelCount());
    const int nHeight = GetScaleLength();
    const double w = static_cast<double>(m_rect.Width() - 2) / n;
    const int nSixDb = GetSixDbLineY();
    const int m = m_rect.bottom - 1;
    const NWAppearance& look = GetAppearance();
    const COLORREF crOldBk = pDC->GetBkColor();
    for (int i = 0; i < n; ++i)
    {
        const int x0 = m_rect.left + 1 + static_cast<int>(i * w);
        const int x1 = i == n - 1 ? m_rect.right - 1 : x0 + static_cast<int>(std::lround(w));
        const int b = RoundHalfUp(static_cast<float>(nHeight) * GetPeakFraction(i));
        const int t = m - b;
        const int nLowerTop = std::max(nSixDb, t);
        if (nLowerTop < m)
            pDC->FillSolidRect(CRect(x0, nLowerTop, x1, m), look.crFace);
        if (t < nSixDb)
            pDC->FillSolidRect(CRect(x0, t, x1, nSixDb), look.crFaceOn);
        const int p = RoundHalfUp(static_cast<float>(nHeight) * GetHoldFraction(i));
        if (p > 0)
            pDC->FillSolidRect(CRect(x0, m_rect.bottom - 2 - p, x1, m_rect.bottom - p), look.crTextOn);
        if (PeakDb(GetLevel(i)) > m_fClipThreshold)
            pDC->FillSolidRect(CRect(x0, m_rect.top + 1, x1, m_rect.top + 4), look.crText);
    }
    pDC->SetBkColor(crOldBk);
}
