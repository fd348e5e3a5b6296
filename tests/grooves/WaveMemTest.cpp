/*
 * Tests the reference-counted wave buffer: interleaved float samples with one spare frame after
 * the last, converted between sample rates, summed up as minimum and maximum points, and saved to
 * and loaded from streams. Test waves come from a function of frame and channel, so results can be
 * worked out by hand or by a slower reference. The order of calls matters: KeepLoaded marks the
 * audio that later conversions start from and that Save stores. Streams are checked as raw bytes:
 * a 64-byte header, the samples, then the overview.
 */
#include "CGrooveReclaimer.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace GrooveTest;

namespace
{
// A wave is reference counted, so the smart pointer gives up its one reference through Release
// instead of deleting the object.
struct WaveDeleter
{
    void operator()(CWaveMem* p) const { p->Release(); }
};
using WavePtr = std::unique_ptr<CWaveMem, WaveDeleter>;

// Channel 0 gets the full amplitude and the others half of it, so swapped or mixed channels show
// up in a level check.
WavePtr SineWave(INT32 frames, int channels, LONG rate, double hz, double amplitude = 0.5)
{
    return WavePtr(MakeWave(frames, channels, rate, [&](INT32 i, int c) {
        return Sine(hz, rate, i, amplitude) * (c == 0 ? 1.0f : 0.5f);
    }));
}

// Counts in frames: the stride is the channel count, and a caller picks another channel by moving
// s. The count must not be zero, as the sum is divided by it.
double Rms(const float* s, size_t first, size_t count, size_t stride)
{
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i)
        sum += static_cast<double>(s[i * stride]) * s[i * stride];
    return std::sqrt(sum / count);
}

// The buffer holds one frame more than GetFrames reports, and that frame repeats the last real
// one. Needs a wave of at least one frame, or the index of the last frame would fall before the
// buffer.
void ExpectSpareFrame(const CWaveMem& wave)
{
    const int ch = wave.GetFormat().nChannels;
    const float* s = wave.GetSamples();
    for (int c = 0; c < ch; ++c)
        EXPECT_EQ(s[static_cast<size_t>(wave.GetFrames()) * ch + c], s[static_cast<size_t>(wave.GetFrames() - 1) * ch + c]);
}
} // namespace

// Going up in rate, the filter stays at 6 taps and width 1. Going down, the width is 1 / (0.9 x
// ratio) and the taps are 8 times that, made even and at least 20: 48000 to 44100 gives 1.209 and
// 9.7 taps, so 20.
TEST(WaveMem, ResamplerFilterByRatio)
{
    struct Case
    {
        LONG from, to;
        int taps;
        float bandwidth;
    } cases[] = {
        {44100, 48000, 6, 1.0f},
        {44100, 44100 * 4, 6, 1.0f},
        {44100, 22050, 20, static_cast<float>(1.0 / (0.9 * 0.5))},  // 8 x 2.2222 = 17.8: the minimum
        {96000, 11025, 78, static_cast<float>(1.0 / (0.9 * 11025.0 / 96000.0))},  // 77.4 -> 77, made even
        {48000, 44100, 20, 1.0f / (0.9f * 0.91875f)},
    };
    for (const Case& c : cases)
    {
        int taps = 0;
        float w = 0.0f;
        CWaveMem::GetResampleFilter(static_cast<double>(c.to) / c.from, &taps, &w);
        EXPECT_EQ(c.taps, taps) << c.from << " -> " << c.to;
        EXPECT_NEAR(c.bandwidth, w, 1e-4) << c.from << " -> " << c.to;
    }
    // The tap count is optional: a null pointer asks for the width alone, here 1 / (0.9 x 0.5).
    float w = 0.0f;
    CWaveMem::GetResampleFilter(0.5, nullptr, &w);
    EXPECT_FLOAT_EQ(2.2222223f, w);
}

