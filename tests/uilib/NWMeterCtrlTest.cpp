// The level meter on a scripted meter source: channels (at most 11), fractions on the dB scale,
// the ticks of each mode and length, redraws only on change, peaks reset by clicks and keys.

#include "CNWMeterCtrl.h"
#include "NWTestHost.h"

namespace
{
// A horizontal meter: the scale runs along the width; each channel a 2-pixel green bar.
class CTestMeter : public CNWMeterCtrl
{
public:
    using CNWMeterCtrl::CNWMeterCtrl;
    int GetScaleLength() override { return GetRect().Width(); }
    void Draw(CDC* pDC) override
    {
        CRect rc = GetRect();
        pDC->FillSolidRect(&rc, kBlack);
        for (int c = 0; c < GetChannelCount(); ++c)
        {
            int nWidth = static_cast<int>(GetPeakFraction(c) * rc.Width());
            pDC->FillSolidRect(rc.left, rc.top + 3 * c, nWidth, 2, kGreen);
        }
        ++m_nDraws;
    }
    int m_nDraws = 0;
};

CVUMeterLevel Level(float peak, float rms, float hold)
{
    return CVUMeterLevel{peak, rms, hold};
}

class NWMeterFixture : public NWHostFixture
{
protected:
    CTestMeter* Meter(int cx, int cy = 40)
    {
        return m_host.Add(new CTestMeter(&m_host), 10, 10, cx, cy);
    }
    static std::vector<std::pair<int, int>> Ticks(CNWMeterCtrl* pMeter)
    {
        std::vector<std::pair<int, int>> ticks;
        for (const auto& t : pMeter->GetTicks())
            ticks.emplace_back(t.nOffset, static_cast<int>(t.fDb));
        return ticks;
    }
};
using NWMeterCtrl = NWMeterFixture;
}  // namespace

TEST_F(NWMeterCtrl, TicksOfTheScaleByModeAndLength)
{
    CTestMeter* meter = Meter(200);
    EXPECT_EQ(4, meter->GetScaleMode());
    meter->BuildScale();
    // -24 dB over 200 pixels: every 3 dB from -3; -6 dB at 150.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{175, -3}, {150, -6}, {125, -9}, {100, -12}, {75, -15}, {50, -18}, {25, -21}}),
              Ticks(meter));
    meter->SetSize(CSize(50, 40), FALSE);
    meter->BuildScale();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{44, -3}, {31, -9}, {19, -15}, {6, -21}}), Ticks(meter));
    meter->SetSize(CSize(11, 40), FALSE);
    meter->BuildScale();
    EXPECT_TRUE(meter->GetTicks().empty());
    meter->SetSize(CSize(25, 40), FALSE);
    meter->SetScaleMode(0);  // builds the scale: -6 and every 48 dB under 30 pixels
    EXPECT_EQ((std::vector<std::pair<int, int>>{{23, -6}, {10, -54}}), Ticks(meter));
    meter->SetSize(CSize(120, 40), FALSE);
    meter->SetScaleMode(5);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{100, -2}, {80, -4}, {60, -6}, {40, -8}, {20, -10}}), Ticks(meter));
    // Modes outside the table are ignored.
    meter->SetScaleMode(6);
    meter->SetScaleMode(-1);
    EXPECT_EQ(5, meter->GetScaleMode());
}

