#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace GrooveTest;

namespace
{
// A plain double-precision reading of the detector's steps, one step at a time without a ring.
std::vector<GrooveTransient> ReferenceOnsets(const CWaveMem& wave, long long frames)
{
    const int C = wave.GetFormat().nChannels;
    const float* s = wave.GetSamples();
    const long long W = static_cast<long long>(wave.GetFormat().nSamplesPerSec * static_cast<double>(0.05f));
    std::vector<double> v;  // |y| of every step
    std::vector<GrooveTransient> out;
    float p = 0.0f, q = 0.0f, peak = 0.0f;
    double S = 1e-9, L = 1e-9;
    bool armed = true;
    long long onset = 0;
    for (long long i = 0; 2 * i < frames; ++i)
    {
        const float x = C == 1 ? s[2 * i] : static_cast<float>((double(s[4 * i]) + s[4 * i + 1]) * 0.5);
        const float y = static_cast<float>(double(0.94314724f) * x - double(0.97f) * p + double(0.858f) * q);
        q = y;
        v.push_back(std::fabs(y));
        if (i < W)
            S += v[i] / W;
        else
        {
            S += (v[i] - v[i - W]) / W;
            L += (v[i - W] - (i >= 2 * W ? v[i - 2 * W] : 0.0)) / W;
            const double r = S / L;
            if (r > 1.08 && S - L > 0.001)
            {
                armed = true;
                if (r > peak)
                {
                    peak = static_cast<float>(r);
                    onset = 2 * (i - W);
                }
            }
            if (r < 1.0 && armed)
            {
                if (peak > 0.0f)
                    out.push_back({static_cast<INT32>(onset), std::min(50.0f * std::log10(peak), 100.0f)});
                peak = 0.0f;
                armed = false;
            }
        }
        p = x;
    }
    return out;
}

// A drum loop made by sox: a quiet noise floor (or silence) with decaying sine and noise hits
// mixed in at known frames, in a plain 16-bit wave file.
std::string SoxDrumLoop(const std::string& folder, LONG rate, int channels, long long frames, double floor,
                        const std::vector<std::pair<long long, double>>& hits)
{
    const std::string r = std::to_string(rate), c = std::to_string(channels);
    const std::string base = folder + "/base.wav";
    std::vector<std::string> baseArgs = {"sox", "-D", "-R", "-r", r, "-c", c, "-n", "-b", "16", base, "synth",
                                         std::to_string(frames) + "s", "whitenoise", "vol", std::to_string(floor)};
    EXPECT_EQ(0, WaveTest::RunTool(baseArgs));
    std::vector<std::string> mix = {"sox", "-D"};
    if (!hits.empty())
        mix.insert(mix.end(), {"-m", "-v", "1"});
    mix.push_back(base);
    for (size_t k = 0; k < hits.size(); ++k)
    {
        const std::string hit = folder + "/hit" + std::to_string(k) + ".wav";
        const bool sine = k % 2 == 0;
        std::vector<std::string> args = {"sox", "-D", "-R", "-r", r, "-c", c, "-n", "-b", "16", hit, "synth", "0.15"};
        if (sine)
            args.insert(args.end(), {"sine", "330"});
        else
            args.push_back("whitenoise");
        args.insert(args.end(), {"fade", "q", "0", "0.15", "0.14", "vol", std::to_string(hits[k].second), "pad",
                                 std::to_string(hits[k].first) + "s"});
        EXPECT_EQ(0, WaveTest::RunTool(args));
        mix.insert(mix.end(), {"-v", "1", hit});
    }
    const std::string out = folder + "/loop.wav";
    mix.insert(mix.end(), {"-t", "wavpcm", out, "trim", "0", std::to_string(frames) + "s"});
    EXPECT_EQ(0, WaveTest::RunTool(mix));
    return out;
}

ClipPtr LoadOneShot(const std::string& path, LONG rate, int channels)
{
    ClipPtr clip(new CGrooveClip(nullptr));
    const WAVEFORMATEX engine = FloatFormat(channels, rate);
    LONG reason = -1;
    EXPECT_EQ(S_OK, clip->LoadFile(u"loop", WaveTest::Win(path).c_str(), &engine, &reason, TRUE, TRUE, 2000));
    EXPECT_EQ(0, reason);
    return clip;
}
} // namespace

