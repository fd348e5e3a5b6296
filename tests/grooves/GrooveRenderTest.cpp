#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGrooveRenderPass.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"
#include "RenderCheck.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace GrooveTest;

namespace
{
constexpr LONGLONG kRenderBeat = kGrooveBeatUnits;

float Noise(INT32 i, int c)
{
    return static_cast<float>(0.3 * std::sin(i * 0.731 + c) + 0.2 * std::sin(i * 0.0419 + 2 * c));
}

// Renders [start, start + count) in buffers of `block` frames, as the engine would.
std::vector<float> RenderRange(CGrooveClip& clip, int channels, LONGLONG start, LONGLONG count, LONGLONG block,
                               INT32 key = -1, HRESULT* pLast = nullptr)
{
    std::vector<float> out(static_cast<size_t>(count * channels), 0.0f);
    const WAVEFORMATEX fmt = FloatFormat(channels, 44100);
    for (LONGLONG at = 0; at < count; at += block)
    {
        const LONGLONG n = std::min(block, count - at);
        const HRESULT hr = clip.Render(out.data() + at * channels, &fmt, key, start + at, n, 0);
        EXPECT_TRUE(SUCCEEDED(hr));
        if (pLast)
            *pLast = hr;
    }
    return out;
}

EventReference RefOf(const CGrooveClip& clip, int index, int dstCh, double Q = 1.0)
{
    const CGrooveEvent& e = *clip.GetEvent(index);
    const int srcCh = e.GetFormat().nChannels;
    const double gain = clip.GetGain();
    const double left = std::min(2.0 * (1.0 - clip.GetPan()), 1.0) * gain;
    const double right = std::min(2.0 * clip.GetPan(), 1.0) * gain;
    return EventReference{e.GetFirstSample(), srcCh, dstCh, e.GetLength(GROOVE_UNIT_FRAMES, TRUE),
                          static_cast<long long>(e.GetFormat().nSamplesPerSec), left, right, Q != 1.0};
}

void ExpectCloseWithin(const std::vector<double>& want, const std::vector<float>& got, double tolerance, const char* what)
{
    ASSERT_EQ(want.size(), got.size());
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        if (std::fabs(want[i] - got[i]) > worst)
        {
            worst = std::fabs(want[i] - got[i]);
            at = i;
        }
    }
    EXPECT_LT(worst, tolerance) << what << " at sample " << at << ": want " << want[at] << ", got " << got[at];
}
} // namespace

TEST(GrooveRender, TempoFollowingAgainstTheReference)
{
    // A 2-beat loop at 120 BPM cut into 8 slices, played at 90, 120 and 150 BPM and across a
    // tempo change: every slice sits at its musical position, stretched or shortened with
    // crossfades, one repetition every 2 beats.
    struct Case
    {
        double bpm;
        double bpm2;  // 0: no change
    } cases[] = {{90, 0}, {120, 0}, {150, 0}, {90, 150}, {150, 90}};
    for (const Case& c : cases)
    {
        for (int channels = 1; channels <= 2; ++channels)
        {
            CTempoHost host(44100, c.bpm);
            if (c.bpm2 > 0)
                host.SetTempoChange(3 * kRenderBeat / 2, c.bpm2);
            ClipPtr clip(MakeClip(&host, 44100, channels, 44100, Noise, 2, 8));
            clip->SetGain(0.8f);
            clip->SetPan(0.4f);
            const LONGLONG frames = host.TicksToSamples(4 * kRenderBeat) + 100;
            const std::vector<float> got = RenderRange(*clip, channels, 0, frames, 441);
            std::vector<double> want(got.size(), 0.0);
            for (int k = 0; k < 3; ++k)
            {
                for (int i = 0; i < 8; ++i)
                {
                    const LONGLONG S = k * 2 * kRenderBeat;
                    const CGrooveEvent& e = *clip->GetEvent(i);
                    const LONGLONG s0 = host.TicksToSamples(S + e.GetStart(GROOVE_UNIT_FIXED));
                    const LONGLONG e0 = host.TicksToSamples(S + e.GetEnd(GROOVE_UNIT_FIXED, FALSE));
                    const LONGLONG to = std::min(e0, frames);
                    if (to > s0)
                        RefOf(*clip, i, channels).Render(0, s0, to - s0, e0 - s0, 1.0, want);
                }
            }
            ExpectCloseWithin(want, got, 2e-5, "tempo following");
        }
    }
}

