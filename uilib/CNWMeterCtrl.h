#pragma once

// CNWMeterCtrl: the windowless base of the level meters. It attaches to a meter source of the
// audio engine (IVUMeter), polls it on the host's refresh, keeps up to 11 channels of levels,
// decides when the meter must be redrawn, turns levels into bar fractions on a dB scale chosen
// from six ranges, and builds the scale's ticks. The ballistics are the source's; drawing is
// the subclass's (bars from the fractions, ticks, clip threshold).
// Ownership: holds a reference on its source. Threads: [ui] (the source answers under its own
// lock).

#include "CNWControl.h"
#include "ComPtr.h"
#include "IVUMeter.h"

#include <vector>

class CNWMeterCtrl : public CNWControl
{
public:
    static constexpr int kMaxChannels = 11;
    static constexpr int kScaleModes = 6;

    struct CTick
    {
        int nOffset;  // pixels from the floor end of the scale
        float fDb;
    };

    explicit CNWMeterCtrl(CNWControlSite* pSite);
    ~CNWMeterCtrl() override;

    // A hidden meter with a source made visible resets the source first.
    void SetVisible(BOOL bVisible) override;
    // Resets the peaks and reports a click; no press state, no gesture.
    void OnLButtonDown(UINT nFlags, POINT pt) override;
    void OnRButtonUp(UINT nFlags, POINT pt) override;
    // Actions 3 to 7 reset the peaks, 8 opens the context menu.
    BOOL OnKeyAction(int nAction) override;

    // Added virtual operations, in slot order.
    virtual void Poll();
    virtual void ResetPeaks();
    // With a source, the result of its SetMode; 1 without one.
    virtual int SetMeterFlags(int nFlags);
    virtual void SetShowHold(BOOL bShowHold);
    virtual BOOL HasChanged();
    virtual void ComputeFractions();
    virtual void BuildScale();
    // The length of the scale in pixels.
    virtual int GetScaleLength() = 0;
    // What a change repaints: the control's rectangle.
    virtual CRect GetDirtyRect();
    // Zeroes the fractions and shows n channels (kept within 0..11).
    virtual void SetChannelCount(int n);

    // Modes outside 0..5 are ignored.
    void SetScaleMode(int nMode);
    // The same source changes nothing; a null one only releases the old.
    void SetMeterSource(IVUMeter* pSource);

    int GetScaleMode() const { return m_nScaleMode; }
    int GetChannelCount() const { return m_nChannels; }
    int GetMeterFlags() const { return m_nMeterFlags; }
    float GetScaleFloor() const;
    static float ScaleFloor(int nMode);
    float GetPeakFraction(int nChannel) const;
    float GetRmsFraction(int nChannel) const;
    float GetHoldFraction(int nChannel) const;
    const std::vector<CTick>& GetTicks() const { return m_ticks; }
    const CVUMeterLevel& GetLevel(int nChannel) const { return m_current[Clamp(nChannel)]; }

    float m_fClipThreshold = 0.0f;  // dB above which a channel counts as clipping
    BOOL m_bUseSourcePeaks = TRUE;  // read the peaks on every poll
    CString m_strLabel;             // scratch text of the scale labels
    CSize m_sizeLabel;              // extent of "-88" in the small font, measured by the drawing

protected:
    static int Clamp(int nChannel) { return nChannel < 0 ? 0 : nChannel >= kMaxChannels ? kMaxChannels - 1 : nChannel; }

    CComPtr<IVUMeter> m_pSource;
    CVUMeterLevel m_current[kMaxChannels];
    CVUMeterLevel m_previous[kMaxChannels];
    CVUMeterLevel m_currentPeaks[kMaxChannels];
    CVUMeterLevel m_previousPeaks[kMaxChannels];
    int m_nScaleMode = 4;
    BOOL m_bShowHold = TRUE;
    int m_nMeterFlags = VU_MODE_PEAK | VU_MODE_HOLD;
    float m_fPeakFractions[kMaxChannels] = {};
    float m_fRmsFractions[kMaxChannels] = {};
    float m_fHoldFractions[kMaxChannels] = {};
    int m_nChannels = 2;
    WAVEFORMATEX m_format{};
    std::vector<CTick> m_ticks;
};