TEST(Transients, DrumLoopsAgainstTheReference)
{
    struct Case
    {
        LONG rate;
        int channels;
    } cases[] = {{44100, 1}, {44100, 2}, {48000, 2}, {96000, 1}};
    for (const Case& c : cases)
    {
        const std::string folder = WaveTest::Folder();
        // Hits 300 ms apart and louder one after another, over a noise floor.
        std::vector<std::pair<long long, double>> hits;
        for (int k = 0; k < 6; ++k)
            hits.push_back({c.rate / 2 + k * c.rate * 3 / 10, 0.05 * (k + 1)});
        const long long frames = c.rate * 5 / 2;
        const std::string path = SoxDrumLoop(folder, c.rate, c.channels, frames, 0.004, hits);
        ClipPtr clip = LoadOneShot(path, c.rate, c.channels);
        ASSERT_NE(nullptr, clip->GetWave());
        const std::vector<GrooveTransient>& got = clip->GetTransients();
        EXPECT_EQ(frames, clip->GetWave()->GetFrames());
        const std::vector<GrooveTransient> want = ReferenceOnsets(*clip->GetWave(), clip->GetWave()->GetFrames());
        ASSERT_EQ(want.size(), got.size()) << c.rate << "/" << c.channels;
        for (size_t k = 0; k < want.size(); ++k)
        {
            EXPECT_EQ(want[k].frame, got[k].frame) << k;
            EXPECT_FLOAT_EQ(want[k].strength, got[k].strength) << k;
        }
        // The noise floor itself starts with an onset at frame 0: the long mean is still
        // filling during the second window. Then one onset per hit, within the 100 ms up to it;
        // louder hits of a kind are stronger.
        ASSERT_EQ(hits.size() + 1, got.size()) << c.rate << "/" << c.channels;
        EXPECT_EQ(0, got[0].frame);
        const long long slack = 8;
        for (size_t k = 0; k < hits.size(); ++k)
        {
            const GrooveTransient& t = got[k + 1];
            EXPECT_EQ(0, t.frame % 2);
            EXPECT_GE(t.frame, hits[k].first - c.rate / 10 - slack) << k;
            EXPECT_LE(t.frame, hits[k].first + slack) << k;
            EXPECT_GT(t.strength, 1.67f);
            EXPECT_LE(t.strength, 100.0f);
            // Sine and noise hits alternate: each is stronger than the softer one of its kind.
            if (k > 1)
            {
                EXPECT_GT(t.strength, got[k - 1].strength) << k;
            }
        }
    }
}

TEST(Transients, SilenceAndASingleHit)
{
    const std::string folder = WaveTest::Folder() + "/silent";
    const std::string folder2 = WaveTest::Folder() + "/one";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(folder2);
    // Silence: the means stay equal, the ratio at 1.
    const std::string silent = SoxDrumLoop(folder, 44100, 1, 44100, 0.0, {});
    ClipPtr quiet = LoadOneShot(silent, 44100, 1);
    EXPECT_TRUE(quiet->GetTransients().empty());

    // One hit after silence: one onset, its strength capped at 100.
    const std::string single = SoxDrumLoop(folder2, 44100, 1, 44100, 0.0, {{22050, 0.5}});
    ClipPtr hit = LoadOneShot(single, 44100, 1);
    ASSERT_EQ(1u, hit->GetTransients().size());
    EXPECT_FLOAT_EQ(100.0f, hit->GetTransients()[0].strength);
    EXPECT_GE(hit->GetTransients()[0].frame, 22050 - 4410);
    EXPECT_LE(hit->GetTransients()[0].frame, 22050);
    // The first onset can only be found once a whole window has passed.
    EXPECT_GE(hit->GetTransients()[0].frame, 0);
}