TEST(GrooveRender, SliceOnsetsAtTheirMusicalPositions)
{
    for (double bpm : {90.0, 120.0, 150.0})
    {
        CTempoHost host(44100, bpm);
        // An impulse at the first frame of each slice, silence elsewhere.
        const auto impulses = [](INT32 i, int) {
            for (int k = 0; k < 8; ++k)
            {
                if (i == 44100 * k / 8)
                    return 1.0f;
            }
            return 0.0f;
        };
        ClipPtr clip(MakeClip(&host, 44100, 1, 44100, impulses, 2, 8));
        const LONGLONG frames = host.TicksToSamples(4 * kRenderBeat);
        const std::vector<float> out = RenderRange(*clip, 1, 0, frames, 256);
        for (int k = 0; k < 2; ++k)
        {
            for (int i = 0; i < 8; ++i)
            {
                const LONGLONG onset = host.TicksToSamples(k * 2 * kRenderBeat + i * kRenderBeat / 4);
                // The impulse lands within a frame of the slice's position, nothing just before.
                const float at = std::max(out[onset], onset + 1 < frames ? out[onset + 1] : 0.0f);
                EXPECT_NEAR(1.0f, at, 1e-6) << bpm << " BPM, repetition " << k << ", slice " << i;
                if (onset >= 2)
                {
                    EXPECT_EQ(0.0f, out[onset - 2]) << bpm << " BPM, repetition " << k << ", slice " << i;
                }
            }
        }
    }
}

TEST(GrooveRender, PitchAndNaturalDurations)
{
    const auto sine = [](INT32 i, int) { return Sine(441.0, 44100, i); };
    // A sine slice keeps its frequency when shortened or lengthened.
    for (double bpm : {90.0, 150.0})
    {
        CTempoHost host(44100, bpm);
        ClipPtr clip(MakeClip(&host, 44100, 1, 44100, sine, 2, 1));
        const LONGLONG frames = host.TicksToSamples(2 * kRenderBeat);
        const std::vector<float> out = RenderRange(*clip, 1, 0, frames, 512);
        EXPECT_NEAR(441.0, ZeroCrossingHz(out.data(), out.size(), 1, 44100), 441.0 * 0.01) << bpm;
    }
    // Transposed +7: 2^(7/12) higher.
    {
        CTempoHost host(44100, 120.0);
        ClipPtr clip(MakeClip(&host, 44100, 1, 44100, sine, 2, 1));
        clip->SetTranspose(7);
        const std::vector<float> out = RenderRange(*clip, 1, 0, 20000, 512);
        EXPECT_NEAR(441.0 * std::pow(2.0, 7.0 / 12.0), ZeroCrossingHz(out.data(), out.size(), 1, 44100), 1.0);
    }
    // Following the key: a root of C played in G is a fourth down.
    {
        CTempoHost host(44100, 120.0);
        ClipPtr clip(MakeClip(&host, 44100, 1, 44100, sine, 2, 1));
        clip->SetFollowKey(1);
        clip->SetRootKey(0);
        const std::vector<float> out = RenderRange(*clip, 1, 0, 20000, 512, 7);
        EXPECT_NEAR(441.0 * std::pow(2.0, -5.0 / 12.0), ZeroCrossingHz(out.data(), out.size(), 1, 44100), 1.0);
    }
    // A start-only clip keeps natural durations: each slice sounds its own length, then silence.
    {
        CTempoHost host(44100, 90.0);
        ClipPtr clip(MakeClip(&host, 44100, 1, 44100, [](INT32, int) { return 0.5f; }, 2, 4));
        clip->SetStartOnly(1);
        const std::vector<float> out = RenderRange(*clip, 1, 0, host.TicksToSamples(2 * kRenderBeat), 512);
        for (int i = 0; i < 4; ++i)
        {
            const LONGLONG onset = host.TicksToSamples(i * kRenderBeat / 2);
            const LONGLONG next = host.TicksToSamples((i + 1) * kRenderBeat / 2);
            EXPECT_FLOAT_EQ(0.5f, out[onset + 10]) << i;
            EXPECT_FLOAT_EQ(0.5f, out[onset + 11024]) << i;
            EXPECT_EQ(0.0f, out[onset + 11026]) << i;
            EXPECT_EQ(0.0f, out[next - 1]) << i;
        }
    }
}