TEST(WaveMem, ConversionLengthsSpareFrameAndReturnToTheLoadedRate)
{
    WavePtr wave = SineWave(1000, 2, 44100, 1000.0);
    ASSERT_EQ(S_OK, wave->KeepLoaded());
    // A copy of the values, 1001 frames of 2 channels with the spare frame included, to compare
    // with after the conversions.
    std::vector<float> loaded(wave->GetLoadedSamples(), wave->GetLoadedSamples() + 2 * 1001);

    // The same rate: nothing changes.
    const float* before = wave->GetSamples();
    // S_FALSE reports that there was nothing to convert, and the buffer keeps its address.
    EXPECT_EQ(S_FALSE, wave->ConvertRate(FloatFormat(2, 44100), TRUE));
    EXPECT_EQ(before, wave->GetSamples());

    ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, 48000), TRUE));
    // 1000 x 48000 / 44100 is 1088.4, and the fraction is dropped.
    EXPECT_EQ(1088, wave->GetFrames());
    EXPECT_EQ(48000u, wave->GetFormat().nSamplesPerSec);
    EXPECT_DOUBLE_EQ(48000.0 / 44100.0, wave->GetRateRatio());
    ExpectSpareFrame(*wave);

    ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, 22050), TRUE));
    // Half of the 1000 loaded frames. Counted from the 1088 converted ones it would be 499.8, so
    // the length follows the loaded audio and not the last conversion.
    EXPECT_EQ(500, wave->GetFrames());
    ExpectSpareFrame(*wave);

    // Back to the loaded rate: the loaded audio itself.
    ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, 44100), TRUE));
    EXPECT_EQ(1000, wave->GetFrames());
    EXPECT_DOUBLE_EQ(1.0, wave->GetRateRatio());
    // Compared bit for bit: audio resampled there and back would not match, only the loaded
    // samples do.
    EXPECT_EQ(0, std::memcmp(loaded.data(), wave->GetSamples(), loaded.size() * sizeof(float)));

    // A wave without samples has nothing to convert and fails, even though the format asked for is
    // valid.
    CWaveMem empty;
    EXPECT_EQ(E_FAIL, empty.ConvertRate(FloatFormat(2, 48000), TRUE));
}

