// The strips' level meter drawn on a windowless host from a scripted meter source: the -6 dB
// line, the two colours of the bar, the columns of one and two channels, nothing for no
// channel, the width of the scale's label column, and the meters as a picture.

#include "CTrackMeterCtrl.h"
#include "NWTestHost.h"
#include "ReferencePicture.h"

#include <array>

namespace
{
const COLORREF kBar = RGB(39, 69, 203);
const COLORREF kAbove = RGB(105, 131, 243);
const COLORREF kClip = RGB(255, 3, 3);
const COLORREF kPeak = RGB(200, 200, 0);

class TrackMeter : public NWHostFixture
{
protected:
    // A meter of cx x cy at (10, 10) in mode 3 (-42 dB at the bottom), coloured as a strip
    // colours it, on a source of n channels.
    CTrackMeterCtrl* Meter(int cx, int cy, int nChannels)
    {
        m_pSource = std::make_unique<CScriptedMeter>(nChannels);
        for (auto& level : m_pSource->m_levels)
            level = CVUMeterLevel{-1.0e30f, -1.0e30f, -1.0e30f};
        auto* pMeter = m_host.Add(new CTrackMeterCtrl(&m_host), 10, 10, cx, cy);
        NWAppearance look{};
        pMeter->GetColors(&look);
        look.dwMask = NWM_FACE | NWM_FACEON | NWM_TEXT | NWM_TEXTON;
        look.crFace = kBar;
        look.crFaceOn = kAbove;
        look.crText = kClip;
        look.crTextOn = kPeak;
        pMeter->SetColors(look);
        pMeter->SetShowHold(FALSE);
        pMeter->SetMeterFlags(VU_MODE_PEAK);
        pMeter->SetScaleMode(3);
        pMeter->SetMeterSource(m_pSource.get());
        return pMeter;
    }
    void Show(CTrackMeterCtrl* pMeter, std::initializer_list<float> peaksDb)
    {
        int c = 0;
        for (float f : peaksDb)
            m_pSource->m_levels[c++] = CVUMeterLevel{f, -1.0e30f, -1.0e30f};
        pMeter->Poll();
        m_host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
    std::unique_ptr<CScriptedMeter> m_pSource;
};
}  // namespace

// In mode 3 the -6 dB line stands at 6/7 of the bar above its bottom; a level under it draws
// only the bar colour, a full-scale level the upper colour from the bar's top down to the line.
TEST_F(TrackMeter, TheSixDbLineSplitsTheBarsTwoColours)
{
    CTrackMeterCtrl* pMeter = Meter(20, 75, 1);
    const int H = pMeter->GetScaleLength();
    ASSERT_EQ(70, H);
    const CRect rc = pMeter->GetRect();
    const int nLine = pMeter->GetSixDbLineY();
    EXPECT_EQ(rc.bottom - H * 6 / 7, nLine);
    const int x = rc.left + 5;
    const int m = rc.bottom - 1;

    Show(pMeter, {-12.0f});
    EXPECT_EQ(kBar, m_host.Pixel(x, m - 1));
    EXPECT_EQ(kBar, m_host.Pixel(x, m - H * 30 / 42 + 1));
    EXPECT_NE(kAbove, m_host.Pixel(x, nLine - 1));

    Show(pMeter, {3.0f});
    EXPECT_EQ(kBar, m_host.Pixel(x, nLine + 1));
    EXPECT_EQ(kAbove, m_host.Pixel(x, nLine - 1));
    EXPECT_EQ(kAbove, m_host.Pixel(x, m - H + 5));
    EXPECT_EQ(kClip, m_host.Pixel(x, rc.top + 2)) << "above 0 dB the clip lamp lights";
}

// One channel fills the inner width; two split it, the second ending at the right edge less a
// pixel; with no channel nothing is drawn.
TEST_F(TrackMeter, ChannelsShareTheInnerWidth)
{
    struct Case
    {
        int nChannels;
        float first, second;                        // the channels' levels (dB)
        std::vector<std::pair<int, bool>> columns;  // x offset from the left, whether barred
    };
    const float kSilent = -1.0e30f;
    const Case cases[] = {
        {1, -1.0f, kSilent, {{0, false}, {1, true}, {18, true}, {19, false}}},
        {2, -1.0f, kSilent, {{1, true}, {9, true}, {10, false}, {18, false}}},
        {2, kSilent, -1.0f, {{9, false}, {10, true}, {18, true}, {19, false}}},
        {0, -1.0f, -1.0f, {{1, false}, {10, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nChannels << " channels, " << c.first << " / " << c.second);
        m_host.DeleteAllControls();
        CTrackMeterCtrl* pMeter = Meter(20, 75, std::max(1, c.nChannels));
        pMeter->SetChannelCount(c.nChannels);
        m_pSource->m_levels[0] = CVUMeterLevel{c.first, -1.0e30f, -1.0e30f};
        m_pSource->m_levels[1] = CVUMeterLevel{c.second, -1.0e30f, -1.0e30f};
        pMeter->Poll();
        if (c.nChannels == 0)
            pMeter->SetChannelCount(0);
        m_host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        const CRect rc = pMeter->GetRect();
        for (const auto& [dx, bBarred] : c.columns)
        {
            const COLORREF cr = m_host.Pixel(rc.left + dx, rc.bottom - 3);
            EXPECT_EQ(bBarred, cr == kBar) << "x " << dx;
        }
    }
}

// The clip lamp lights when the level the meter shows first is above the clip threshold (0 dB):
// the peak when peaks are shown, else the RMS level.
TEST_F(TrackMeter, TheClipLampFollowsTheLevelShownFirst)
{
    struct Case
    {
        int nFlags;
        float peakDb, rmsDb;
        bool bLit;
    };
    const Case cases[] = {
        {VU_MODE_PEAK, 0.5f, -30.0f, true},
        {VU_MODE_PEAK, -0.5f, 3.0f, false},
        {VU_MODE_RMS, -30.0f, 0.5f, true},
        {VU_MODE_RMS, 3.0f, -0.5f, false},
        {VU_MODE_PEAK | VU_MODE_RMS, 1.0f, -10.0f, true},
        {VU_MODE_PEAK | VU_MODE_RMS, -1.0f, 2.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.nFlags << ", peak " << c.peakDb << ", rms " << c.rmsDb);
        m_host.DeleteAllControls();
        CTrackMeterCtrl* pMeter = Meter(20, 75, 1);
        pMeter->SetMeterFlags(c.nFlags);
        m_pSource->m_levels[0] = CVUMeterLevel{c.peakDb, c.rmsDb, -1.0e30f};
        pMeter->Poll();
        m_host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        const CRect rc = pMeter->GetRect();
        EXPECT_EQ(c.bLit, m_host.Pixel(rc.left + 5, rc.top + 2) == kClip);
    }
}

// The scale's labels stand in a column as wide as "-88" in the scale font.
TEST_F(TrackMeter, TheLabelColumnIsAsWideAsMinus88)
{
    CTrackMeterCtrl* pMeter = Meter(40, 120, 2);
    CClientDC dc(&m_host);
    CFont* pOld = dc.SelectObject(CNWControl::GetSmallFont());
    const int nExpected = dc.GetTextExtent(CString(u"-88")).cx;
    dc.SelectObject(pOld);
    EXPECT_GT(nExpected, 0);
    EXPECT_EQ(nExpected, pMeter->GetLabelColumnWidth(&dc));
}

// Meters in mode 3 as a picture beside its reference: one channel at -3 dB (the bar colour up
// to the -6 dB line at 6/7 of the bar, the upper colour above it); two channels at -20 dB and
// +2 dB (the second's clip lamp lit); the same two channels with the scale's labels at the
// right edge.
TEST_F(TrackMeter, OneAndTwoChannelsAndTheScaleMatchTheirReference)
{
    struct Case
    {
        int x, cx, nChannels;
        std::array<float, 2> peaksDb;
        bool bScale;
    };
    const Case cases[] = {{10, 20, 1, {-3.0f, 0.0f}, false},
                          {50, 20, 2, {-20.0f, 2.0f}, false},
                          {90, 60, 2, {-20.0f, 2.0f}, true}};
    std::vector<std::unique_ptr<CScriptedMeter>> sources;
    for (const Case& c : cases)
    {
        sources.push_back(std::make_unique<CScriptedMeter>(c.nChannels));
        CScriptedMeter& source = *sources.back();
        for (int i = 0; i < c.nChannels; ++i)
            source.m_levels[i] = CVUMeterLevel{c.peaksDb[static_cast<size_t>(i)], -1.0e30f, -1.0e30f};
        auto* pMeter = m_host.Add(new CTrackMeterCtrl(&m_host), c.x, 10, c.cx, 150);
        NWAppearance look{};
        pMeter->GetColors(&look);
        look.dwMask = NWM_FACE | NWM_FACEON | NWM_TEXT | NWM_TEXTON | NWM_VALUE;
        look.crFace = kBar;
        look.crFaceOn = kAbove;
        look.crText = kClip;
        look.crTextOn = kPeak;
        look.dwStyle = c.bScale ? 1u << NWS_VALUE : 0u;
        pMeter->SetColors(look);
        pMeter->SetShowHold(FALSE);
        pMeter->SetMeterFlags(VU_MODE_PEAK);
        pMeter->SetScaleMode(3);
        pMeter->SetMeterSource(&source);
        pMeter->Poll();
    }
    m_host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    ExpectWindowLikeReference(m_host.GetSafeHwnd(), "views", "TrackMeterModeThree");
    m_host.DeleteAllControls();
}