TEST(GrooveRender, LoopStartAndLoopEndFades)
{
    // An unsliced clip of 4410 frames of noise, in frames.
    CTempoHost host(44100, 120.0, 8192);
    ClipPtr clip(MakeClip(&host, 4410, 1, 44100, Noise, 1, 0));
    const float* src = clip->GetEvent(0)->GetFirstSample();
    clip->SetSyncStart(0, GROOVE_UNIT_FRAMES);

    // A loop starting inside a repetition fades in over 2 ms (88 frames).
    clip->SetLoopStart(1000, GROOVE_UNIT_FRAMES);
    clip->SetLoopLength(20000, GROOVE_UNIT_FRAMES);
    std::vector<float> got = RenderRange(*clip, 1, 0, 6000, 512);
    std::vector<double> want(got.size(), 0.0);
    for (LONGLONG f = 1000; f < 6000; ++f)
        want[f] = src[(f - 1000) % 4410] * (f < 1088 ? (f - 1000) / 88.0 : 1.0);
    ExpectCloseWithin(want, got, 1e-6, "loop start fade-in");

    // A whole number of repetitions after the sync start: no fade.
    clip->SetLoopStart(4410, GROOVE_UNIT_FRAMES);
    std::vector<float> buffer(512, 0.0f);
    const WAVEFORMATEX fmt = FloatFormat(1, 44100);
    ASSERT_EQ(S_OK, clip->Render(buffer.data(), &fmt, -1, 4410, 512, 0));
    EXPECT_TRUE(clip->GetFades().empty());

    // A loop ending inside a repetition fades out over its last 10 ms (441 frames).
    clip->SetLoopStart(0, GROOVE_UNIT_FRAMES);
    clip->SetLoopLength(10000, GROOVE_UNIT_FRAMES);
    got = RenderRange(*clip, 1, 8000, 4000, 300);
    want.assign(got.size(), 0.0);
    for (LONGLONG f = 8000; f < 10000; ++f)
        want[f - 8000] = src[f % 4410] * (f >= 9559 ? 1.0 - (f - 9559) / 441.0 : 1.0);
    ExpectCloseWithin(want, got, 1e-6, "loop end fade-out");

    // Without a scratch buffer from the host the fades are left out.
    CTempoHost bare(44100, 120.0, 0);
    clip->SetHost(&bare);
    got = RenderRange(*clip, 1, 8000, 4000, 300);
    for (LONGLONG f = 8000; f < 10000; ++f)
        want[f - 8000] = src[f % 4410];
    ExpectCloseWithin(want, got, 1e-6, "no scratch, no fades");
    clip->SetHost(&host);
}

TEST(GrooveRender, SoundsPastTheRepetitionFadeOut)
{
    // A start-only slice an octave down lasts twice its repetition: it is cut at the
    // repetition's end with a 10 ms fade-out.
    CTempoHost host(44100, 120.0, 4096);
    ClipPtr clip(MakeClip(&host, 22050, 2, 44100, Noise, 1, 1));
    clip->SetStartOnly(1);
    clip->SetTranspose(-12);
    const LONGLONG frames = 3 * 22050;
    const std::vector<float> got = RenderRange(*clip, 2, 0, frames, 1000);
    std::vector<double> want(got.size(), 0.0);
    const EventReference ref = RefOf(*clip, 0, 2, 0.5);
    for (int k = 0; k < 3; ++k)
    {
        std::vector<double> rep(static_cast<size_t>(22050 * 2), 0.0);
        ref.Render(0, 0, 22050, 44100, 0.5, rep);
        for (LONGLONG f = 0; f < 22050; ++f)
        {
            const double g = f >= 22050 - 441 ? 1.0 - (f - (22050 - 441)) / 441.0 : 1.0;
            for (int ch = 0; ch < 2; ++ch)
                want[static_cast<size_t>((k * 22050 + f) * 2 + ch)] = rep[static_cast<size_t>(f * 2 + ch)] * g;
        }
    }
    ExpectCloseWithin(want, got, 2e-5, "repetition fade-out");
}