// Kept audio is the current buffer itself, not a copy: a conversion moves that buffer to the
// loaded side untouched, a return to the loaded rate shares it again, a new buffer (Create)
// leaves it kept, and keeping again after a conversion lets the old loaded buffer go.
TEST(WaveMem, KeptAudioSharesTheBufferUntilAConversionReplacesIt)
{
    WavePtr wave = SineWave(1000, 2, 44100, 1000.0);
    const float* original = wave->GetSamples();
    // The expected values need a copy of their own, since original points into the wave's buffer
    // and would change along with it.
    const std::vector<float> audio(original, original + 2 * 1001);
    EXPECT_FALSE(wave->HasLoaded());
    ASSERT_EQ(S_OK, wave->KeepLoaded());
    EXPECT_TRUE(wave->HasLoaded());
    EXPECT_EQ(original, wave->GetLoadedSamples());

    // Two conversions in a row, so the second one starts when the current buffer is no longer the
    // loaded one.
    for (LONG rate : {48000, 22050})
    {
        ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, rate), TRUE)) << rate;
        EXPECT_NE(original, wave->GetSamples()) << rate;
        // An assertion that stops the test, because the next line reads through original, which
        // may be freed once the wave no longer holds it.
        ASSERT_EQ(original, wave->GetLoadedSamples()) << rate;
        EXPECT_EQ(0, std::memcmp(audio.data(), original, audio.size() * sizeof(float))) << rate;
        EXPECT_EQ(1000, wave->GetLoadedFrames());
    }
    ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, 44100), TRUE));
    EXPECT_EQ(original, wave->GetSamples());
    EXPECT_EQ(original, wave->GetLoadedSamples());
    EXPECT_EQ(1000, wave->GetFrames());
    ExpectSpareFrame(*wave);
    EXPECT_EQ(0, std::memcmp(audio.data(), original, audio.size() * sizeof(float)));

    // A fresh buffer: the kept audio stays, and is what a save stores.
    ASSERT_EQ(S_OK, wave->Create(10, FloatFormat(2, 44100)));
    EXPECT_NE(original, wave->GetSamples());
    EXPECT_EQ(original, wave->GetLoadedSamples());
    CComPtr<IStream> stream;
    // Attach takes over the reference that comes with the new stream without adding another, so
    // the smart pointer's release balances it.
    stream.Attach(NewStream());
    ASSERT_EQ(S_OK, wave->Save(stream));
    const std::string bytes = StreamBytes(stream);
    // Checked before the compare, which reads 8008 bytes of samples (1001 frames x 2 channels x 4)
    // behind the 64-byte header.
    ASSERT_GE(bytes.size(), 64u + audio.size() * sizeof(float));
    EXPECT_EQ(0, std::memcmp(audio.data(), bytes.data() + 64, audio.size() * sizeof(float)));

    // Kept again: the 10 frames are the loaded audio now and convert from themselves.
    std::fill(wave->GetSamples(), wave->GetSamples() + 2 * 11, 0.25f);
    ASSERT_EQ(S_OK, wave->KeepLoaded());
    EXPECT_EQ(10, wave->GetLoadedFrames());
    EXPECT_EQ(wave->GetSamples(), wave->GetLoadedSamples());
    ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, 88200), TRUE));
    EXPECT_EQ(20, wave->GetFrames());
    // Index 19 is channel 1 of frame 9, the last value of the ten kept frames before the spare
    // one. The conversion to 20 frames must not have touched it.
    EXPECT_EQ(0.25f, wave->GetLoadedSamples()[19]);

    // A stream load replaces both.
    CComPtr<IStream> in;
    in.Attach(StreamOf(bytes));
    ASSERT_EQ(S_OK, wave->Load(in));
    EXPECT_FALSE(wave->HasLoaded());
    // The stream was saved while the 1000 frames were the kept audio, so these come back and not
    // the 10 frames that were current at the time.
    EXPECT_EQ(1000, wave->GetFrames());
}

