// An LV2 effect on an aux bus fed by an LV2 instrument's track: its control changes what the
// card gets, an automation envelope on that control is heard, and the render pass with both
// plug-ins neither allocates nor waits.

#include "CAuxBus.h"
#include "IOutputBranch.h"
#include "Lv2ClassId.h"
#include "Lv2OnACard.h"
#include "MediaParams.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

namespace
{
// The mda Delay's parameters, and the JX10's release.
constexpr DWORD kRelease = 18;
constexpr DWORD kFeedback = 2;
constexpr DWORD kFxMix = 4;
constexpr DWORD kOutput = 5;

class Lv2EffectOnACard : public lv2test::Lv2OnACard
{
protected:
    // The loudest sample of the note (0.15 s to 0.37 s after the start, through the card's
    // latency), of its echo (to 0.6 s) and after that (to 2 s).
    struct Heard
    {
        float note;
        float echo;
        float after;
    };
    Heard PlayFromStart()
    {
        GetTransport()->Stop();
        EXPECT_EQ(S_OK, GetTransport()->Locate(0));
        EXPECT_EQ(S_OK, GetTransport()->Play());
        const std::vector<float> played = PlayBuffers(20);
        GetTransport()->Stop();
        auto peak = [&](double from, double to) {
            float p = 0.0f;
            for (size_t i = static_cast<size_t>(from * 44100); i < static_cast<size_t>(to * 44100) && i < played.size(); ++i)
                p = std::max(p, std::fabs(played[i]));
            return p;
        };
        return Heard{peak(0.15, 0.37), peak(0.38, 0.6), peak(0.6, 2.0)};
    }
};
}  // namespace

TEST_F(Lv2EffectOnACard, ADelayOnAnAuxBusFollowsItsControlAndItsEnvelopeWithoutAllocatingOrWaiting)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, AddNotes(pTrack, {{69, 0, 240}}, 3840 * 4));
    IMediaParams* pSynthParams = nullptr;
    ASSERT_EQ(S_OK, pTrack->GetSynth(0)->GetFilter()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pSynthParams)));
    ASSERT_EQ(S_OK, pSynthParams->SetParam(kRelease, 0.0f));
    pSynthParams->Release();
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &pAux));
    CAuxBus* pAuxBus = dynamic_cast<CAuxBus*>(pAux);
    ASSERT_NE(nullptr, pAuxBus);
    ASSERT_EQ(S_OK, pAuxBus->InsertEffect(0, Lv2ClassIdOfUri(lv2test::kDelay), u"MDA Delay"));
    IBaseFilter* pDelay = pAux->GetEffectChain()->GetEffectFilter(0);
    ASSERT_NE(nullptr, pDelay);
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, pDelay->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    ASSERT_EQ(S_OK, pParams->SetParam(kFeedback, 0.0f));
    ASSERT_EQ(S_OK, pParams->SetParam(kFxMix, 1.0f));
    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(0)->SetSendEnabled(0, TRUE)));
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    m_card.PlayIntoMemory(1 << 24);

    // The note at the card, then its echo a fifth of a second after it (the delay's left time at
    // its default), and nothing else.
    RenderChecks::Take();
    const Heard first = PlayFromStart();
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations) << "an LV2 synth and effect in the render pass";
    EXPECT_EQ(0, counts.llBlockingWaits);
    ASSERT_GT(first.note, 0.1f);
    EXPECT_GT(first.echo, 0.1f);
    EXPECT_LT(first.after, 0.001f);

    // The delay's output control at nothing: no echo; back at its default, the echo again.
    ASSERT_EQ(S_OK, pParams->SetParam(kOutput, 0.0f));
    const Heard silenced = PlayFromStart();
    EXPECT_NEAR(first.note, silenced.note, 0.1f);
    EXPECT_LT(silenced.echo, 0.001f);
    ASSERT_EQ(S_OK, pParams->SetParam(kOutput, 0.5f));
    EXPECT_NEAR(first.echo, PlayFromStart().echo, 0.1f);

    // An automation envelope on the control, at nothing over the whole stream: no echo.
    MP_ENVELOPE_SEGMENT segment{0, 10000000LL * 3600, 0.0f, 0.0f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(S_OK, pParams->AddEnvelope(kOutput, 1, &segment));
    EXPECT_LT(PlayFromStart().echo, 0.001f) << "the envelope's value is heard";
    pParams->Release();
}