TEST_F(NWMeterCtrl, PollsUpToElevenChannelsAndRedrawsOnlyOnChange)
{
    CTestMeter* meter = Meter(200);
    CScriptedMeter source(16);
    for (int c = 0; c < 16; ++c)
        source.m_levels[c] = source.m_maxLevels[c] = Level(-1.0e30f, -1.0e30f, -1.0e30f);
    meter->SetMeterSource(&source);
    EXPECT_EQ(1, source.Refs());
    EXPECT_EQ(VU_MODE_PEAK | VU_MODE_HOLD, source.m_nMode);
    EXPECT_EQ(11, meter->GetChannelCount());
    // Levels: +3 dB fills the bar, -12 dB half of the -24 dB scale, -30 dB nothing.
    source.m_levels[0] = Level(3.0f, -40.0f, 3.0f);
    source.m_levels[1] = Level(-12.0f, -40.0f, -6.0f);
    source.m_levels[2] = Level(-30.0f, -40.0f, -30.0f);
    source.m_levels[10] = Level(-6.0f, -40.0f, -6.0f);
    source.m_levels[11] = Level(0.0f, 0.0f, 0.0f);  // past what is shown
    m_host.UpdateWindow();
    int nBefore = m_host.m_nInvalidations;
    meter->Poll();
    EXPECT_EQ(11, source.m_nLastCount);
    EXPECT_EQ(nBefore + 1, m_host.m_nInvalidations);
    EXPECT_FLOAT_EQ(1.0f, meter->GetPeakFraction(0));
    EXPECT_FLOAT_EQ(0.5f, meter->GetPeakFraction(1));
    EXPECT_FLOAT_EQ(0.75f, meter->GetHoldFraction(1));
    EXPECT_FLOAT_EQ(0.0f, meter->GetPeakFraction(2));
    EXPECT_FLOAT_EQ(0.75f, meter->GetPeakFraction(10));
    EXPECT_FLOAT_EQ(0.0f, meter->GetRmsFraction(1));  // no RMS asked for
    m_host.SavePng("meter");
    EXPECT_EQ(kGreen, m_host.Pixel(10 + 199, 10));      // channel 0: full
    EXPECT_EQ(kGreen, m_host.Pixel(10 + 99, 13));       // channel 1: half
    EXPECT_EQ(kBlack, m_host.Pixel(10 + 100, 13));
    EXPECT_EQ(kBlack, m_host.Pixel(10, 16));            // channel 2: nothing
    EXPECT_EQ(kGreen, m_host.Pixel(10 + 149, 40));      // channel 10
    // Unchanged levels: no second invalidation.
    m_host.UpdateWindow();
    int nDraws = meter->m_nDraws;
    meter->Poll();
    EXPECT_EQ(nBefore + 1, m_host.m_nInvalidations);
    m_host.UpdateWindow();
    EXPECT_EQ(nDraws, meter->m_nDraws);
    // A new peak from the source's maximum levels alone is a change.
    source.m_maxLevels[3] = Level(-10.0f, 0.0f, 0.0f);
    meter->Poll();
    EXPECT_EQ(nBefore + 2, m_host.m_nInvalidations);
    // The source's channel count is read on every poll.
    source.m_format.nChannels = 2;
    meter->Poll();
    EXPECT_EQ(2, meter->GetChannelCount());
    // A failing format or no channels: nothing is read.
    int nReads = source.m_nLevelReads;
    source.m_bFormatFails = true;
    meter->Poll();
    source.m_bFormatFails = false;
    source.m_format.nChannels = 0;
    meter->Poll();
    EXPECT_EQ(nReads, source.m_nLevelReads);
    // Detached: the reference is given back.
    meter->SetMeterSource(nullptr);
    EXPECT_EQ(0, source.Refs());
    meter->Poll();
    EXPECT_EQ(nReads, source.m_nLevelReads);
}

TEST_F(NWMeterCtrl, ChannelCountAndFlagsStayWithinTheArrays)
{
    CTestMeter* meter = Meter(100);
    meter->SetChannelCount(20);
    EXPECT_EQ(11, meter->GetChannelCount());
    meter->SetChannelCount(-3);
    EXPECT_EQ(0, meter->GetChannelCount());
    meter->SetChannelCount(2);
    EXPECT_EQ(1, meter->SetMeterFlags(VU_MODE_RMS));  // no source
    CScriptedMeter source(2);
    source.m_levels[0] = Level(-50.0f, -12.0f, -50.0f);
    meter->SetMeterSource(&source);
    EXPECT_EQ(VU_MODE_RMS, source.m_nMode);
    EXPECT_EQ(S_OK, meter->SetMeterFlags(VU_MODE_RMS | VU_MODE_PEAK));
    meter->Poll();
    EXPECT_FLOAT_EQ(0.5f, meter->GetRmsFraction(0));
    EXPECT_FLOAT_EQ(0.0f, meter->GetPeakFraction(0));
    meter->SetShowHold(FALSE);
    meter->m_bUseSourcePeaks = FALSE;
    source.m_maxLevels[0] = Level(-1.0f, 0.0f, 0.0f);
    int nInvalidations = m_host.m_nInvalidations;
    meter->Poll();  // the peaks are not read: nothing changed
    EXPECT_EQ(nInvalidations, m_host.m_nInvalidations);
    meter->SetMeterSource(nullptr);
}

