// CNWMeterCtrl: polling a meter source, fractions on a dB scale and the scale's ticks.

#include "CNWMeterCtrl.h"

#include "CNWControlSite.h"

#include <algorithm>
#include <cmath>

namespace
{
// The lowest dB of each scale mode; every scale tops out at 0 dB.
const float kScaleFloors[CNWMeterCtrl::kScaleModes] = {-90.0f, -78.0f, -60.0f, -42.0f, -24.0f, -12.0f};
// Lies below the lowest scale floor, so Fraction turns it into 0 in every scale mode.
const float kNoLevel = -100.0f;

// Places a dB level linearly between the floor (0) and 0 dB (1), and holds it within those ends.
// With a floor of -24, a level of -6 gives (-24 + 6) / -24 = 0.75. The floor is the divisor and
// must not be 0.
float Fraction(float fFloor, float fLevel)
{
    float f = (fFloor - fLevel) / fFloor;
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN gives 0
}
}  // namespace

// Current and previous levels start out equal, so HasChanged finds no difference until a poll
// reads something new.
CNWMeterCtrl::CNWMeterCtrl(CNWControlSite* pSite) : CNWControl(pSite)
{
    for (int c = 0; c < kMaxChannels; ++c)
    {
        m_current[c] = m_previous[c] = CVUMeterLevel{kNoLevel, kNoLevel, kNoLevel};
        m_currentPeaks[c] = m_previousPeaks[c] = CVUMeterLevel{kNoLevel, 0.0f, 0.0f};
    }
    SetStyleField(NWS_NAME, 0);
    m_appearance.crText = RGB(179, 184, 197);
}

CNWMeterCtrl::~CNWMeterCtrl() = default;

float CNWMeterCtrl::ScaleFloor(int nMode)
{
    // A mode out of range falls back to index 4, the -24 dB scale, which is also the initial mode.
    return kScaleFloors[nMode < 0 || nMode >= kScaleModes ? 4 : nMode];
}

float CNWMeterCtrl::GetScaleFloor() const
{
    return ScaleFloor(m_nScaleMode);
}

// A channel out of range reads the nearest valid entry. Entries from the channel count upwards
// read 0, because SetChannelCount clears the whole array and ComputeFractions fills only the
// channels in use.
float CNWMeterCtrl::GetPeakFraction(int nChannel) const
{
    return m_fPeakFractions[Clamp(nChannel)];
}

float CNWMeterCtrl::GetRmsFraction(int nChannel) const
{
    return m_fRmsFractions[Clamp(nChannel)];
}

float CNWMeterCtrl::GetHoldFraction(int nChannel) const
{
    return m_fHoldFractions[Clamp(nChannel)];
}

void CNWMeterCtrl::SetMeterSource(IVUMeter* pSource)
{
    if (pSource == m_pSource.p)
        return;
    m_pSource = nullptr;
    if (pSource == nullptr)
        return;
    m_pSource = pSource;
    // SetMeterFlags may have been called while there was no source, so the stored flags are handed
    // over here.
    m_pSource->SetMode(m_nMeterFlags);
    if (SUCCEEDED(m_pSource->GetFormat(&m_format)))
    {
        // A source with more than 11 channels is cut to 11, the size of the level arrays; one that
        // reports 0 leaves the count alone.
        int n = std::min<int>(m_format.nChannels, kMaxChannels);
        if (n != 0)
            SetChannelCount(n);
    }
}

int CNWMeterCtrl::SetMeterFlags(int nFlags)
{
    m_nMeterFlags = nFlags;
    if (m_pSource == nullptr)
        return 1;
    return static_cast<int>(m_pSource->SetMode(nFlags));
}

void CNWMeterCtrl::SetShowHold(BOOL bShowHold)
{
    m_bShowHold = bShowHold ? 1 : 0;
}

void CNWMeterCtrl::SetScaleMode(int nMode)
{
    if (nMode < 0 || nMode >= kScaleModes || nMode == m_nScaleMode)
        return;
    m_nScaleMode = nMode;
    BuildScale();
    Invalidate();
}

void CNWMeterCtrl::SetChannelCount(int n)
{
    std::fill(std::begin(m_fPeakFractions), std::end(m_fPeakFractions), 0.0f);
    std::fill(std::begin(m_fRmsFractions), std::end(m_fRmsFractions), 0.0f);
    std::fill(std::begin(m_fHoldFractions), std::end(m_fHoldFractions), 0.0f);
    m_nChannels = std::max(0, std::min(kMaxChannels, n));
}

void CNWMeterCtrl::ResetPeaks()
{
    if (m_pSource != nullptr)
        m_pSource->ResetMaxLevels();
    // What is drawn comes from the last poll, and the next poll sees the peaks cleared here: a
    // meter that shows nothing (no bar, no peak or hold mark, no held peak above the floor)
    // would only draw the same empty bars again, and the bus strips reset their idle meters
    // ten times a second.
    if (!IsVisible())
        return;
    const float fFloor = GetScaleFloor();
    for (int c = 0; c < m_nChannels; ++c)
    {
        if (m_fPeakFractions[c] > 0.0f || m_fRmsFractions[c] > 0.0f || m_fHoldFractions[c] > 0.0f ||
            m_previousPeaks[c].peak > fFloor)
        {
            Invalidate();
            return;
        }
    }
}

void CNWMeterCtrl::SetVisible(BOOL bVisible)
{
    // Has to be tested before the base call, after which the change from hidden to shown can no
    // longer be seen.
    if (bVisible && !IsVisible() && m_pSource != nullptr)
        m_pSource->ResetLevels();
    CNWControl::SetVisible(bVisible);
}