// The overview walks each point's run of frames; the runs must be exactly those of dividing
// every frame's index by the frames per point, whatever the ratio (rounding at the boundaries,
// fewer frames than points, a point count that does not divide the frames), and the minimum
// and maximum start from 1 and -1 as they always did (audio above full scale keeps a minimum
// of 1).
TEST(WaveMem, OverviewRunsMatchTheDivisionOfEveryFrame)
{
    // In the last three cases some boundaries fall exactly on a frame: 36 frames over 28 points
    // are 9 / 7 frames per point, so frame 9 opens point 7. There the rounding of the division
    // decides which point gets the frame.
    const struct
    {
        INT32 frames;
        INT32 points;
        int channels;
    } cases[] = {
        {44100, 2000, 2}, {2646000 / 60 + 7, 2000, 1}, {1000, 7, 2}, {1001, 1000, 1}, {999, 1000, 2},
        {10, 3, 3},       {3, 10, 1},                  {1, 1, 2},   {48000, 2000, 2}, {96001, 4001, 1},
        {36, 28, 1},      {70, 30, 2},                 {63, 49, 1},
    };
    for (const auto& c : cases)
    {
        // An amplitude of 1.5 takes samples past full scale, so that a point whose samples all lie
        // above 1 keeps its starting minimum of 1.
        WavePtr wave(MakeWave(c.frames, c.channels, 44100, [](INT32 i, int ch) {
            return static_cast<float>(1.5 * std::sin(i * 0.37 + ch));
        }));
        ASSERT_EQ(S_OK, wave->BuildOverview(FALSE, c.points));
        ASSERT_EQ(c.points, wave->GetOverviewPoints());
        // The reference: one division per frame.
        std::vector<float> want(static_cast<size_t>(c.points) * c.channels * 2);
        for (size_t k = 0; k < want.size(); k += 2)
        {
            want[k] = 1.0f;
            want[k + 1] = -1.0f;
        }
        const float* s = wave->GetSamples();
        const double framesPerPoint = static_cast<double>(c.frames) / c.points;
        for (INT32 i = 0; i < c.frames; ++i)
        {
            // Divides in double and cuts off the fraction. Multiplying by an inverse instead could
            // round differently at a boundary and move a frame to the neighbouring point.
            const LONGLONG p = static_cast<LONGLONG>(i / framesPerPoint);
            for (int ch = 0; ch < c.channels; ++ch)
            {
                // Values are laid out by point, then channel, then minimum and maximum: with 2
                // channels, point 3 of channel 1 starts at (3 x 2 + 1) x 2 = 14.
                float* mm = &want[(static_cast<size_t>(p) * c.channels + ch) * 2];
                mm[0] = std::min(mm[0], s[static_cast<size_t>(i) * c.channels + ch]);
                mm[1] = std::max(mm[1], s[static_cast<size_t>(i) * c.channels + ch]);
            }
        }
        for (INT32 p = 0; p < c.points; ++p)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                float* mm = &want[(static_cast<size_t>(p) * c.channels + ch) * 2];
                // A minimum still above the maximum means that no frame fell on this point, and it
                // then shows a single frame. With 3 frames and 10 points, point 4 is skipped by
                // the division and takes frame 4 x 3 / 10 = 1.
                if (mm[0] > mm[1])
                    mm[0] = mm[1] = s[std::min<LONGLONG>(static_cast<LONGLONG>(p) * c.frames / c.points, c.frames - 1) *
                                          c.channels + ch];
            }
        const float* ov = wave->GetOverview();
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_EQ(want[k], ov[k]) << c.frames << " frames, " << c.points << " points, value " << k;
    }
}

// A damaged header can claim any rate; a conversion over more than a thousandfold is refused at
// once (building its filter took minutes) and leaves the audio as it was.
TEST(WaveMem, RatesTooFarApartAreRefused)
{
    struct Case
    {
        LONG from;
        HRESULT expected;
    };
    // The limit is a factor of 1024 either way. 44100 x 1024 is just allowed; going up, 44 Hz is a
    // factor of 1002 and passes, while 43 Hz is 1026 and is refused.
    const Case cases[] = {
        {44100 * 1024, S_OK},
        {44100 * 1024 + 1024, E_INVALIDARG},
        {400000000, E_INVALIDARG},
        {44100 / 1024 + 1, S_OK},
        {43, E_INVALIDARG},
        {1, E_INVALIDARG},
    };
    for (const Case& c : cases)
    {
        // The accepted cases stay short: 4096 frames shrink to 4 at the highest rate and grow to
        // about 4.1 million from 44 Hz.
        WavePtr wave = SineWave(c.expected == S_OK ? 4096 : 100000, 1, c.from, 10.0);
        const INT32 frames = wave->GetFrames();
        EXPECT_EQ(c.expected, wave->ConvertRate(FloatFormat(1, 44100), FALSE)) << c.from;
        if (FAILED(c.expected))
        {
            // A refusal must come before anything is changed, so both the length and the rate are
            // still the old ones.
            EXPECT_EQ(frames, wave->GetFrames()) << c.from;
            EXPECT_EQ(static_cast<DWORD>(c.from), wave->GetFormat().nSamplesPerSec) << c.from;
        }
    }
}