TEST(GrooveRender, WindowsLoopsAndRefusals)
{
    CTempoHost host(44100, 120.0, 1024);
    ClipPtr clip(MakeClip(&host, 44100, 2, 44100, Noise, 2, 4));
    const WAVEFORMATEX fmt = FloatFormat(2, 44100);
    std::vector<float> buffer(2 * 11025, 0.0f);

    // A window that ends exactly at a slice's start does not render it.
    ASSERT_EQ(S_OK, clip->Render(buffer.data(), &fmt, -1, 0, 11025, 0));
    ASSERT_EQ(1u, clip->GetOccurrences().size());
    ASSERT_EQ(S_OK, clip->Render(buffer.data(), &fmt, -1, 11000, 50, 0));
    EXPECT_EQ(2u, clip->GetOccurrences().size());

    // A window larger than the scratch renders in pieces, to the same samples.
    clip->SetLoopStart(kRenderBeat / 3, GROOVE_UNIT_FIXED);  // a fade-in, so the scratch is used
    CTempoHost big(44100, 120.0, 2 * 44100);
    const std::vector<float> pieces = RenderRange(*clip, 2, 0, 20000, 20000);
    clip->SetHost(&big);
    const std::vector<float> whole = RenderRange(*clip, 2, 0, 20000, 20000);
    ExpectCloseWithin(std::vector<double>(whole.begin(), whole.end()), pieces, 1e-6, "pieces");
    clip->SetHost(&host);
    clip->SetLoopStart(0, GROOVE_UNIT_FIXED);

    // A clip that does not loop sounds its first repetition only.
    clip->SetLooping(0);
    HRESULT last = S_OK;
    std::vector<float> once = RenderRange(*clip, 2, 44100 - 512, 1024, 512, -1, &last);
    EXPECT_EQ(S_FALSE, last);
    EXPECT_NE(0.0f, once[0]);
    EXPECT_EQ(0.0f, once[2 * 600]);
    // Long before its origin it sounds nothing, and finds so at once.
    clip->SetSyncStart(1000000000LL * kRenderBeat, GROOVE_UNIT_FIXED);
    EXPECT_EQ(S_FALSE, clip->Render(buffer.data(), &fmt, -1, 0, 64, 0));
    clip->SetSyncStart(0, GROOVE_UNIT_FIXED);
    clip->SetLooping(1);

    // Refusals.
    EXPECT_EQ(E_INVALIDARG, clip->Render(buffer.data(), nullptr, -1, 0, 64, 0));
    WAVEFORMATEX pcm = fmt;
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(E_INVALIDARG, clip->Render(buffer.data(), &pcm, -1, 0, 64, 0));
    clip->SetSilent(1);
    EXPECT_EQ(S_FALSE, clip->Render(buffer.data(), &fmt, -1, 0, 64, 0));
    clip->SetSilent(0);
    clip->SetLoopLength(0, GROOVE_UNIT_FIXED);
    EXPECT_EQ(S_FALSE, clip->Render(buffer.data(), &fmt, -1, 0, 64, 0));
    clip->SetLoopStart(kRenderBeat, GROOVE_UNIT_FIXED);
    clip->SetLoopLength(kRenderBeat, GROOVE_UNIT_FIXED);
    EXPECT_EQ(S_FALSE, clip->Render(buffer.data(), &fmt, -1, 0, 64, 0));  // before the loop range
    EXPECT_EQ(S_FALSE, clip->Render(buffer.data(), &fmt, -1, 44100, 64, 0));  // after it
    ClipPtr hostless(MakeClip(nullptr, 100, 2, 44100, Noise, 1, 1));
    EXPECT_EQ(S_FALSE, hostless->Render(buffer.data(), &fmt, -1, 0, 64, 0));
}

TEST(GrooveRender, Reduction)
{
    CTempoHost host(44100, 120.0, 4096);
    ClipPtr clip(MakeClip(&host, 4410, 1, 44100, Noise, 1, 0));
    std::vector<float> plain(512, 0.0f), reduced(512, 0.0f);
    const WAVEFORMATEX fmt = FloatFormat(1, 44100);
    ASSERT_EQ(S_OK, clip->Render(plain.data(), &fmt, -1, 0, 512, 0));
    ASSERT_EQ(S_OK, clip->Render(reduced.data(), &fmt, -1, 0, 512, 3));
    for (size_t i = 0; i < 512; ++i)
        EXPECT_FLOAT_EQ(std::floor(plain[i] * 4.0f) / 4.0f, reduced[i]) << i;
}

TEST(GrooveRender, TheRenderPathNeverBlocksOrAllocates)
{
    // Clips found through the published table inside a render pass, rendered plain, stretched,
    // pitched and with fades: after the first buffer nothing allocates and nothing waits.
    CTempoHost host(44100, 97.0, 4096);
    CGrooveClipManager manager;
    CGrooveClip* clips[3] = {};
    ClipPtr source(MakeClip(&host, 44100, 2, 44100, Noise, 2, 8));
    ASSERT_EQ(S_OK, manager.DuplicateClip(u"a", source.get(), 1, &clips[0]));
    ASSERT_EQ(S_OK, manager.DuplicateClip(u"b", source.get(), 2, &clips[1]));
    ASSERT_EQ(S_OK, manager.DuplicateClip(u"c", source.get(), 3, &clips[2]));
    for (CGrooveClip* p : clips)
        p->SetLoopLength(kGrooveInfinite, GROOVE_UNIT_FIXED);
    clips[1]->SetTranspose(5);
    clips[2]->SetLoopStart(kRenderBeat / 3, GROOVE_UNIT_FIXED);  // a fade-in at the loop start
    clips[2]->SetLoopLength(3 * kRenderBeat, GROOVE_UNIT_FIXED); // and a fade-out at its end
    const WAVEFORMATEX fmt = FloatFormat(2, 44100);
    std::vector<float> buffer(2 * 441);
    auto pass = [&](LONGLONG position) {
        CGrooveRenderPass renderPass;
        CRenderScope scope;
        for (ULONG id = 1; id <= 3; ++id)
        {
            if (CGrooveClip* p = manager.FindClipForRender(id))
                p->Render(buffer.data(), &fmt, 7, position, 441, 0);
        }
    };
    pass(0);
    RenderChecks::Take();
    for (LONGLONG position = 441; position < 44100 * 6; position += 441)
        pass(position);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    for (CGrooveClip* p : clips)
        p->Release();
}