// Reads the source and goes on only when HasChanged finds a difference from the stored levels. A
// visible meter then gets new fractions and a repaint of its dirty rectangle; a hidden one only
// has its stored levels brought up to date.
void CNWMeterCtrl::Poll()
{
    if (m_pSource == nullptr || FAILED(m_pSource->GetFormat(&m_format)) || m_format.nChannels == 0)
        return;
    int n = std::min<int>(m_format.nChannels, kMaxChannels);
    if (n != m_nChannels)
        SetChannelCount(n);
    m_pSource->GetLevels(m_nChannels, m_current);
    // Peaks are read on request, or when the hold is shown while the mode flags lack VU_MODE_HOLD.
    // Otherwise m_currentPeaks keeps its last values.
    if (m_bUseSourcePeaks || (m_bShowHold && !(m_nMeterFlags & VU_MODE_HOLD)))
        m_pSource->GetMaxLevels(m_nChannels, m_currentPeaks);
    if (!HasChanged())
        return;
    if (IsVisible())
    {
        ComputeFractions();
        if (m_pSite != nullptr)
        {
            CRect rc = GetDirtyRect();
            m_pSite->InvalidateControl(this, &rc);
        }
    }
    // Must follow HasChanged, which compares against these copies; copied earlier, they would hide
    // every change.
    std::copy(m_current, m_current + m_nChannels, m_previous);
    std::copy(m_currentPeaks, m_currentPeaks + m_nChannels, m_previousPeaks);
}

BOOL CNWMeterCtrl::HasChanged()
{
    for (int c = 0; c < m_nChannels; ++c)
    {
        const CVUMeterLevel &cur = m_current[c], &prev = m_previous[c];
        // The held peak counts whatever the mode is, but peak, hold and sumsq count only when
        // their flag is set, so a level that is not in use causes no repaint.
        if (m_currentPeaks[c].peak != m_previousPeaks[c].peak || ((m_nMeterFlags & VU_MODE_PEAK) && cur.peak != prev.peak) ||
            ((m_nMeterFlags & VU_MODE_HOLD) && cur.hold != prev.hold) || ((m_nMeterFlags & VU_MODE_RMS) && cur.sumsq != prev.sumsq))
            return TRUE;
    }
    return FALSE;
}

void CNWMeterCtrl::ComputeFractions()
{
    float fFloor = GetScaleFloor();
    for (int c = 0; c < m_nChannels; ++c)
    {
        // A fraction whose flag is off keeps its last value. The hold depends on m_bShowHold
        // instead of a mode flag.
        if (m_nMeterFlags & VU_MODE_PEAK)
            m_fPeakFractions[c] = Fraction(fFloor, m_current[c].peak);
        if (m_nMeterFlags & VU_MODE_RMS)
            m_fRmsFractions[c] = Fraction(fFloor, m_current[c].sumsq);
        if (m_bShowHold)
            m_fHoldFractions[c] = Fraction(fFloor, m_current[c].hold);
    }
}

void CNWMeterCtrl::BuildScale()
{
    m_ticks.clear();
    int nLength = GetScaleLength();
    // A scale under 12 pixels gets no ticks at all.
    if (nLength < 12)
        return;
    int nFirst, nStep;
    switch (m_nScaleMode)
    {
    case 0: case 1: nFirst = -6; nStep = 12; break;
    case 2: nFirst = -6; nStep = 6; break;
    case 5: nFirst = -2; nStep = 2; break;
    default: nFirst = -3; nStep = 3; break;
    }
    // Short scales thin out the ticks but keep the first one: in mode 4 the step of 3 dB becomes 6
    // below 72 pixels and 12 below 30.
    if (nLength < 30)
        nStep *= 4;
    else if (nLength < 72)
        nStep *= 2;
    float fFloor = GetScaleFloor();
    // Runs from the top down and stops before the floor, which gets no tick of its own.
    for (int nTick = nFirst; static_cast<float>(nTick) > fFloor; nTick -= nStep)
    {
        // The distance from the floor end, rounded to the nearest pixel: with a floor of -24 and
        // 100 pixels, the tick at -3 gives 87.5 and lands on 88.
        int nOffset = static_cast<int>((fFloor - static_cast<float>(nTick)) / fFloor * static_cast<float>(nLength) + 0.5f);
        m_ticks.push_back(CTick{nOffset, static_cast<float>(nTick)});
    }
}

CRect CNWMeterCtrl::GetDirtyRect()
{
    return m_rect;
}

void CNWMeterCtrl::OnLButtonDown(UINT nFlags, POINT)
{
    ResetPeaks();
    if (m_pSite != nullptr)
        m_pSite->OnControlClicked(this, nFlags);
}

void CNWMeterCtrl::OnRButtonUp(UINT nFlags, POINT pt)
{
    RunContextMenu(nFlags);
    CNWControl::OnRButtonUp(nFlags, pt);
}

BOOL CNWMeterCtrl::OnKeyAction(int nAction)
{
    // The range test relies on the values from NWKA_SMALLDOWN to NWKA_ACTIVATE being consecutive.
    if (nAction >= NWKA_SMALLDOWN && nAction <= NWKA_ACTIVATE)
    {
        ResetPeaks();
        return TRUE;
    }
    if (nAction == NWKA_CONTEXTMENU)
    {
        RunContextMenu(0);
        return TRUE;
    }
    return CNWControl::OnKeyAction(nAction);
}