// A reset of the peaks always reaches the source, but repaints the meter only while it shows
// something: the bus strips reset their idle meters ten times a second, and a silent meter drawn
// again is the same picture. The cases run in order on one meter, each polled first.
TEST_F(NWMeterCtrl, APeakResetRepaintsOnlyAMeterThatShowsSomething)
{
    const float kSilence = -1.0e30f;
    struct Case
    {
        const char* pszWhat;
        CVUMeterLevel level;  // both channels
        float fHeldPeak;      // the source's held peak, channel 1
        BOOL bVisible;
        bool bRepaints;
    };
    const Case cases[] = {
        {"silence", Level(kSilence, kSilence, kSilence), kSilence, TRUE, false},
        {"levels under the scale's floor", Level(-30.0f, -40.0f, -30.0f), -30.0f, TRUE, false},
        {"a level", Level(-12.0f, kSilence, kSilence), kSilence, TRUE, true},
        {"a level on a hidden meter", Level(-12.0f, kSilence, kSilence), kSilence, FALSE, false},
        {"a hold mark alone", Level(kSilence, kSilence, -6.0f), kSilence, TRUE, true},
        {"a held peak alone", Level(kSilence, kSilence, kSilence), -3.0f, TRUE, true},
        {"silence again", Level(kSilence, kSilence, kSilence), kSilence, TRUE, false},
    };
    CTestMeter* meter = Meter(200);
    CScriptedMeter source(2);
    meter->SetMeterSource(&source);
    int nResets = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        source.m_levels[0] = source.m_levels[1] = c.level;
        source.m_maxLevels[0] = Level(kSilence, 0.0f, 0.0f);
        source.m_maxLevels[1] = Level(c.fHeldPeak, 0.0f, 0.0f);
        meter->SetVisible(c.bVisible);
        meter->Poll();
        m_host.UpdateWindow();
        const int nInvalidations = m_host.m_nInvalidations;
        const int nDraws = meter->m_nDraws;
        meter->ResetPeaks();
        EXPECT_EQ(++nResets, source.m_nPeakResets);
        EXPECT_EQ(nInvalidations + (c.bRepaints ? 1 : 0), m_host.m_nInvalidations);
        m_host.UpdateWindow();
        EXPECT_EQ(nDraws + (c.bRepaints ? 1 : 0), meter->m_nDraws);
    }
    meter->SetMeterSource(nullptr);
}

TEST_F(NWMeterCtrl, ClicksKeysAndVisibilityResetTheSource)
{
    CTestMeter* meter = Meter(100);
    CScriptedMeter source(2);
    meter->SetMeterSource(&source);
    meter->SetMeterSource(&source);  // the same: nothing
    EXPECT_EQ(1, source.Refs());
    SyntheticInput input;
    input.Click(m_host, 20, 20);
    input.Run();
    EXPECT_EQ(1, source.m_nPeakResets);
    EXPECT_EQ(1, m_host.Count("click"));
    EXPECT_EQ(0, m_host.Count("begin"));  // no press state, no gesture
    EXPECT_FALSE(meter->IsPressed());
    for (int nAction = NWKA_SMALLDOWN; nAction <= NWKA_ACTIVATE; ++nAction)
        EXPECT_TRUE(meter->OnKeyAction(nAction));
    EXPECT_EQ(6, source.m_nPeakResets);
    EXPECT_TRUE(meter->OnKeyAction(NWKA_CONTEXTMENU));
    EXPECT_EQ(1, m_host.Count("menu"));
    input.Mouse(WM_RBUTTONDOWN, m_host, 20, 20).Mouse(WM_RBUTTONUP, m_host, 20, 20);
    input.Run();
    EXPECT_EQ(2, m_host.Count("menu"));
    // Shown again after being hidden: the source starts fresh.
    meter->SetVisible(TRUE);
    EXPECT_EQ(0, source.m_nResets);
    meter->SetVisible(FALSE);
    meter->SetVisible(TRUE);
    EXPECT_EQ(1, source.m_nResets);
    // The scale labels' colour and no name.
    NWAppearance a;
    meter->GetColors(&a);
    EXPECT_EQ(RGB(179, 184, 197), a.crText);
    EXPECT_EQ(0, meter->GetStyleField(NWS_NAME));
    meter->SetMeterSource(nullptr);
}