TEST(Transients, RefusalsAndSlicingOperations)
{
    CTempoHost host;
    ClipPtr none(new CGrooveClip(&host, nullptr));
    none->GetTransients().push_back({2, 3.0f});
    EXPECT_EQ(E_FAIL, none->DetectTransients(100));
    EXPECT_EQ(1u, none->GetTransients().size());  // untouched without samples
    EXPECT_EQ(S_FALSE, none->ResetSlices());
    EXPECT_EQ(S_FALSE, none->AnalyseSlices());

    ClipPtr three(MakeClip(&host, 1000, 3, 44100, [](INT32, int) { return 0.1f; }, 1, 0));
    three->GetTransients().push_back({2, 3.0f});
    EXPECT_EQ(E_FAIL, three->DetectTransients(1000));
    EXPECT_TRUE(three->GetTransients().empty());  // cleared before the channel test

    ClipPtr sliced(MakeClip(&host, 44100, 1, 44100, [](INT32, int) { return 0.0f; }, 2, 1));
    EXPECT_EQ(S_FALSE, sliced->ResetSlices());  // one event, already sliced: no scan
    ClipPtr many(MakeClip(&host, 44100, 1, 44100, [](INT32, int) { return 0.0f; }, 2, 4));
    many->SetSliced(0);
    EXPECT_EQ(E_FAIL, many->ResetSlices());
    EXPECT_EQ(E_FAIL, many->AnalyseSlices());

    // A one-shot made of four clicks, sliced at its transients.
    ClipPtr shot(MakeClip(&host, 88200, 1, 44100,
                          [](INT32 i, int) {
                              const INT32 at = i % 22050;
                              return static_cast<float>(0.002 * std::sin(i * 0.9) +
                                                        (at < 2000 ? 0.8 * std::exp(-at / 300.0) * std::sin(at * 0.2) : 0.0));
                          },
                          4, 0));
    shot->SetFollowKey(1);
    shot->SetRootKey(3);
    shot->SetTranspose(2);
    shot->SetOwnAudio(1);
    shot->SetDivisions(0);
    shot->SetTransientSetting(99);
    ASSERT_EQ(S_OK, shot->ResetSlices());
    EXPECT_EQ(1, shot->GetSliced());
    EXPECT_EQ(0, shot->GetFollowKey());
    EXPECT_EQ(-1, shot->GetRootKey());
    EXPECT_EQ(0, shot->GetTranspose());
    EXPECT_EQ(0, shot->GetOwnAudio());
    ASSERT_EQ(4, shot->GetEventCount());
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(22050.0 * k, shot->GetEvent(k)->GetStart(GROOVE_UNIT_FRAMES), 4410.0 + 8) << k;
}

TEST(Transients, RecordedAudioBecomesASlicedClip)
{
    // Recorded audio placed in a clip's wave: four clicks over two seconds at 44100 Hz, taken at
    // 120 BPM (4 beats), sliced at its transients and converted to the engine's rate.
    CTempoHost host(48000);
    ClipPtr clip(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, clip->CreateWave(88200, FloatFormat(1, 44100)));
    float* s = clip->GetWave()->GetSamples();
    for (INT32 i = 0; i <= 88200; ++i)
    {
        const INT32 at = i % 22050;
        s[i] = static_cast<float>(0.002 * std::sin(i * 0.9) + (at < 2000 ? 0.8 * std::exp(-at / 300.0) * std::sin(at * 0.2) : 0.0));
    }
    const WAVEFORMATEX engine = FloatFormat(1, 48000);
    ASSERT_EQ(S_OK, clip->InitFromWave(u"Take 1", u"C:\\rec\\take1.wav", 88200, nullptr, &engine, 120, 2000));
    EXPECT_EQ(u"Take 1", clip->GetName().Str());
    EXPECT_EQ(4, clip->GetBeats());
    EXPECT_EQ(4, clip->GetDivisions());
    EXPECT_EQ(90, clip->GetTransientSetting());
    EXPECT_EQ(1, clip->GetSliced());
    EXPECT_EQ(1, clip->GetLooping());
    EXPECT_EQ(48000u, clip->GetWave()->GetFormat().nSamplesPerSec);
    EXPECT_EQ(96000, clip->GetLength(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(4 * kGrooveBeatUnits, clip->GetLength(GROOVE_UNIT_FIXED));
    EXPECT_NEAR(120.0, clip->GetTempo(), 1e-9);
    // The beat grid (a marker every quarter beat) and the clicks cut it; every slice lies in order.
    ASSERT_GE(clip->GetEventCount(), 4);
    for (int i = 1; i < clip->GetEventCount(); ++i)
        EXPECT_EQ(clip->GetEvent(i - 1)->GetEnd(GROOVE_UNIT_FRAMES, FALSE), clip->GetEvent(i)->GetStart(GROOVE_UNIT_FRAMES));

    // Refusals: no wave, too long, fewer frames than asked for.
    LONG reason = -1;
    ClipPtr none(new CGrooveClip(&host, nullptr));
    EXPECT_EQ(E_UNEXPECTED, none->InitFromWave(u"x", u"y", 10, &reason, &engine, 120, 2000));
    EXPECT_EQ(0, reason);
    ClipPtr tooLong(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, tooLong->CreateWave(44100 * 3, FloatFormat(1, 44100)));
    tooLong->SetMaxSeconds(2.0);
    EXPECT_EQ(E_UNEXPECTED, tooLong->InitFromWave(u"x", u"y", 44100, &reason, &engine, 120, 2000));
    EXPECT_EQ(2, reason);
    EXPECT_EQ(nullptr, tooLong->GetWave());
    ClipPtr tooShort(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, tooShort->CreateWave(1000, FloatFormat(1, 44100)));
    EXPECT_EQ(E_UNEXPECTED, tooShort->InitFromWave(u"x", u"y", 2000, &reason, &engine, 120, 2000));
    EXPECT_EQ(2, reason);
    EXPECT_EQ(u"", tooShort->GetName().Str());
}