// The 1 kHz tone lies far below half of even the lowest target rate, 22050 Hz, so no conversion
// may weaken it or shift its pitch.
TEST(WaveMem, SineKeepsFrequencyAndLevel)
{
    const LONG targets[] = {48000, 96000, 22050, 32000};
    for (int channels = 1; channels <= 2; ++channels)
    {
        for (LONG target : targets)
        {
            WavePtr wave = SineWave(44100, channels, 44100, 1000.0);
            ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(channels, target), FALSE));
            const float* s = wave->GetSamples();
            const size_t n = static_cast<size_t>(wave->GetFrames());
            // Only the middle eight tenths are measured, because near both ends the filter reaches
            // past the audio. The pointer moves by whole frames and so stays on channel 0.
            EXPECT_NEAR(1000.0, ZeroCrossingHz(s + (n / 10) * channels, n * 8 / 10, channels, target), 0.5)
                << channels << " channels to " << target;
            // A 1 kHz sine of amplitude 0.5 has an RMS of 0.3536.
            EXPECT_NEAR(0.5 / std::sqrt(2.0), Rms(s, n / 10, n * 8 / 10, channels), 0.006) << target;
            // Channel 1 was made at half amplitude, so its RMS is 0.1768 and the tolerance is
            // halved too. Starting at s + 1 with a stride of 2 reads that channel alone.
            if (channels == 2)
            {
                EXPECT_NEAR(0.25 / std::sqrt(2.0), Rms(s + 1, n / 10, n * 8 / 10, 2), 0.003) << target;
            }
        }
    }
}

TEST(WaveMem, OverviewPoints)
{
    // Silence: every point is 0 / 0.
    WavePtr silent(MakeWave(1000, 2, 44100, [](INT32, int) { return 0.0f; }));
    ASSERT_EQ(S_OK, silent->BuildOverview(FALSE, 40));
    EXPECT_EQ(40, silent->GetOverviewPoints());
    // 40 points x 2 channels x 2 values, a minimum and a maximum.
    EXPECT_EQ(160, silent->GetOverviewValues());
    for (int k = 0; k < 160; ++k)
        EXPECT_EQ(0.0f, silent->GetOverview()[k]);

    // A ramp: each point holds the minimum and maximum of its frames.
    WavePtr ramp(MakeWave(100, 1, 44100, [](INT32 i, int) { return i / 100.0f - 0.5f; }));
    ASSERT_EQ(S_OK, ramp->BuildOverview(FALSE, 10));
    for (int p = 0; p < 10; ++p)
    {
        // Point 3 covers frames 30 to 39, so its minimum is -0.2 and its maximum -0.11.
        EXPECT_FLOAT_EQ(p * 10 / 100.0f - 0.5f, ramp->GetOverview()[2 * p]);
        EXPECT_FLOAT_EQ((p * 10 + 9) / 100.0f - 0.5f, ramp->GetOverview()[2 * p + 1]);
    }

    // More points than frames: every point shows one frame, in order, from the first to the last.
    WavePtr few(MakeWave(4, 1, 44100, [](INT32 i, int) { return 0.1f * (i + 1); }));
    ASSERT_EQ(S_OK, few->BuildOverview(FALSE, 10));
    const float* ov = few->GetOverview();
    for (int p = 0; p < 10; ++p)
    {
        // One frame per point makes the minimum and the maximum the same value.
        EXPECT_EQ(ov[2 * p], ov[2 * p + 1]) << p;
        if (p > 0)
        {
            // Two values back is the minimum of the point before. The samples rise, so points that
            // show frames in order never fall.
            EXPECT_GE(ov[2 * p], ov[2 * p - 2]) << p;
        }
    }
    EXPECT_FLOAT_EQ(0.1f, ov[0]);
    // Value 18 is the minimum of point 9, which takes frame 9 x 4 / 10 = 3, the last one.
    EXPECT_FLOAT_EQ(0.4f, ov[18]);

    // Skipping leaves no points.
    ASSERT_EQ(S_OK, few->BuildOverview(TRUE, 10));
    EXPECT_EQ(0, few->GetOverviewPoints());
}

