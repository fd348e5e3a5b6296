/*
 * Feeds the resampler 16-bit PCM and checks its setup results, its equal-rate path and the
 * accuracy of the converted signal. Setup comes before Process, which hands back a frame count and
 * a pointer to interleaved floats; Flush comes after the last block to bring out the remaining
 * frames. The long test appends what each call returns and compares the whole with a computed
 * sine.
 */
#include "CAudResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    WAVEFORMATEX Pcm16(WORD channels, DWORD rate)
    {
        WAVEFORMATEX wfx{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, static_cast<WORD>(channels * 2), 16, 0};
        return wfx;
    }
}

TEST(CAudResamplerTest, SetupChoosesTheFilterForTheRatio)
{
    CAudResampler r;
    int frames = 0;
    float* out = nullptr;
    // Before the first Setup, Process answers E_ACCESSDENIED and the ratio reads 1.0.
    EXPECT_EQ(E_ACCESSDENIED, r.Process(1, "xx", &frames, &out));
    EXPECT_EQ(1.0, r.GetRatio());

    WAVEFORMATEX down = Pcm16(2, 48000);
    ASSERT_EQ(S_OK, r.Setup(&down, 44100));
    EXPECT_DOUBLE_EQ(0.91875, r.GetRatio());
    EXPECT_NEAR(1.1704, r.GetCutoffScale(), 1e-4);
    EXPECT_EQ(76, r.GetTapCount());  // 74.9 rounds to 75, raised to even
    const WAVEFORMATEX output = r.GetOutputFormat();  // a packed record: compared by value
    const WORD tag = output.wFormatTag, align = output.nBlockAlign;
    const DWORD rate = output.nSamplesPerSec;
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, tag);
    EXPECT_EQ(44100u, rate);
    // Two channels of four-byte floats give 8 bytes a frame, although the input had 4.
    EXPECT_EQ(8, align);

    // The same setup again keeps the running counts: the stream goes on where it was.
    std::vector<int16_t> block(2 * 1000, 1000);
    ASSERT_EQ(S_OK, r.Process(1000, block.data(), &frames, &out));
    EXPECT_EQ(S_FALSE, r.Setup(&down, 44100));

    WAVEFORMATEX up = Pcm16(1, 22050);
    ASSERT_EQ(S_OK, r.Setup(&up, 44100));
    // Neither doubling the rate nor keeping it lengthens the filter: both stay at 16 taps, against
    // 76 for the reduction above.
    EXPECT_EQ(16, r.GetTapCount());
    ASSERT_EQ(S_OK, r.Setup(&up, 22050));
    EXPECT_EQ(16, r.GetTapCount());

    WAVEFORMATEX twelve = Pcm16(1, 22050);
    twelve.wBitsPerSample = 12;
    EXPECT_EQ(E_INVALIDARG, r.Setup(&twelve, 44100));
    EXPECT_EQ(E_INVALIDARG, r.Setup(&up, 0));
    EXPECT_EQ(E_INVALIDARG, r.Process(1, block.data(), nullptr, &out));
}

TEST(CAudResamplerTest, EqualRatesCopyAndOtherRatesKeepTheSignal)
{
    CAudResampler same;
    WAVEFORMATEX mono = Pcm16(1, 44100);
    ASSERT_EQ(S_OK, same.Setup(&mono, 44100));
    std::vector<int16_t> in = {0, 16384, -16384, 32767};
    int frames = 0;
    float* out = nullptr;
    ASSERT_EQ(S_OK, same.Process(4, in.data(), &frames, &out));
    ASSERT_EQ(4, frames);
    // 16384 / 32768 is exactly 0.5 in binary, so plain equality holds without a tolerance.
    EXPECT_EQ(0.5f, out[1]);
    EXPECT_EQ(-0.5f, out[2]);

    // A 440 Hz sine, 44.1 kHz to 48 kHz and back down, in uneven blocks: the output is the
    // same sine at the new rate, aligned in time, with about the ratio's number of frames.
    for (DWORD to : {48000u, 32000u})
    {
        CAudResampler r;
        WAVEFORMATEX stereo = Pcm16(2, 44100);
        ASSERT_EQ(S_OK, r.Setup(&stereo, to));
        std::vector<float> result;
        int at = 0;
        const int total = 44100;
        // Blocks of 100, 201, 403 and so on up to 12927 frames, then the remaining 18353, so block
        // borders fall at irregular places.
        for (int n = 100; at < total; n = n * 2 + 1)
        {
            int count = std::min(n, total - at);
            std::vector<int16_t> block(2 * count);
            for (int i = 0; i < count; ++i)
            {
                // The phase runs on at + i, so the sine continues unbroken across blocks. The
                // right channel is the negated left, which makes swapped or mixed channels show
                // up.
                block[2 * i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440.0 * (at + i) / 44100)));
                block[2 * i + 1] = static_cast<int16_t>(-block[2 * i]);
            }
            ASSERT_EQ(S_OK, r.Process(count, block.data(), &frames, &out));
            result.insert(result.end(), out, out + 2 * frames);
            at += count;
        }
        ASSERT_EQ(S_OK, r.Flush(&frames, &out));
        result.insert(result.end(), out, out + 2 * frames);
        const double expected = total * (to / 44100.0);
        EXPECT_NEAR(expected, result.size() / 2.0, 2.0) << to;
        double worst = 0;
        // The first and last 100 frames are left out, where the filter reaches past the signal's
        // ends. The bound is written as f + 100 because subtracting from a small unsigned size
        // would wrap.
        for (size_t f = 100; f + 100 < result.size() / 2; ++f)
        {
            double want = 16000.0 / 32768 * std::sin(2 * M_PI * 440.0 * static_cast<double>(f) / to);
            worst = std::max({worst, std::fabs(result[2 * f] - want), std::fabs(result[2 * f + 1] + want)});
        }
        EXPECT_LT(worst, 0.002) << to;
    }
}