TEST(WaveMem, StreamRoundTripStoresTheLoadedAudio)
{
    WavePtr wave = SineWave(500, 2, 44100, 440.0);
    ASSERT_EQ(S_OK, wave->KeepLoaded());
    ASSERT_EQ(S_OK, wave->BuildOverview(FALSE, 7));
    WaveMemHeader header;
    ASSERT_EQ(S_OK, wave->GetHeader(&header));
    EXPECT_EQ(E_INVALIDARG, wave->GetHeader(nullptr));
    // These values are exact in binary, so they can be compared after the round trip without
    // rounding error.
    header.decayBase = 0.25;
    header.fadeInSeconds = 0.5f;
    header.fadeOutSeconds = 0.75f;
    header.reservedFrames = 3;
    wave->SetHeader(header);
    ASSERT_EQ(S_OK, wave->KeepLoaded());
    // The current audio is now at 48000 Hz, so the 44100 Hz and 500 frames found in the stream can
    // only come from the loaded side.
    ASSERT_EQ(S_OK, wave->ConvertRate(FloatFormat(2, 48000), TRUE));

    CComPtr<IStream> stream;
    stream.Attach(NewStream());
    ASSERT_EQ(S_OK, wave->Save(stream));
    const std::string bytes = StreamBytes(stream);
    // Header, the loaded frames with the spare frame, the overview.
    ASSERT_EQ(64u + 8u * 501u + 4u * 28u, bytes.size());
    WaveMemHeader stored;
    std::memcpy(&stored, bytes.data(), 64);
    EXPECT_EQ(44100u, stored.format.nSamplesPerSec);
    EXPECT_EQ(500, stored.frames);
    // Save leaves the sample byte count at zero, and Load then takes the size from the frame
    // count, as the rest of the test shows.
    EXPECT_EQ(0, stored.sampleBytes);

    CWaveMem loaded;
    CComPtr<IStream> in;
    in.Attach(StreamOf(bytes));
    ASSERT_EQ(S_OK, loaded.Load(in));
    EXPECT_EQ(500, loaded.GetFrames());
    EXPECT_EQ(3, loaded.GetReservedFrames());
    EXPECT_DOUBLE_EQ(0.25, loaded.GetDecayBase());
    EXPECT_FLOAT_EQ(0.5f, loaded.GetFadeInSeconds());
    EXPECT_FLOAT_EQ(0.75f, loaded.GetFadeOutSeconds());
    EXPECT_EQ(7, loaded.GetOverviewPoints());
    // The new wave's current samples are compared with the old wave's loaded ones, spare frame
    // included, since the old wave's current samples are the converted ones.
    EXPECT_EQ(0, std::memcmp(wave->GetLoadedSamples(), loaded.GetSamples(), 8 * 501));
    EXPECT_EQ(0, std::memcmp(wave->GetOverview(), loaded.GetOverview(), 4 * 28));
}

TEST(WaveMem, LoadSkipsSampleBytesBeyondTheFrames)
{
    WavePtr wave = SineWave(100, 1, 44100, 440.0);
    ASSERT_EQ(S_OK, wave->BuildOverview(FALSE, 5));
    CComPtr<IStream> stream;
    stream.Attach(NewStream());
    ASSERT_EQ(S_OK, wave->Save(stream));
    std::string bytes = StreamBytes(stream);
    // 12 more sample bytes than block align x (frames + 1), before the overview.
    const INT32 sampleBytes = 4 * 101 + 12;
    // Offset 48 in the header is the sample byte count, now 416 where the frames need only 404.
    std::memcpy(&bytes[48], &sampleBytes, 4);
    // The extra bytes go right behind the spare frame. If Load did not step over them, the
    // overview would begin with this filler and the last compare would fail.
    bytes.insert(64 + 4 * 101, std::string(12, '\x7f'));
    CWaveMem loaded;
    CComPtr<IStream> in;
    in.Attach(StreamOf(bytes));
    ASSERT_EQ(S_OK, loaded.Load(in));
    EXPECT_EQ(0, std::memcmp(wave->GetSamples(), loaded.GetSamples(), 4 * 101));
    EXPECT_EQ(0, std::memcmp(wave->GetOverview(), loaded.GetOverview(), 4 * 10));
}

TEST(WaveMem, DamagedStreamsAreRefused)
{
    WavePtr wave = SineWave(100, 2, 44100, 440.0);
    ASSERT_EQ(S_OK, wave->BuildOverview(FALSE, 5));
    CComPtr<IStream> stream;
    stream.Attach(NewStream());
    ASSERT_EQ(S_OK, wave->Save(stream));
    const std::string good = StreamBytes(stream);

    // Both helpers take the string by value and return the changed copy, so the good stream stays
    // whole for the next case and calls can be nested.
    auto put32 = [](std::string b, size_t at, INT32 v) {
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    auto put16 = [](std::string b, size_t at, WORD v) {
        std::memcpy(&b[at], &v, 2);
        return b;
    };
    // Each case breaks one rule and keeps the others where it can: 17 channels come with a block
    // align of 68, so that only the channel count is at fault. 0x10000000 frames x 8 bytes are
    // 2^31, one more than a signed 32-bit size can hold.
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"block align not channels x 4", put16(good, 12, 4)},
        {"no channels", put16(put16(good, 2, 0), 12, 0)},
        {"17 channels", put16(put16(good, 2, 17), 12, 68)},
        {"rate 0", put32(good, 4, 0)},
        {"negative frames", put32(good, 20, -5)},
        {"frames beyond the stream", put32(good, 20, 0x10000000)},
        {"sample bytes beyond the stream", put32(good, 48, 0x7FFFFFFF)},
        {"overview beyond the stream", put32(good, 44, 0x1000000)},
        {"negative overview", put32(good, 40, -1)},
        {"cut in the header", good.substr(0, 40)},
        {"cut in the samples", good.substr(0, 64 + 100)},
        {"cut in the overview", good.substr(0, good.size() - 4)},
    };
    for (const Case& c : cases)
    {
        // A fresh wave for each case, so nothing left by an earlier load can affect the result.
        CWaveMem loaded;
        CComPtr<IStream> in;
        in.Attach(StreamOf(c.bytes));
        EXPECT_EQ(E_FAIL, loaded.Load(in)) << c.what;
    }

    // Short writes fail, at any point.
    const ULONGLONG limits[] = {0, 63, 64 + 10, static_cast<ULONGLONG>(good.size() - 1)};
    for (ULONGLONG limit : limits)
    {
        CComPtr<IStream> out;
        out.Attach(NewShortStream(limit));
        EXPECT_EQ(E_FAIL, wave->Save(out)) << limit;
    }
}

// Two threads add and release references at once. The test's own reference keeps the count above
// zero throughout, so neither thread can destroy the wave, and an update lost between them would
// leave a count other than 1.
TEST(WaveMem, SharedReferenceCountIsAtomic)
{
    // A plain pointer, because the test makes the last Release itself and checks what follows.
    CWaveMem* pWave = MakeWave(10, 1, 44100, [](INT32, int) { return 0.0f; });
    constexpr int kRounds = 20000;
    auto churn = [&] {
        for (int i = 0; i < kRounds; ++i)
        {
            pWave->AddRef();
            pWave->Release();
        }
    };
    std::thread a(churn), b(churn);
    a.join();
    b.join();
    // Read after both joins, when no other thread can still change the count.
    EXPECT_EQ(1, pWave->GetRefCount());
    pWave->Release();
    // The last Release must leave nothing waiting in the reclaimer. Its instance is shared, so
    // this also relies on earlier tests in the same process leaving nothing there.
    EXPECT_EQ(0u, CGrooveReclaimer::Instance().GetPendingCount());
}
