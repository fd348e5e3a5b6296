// Sample conversions and sample routines on blocks of 4,096 samples, beside memcpy of the same
// float block. items_per_second counts samples: ns per sample = 1e9 / items_per_second.

#include "R250Dither.h"
#include "SampleConvert.h"
#include "SampleRoutines.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Times one sample routine per benchmark on the same prepared data. Each benchmark hands Run a
// lambda holding the call to time; Run builds one SBuffers outside the timed loop and passes it to
// the lambda in every iteration. Nothing refills the buffers between iterations, so a routine that
// writes over its own input meets its previous result the next time.
constexpr int kSamples = 4096;

struct SBuffers
{
    std::vector<float> floats = std::vector<float>(kSamples);
    std::vector<float> floatsOut = std::vector<float>(kSamples);
    std::vector<BYTE> bytes = std::vector<BYTE>(kSamples * 8);
    SBuffers()
    {
        // The peak of 0.9 stays short of full scale: at a gain of 32767 the largest value is about
        // 29490.
        for (int i = 0; i < kSamples; ++i)
            floats[i] = static_cast<float>(std::sin(i * 0.01) * 0.9);
        // 31 is odd, so the bytes run through all 256 values before repeating; i = 9 gives 279,
        // stored as 23.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(i * 31);
    }
};

// TRun is the lambda's own type, so the compiler can inline the call; ClobberMemory makes it treat
// memory as read and changed, which keeps the stores in each pass.
template <typename TRun>
void Run(benchmark::State& state, TRun run)
{
    SBuffers b;
    for (auto _ : state)
    {
        run(b);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
} // namespace

static void BM_Memcpy(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { std::memcpy(b.floatsOut.data(), b.floats.data(), kSamples * sizeof(float)); });
}
static void BM_FloatTo16(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { ConvertFloatTo16Bit(reinterpret_cast<SHORT*>(b.bytes.data()), b.floats.data(), kSamples, 32767.0, 1, 2); });
}
static void BM_FloatTo16Strided(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { ConvertFloatTo16Bit(reinterpret_cast<SHORT*>(b.bytes.data()), b.floats.data(), kSamples, 32767.0, 2, 8); });
}
static void BM_FloatTo24Packed(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { ConvertFloatTo24BitPacked(b.bytes.data(), b.floats.data(), kSamples, 8388607.0, 1, 3); });
}
static void BM_FloatTo24In32(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { ConvertFloatTo24In32(reinterpret_cast<INT32*>(b.bytes.data()), b.floats.data(), kSamples, 8388607.0, 1, 4); });
}
static void BM_16ToFloat(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { Convert16BitToFloat(b.floatsOut.data(), reinterpret_cast<const SHORT*>(b.bytes.data()), kSamples, 1.0 / 32768); });
}
static void BM_24ToFloat(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { Convert24BitToFloat(b.floatsOut.data(), b.bytes.data(), kSamples, 1.0 / 8388608); });
}
static void BM_Int32ToFloat(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { ConvertInt32ToFloat(b.floatsOut.data(), reinterpret_cast<const INT32*>(b.bytes.data()), kSamples, 1.0 / 2147483648.0); });
}
static void BM_8ToFloat(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { Convert8BitToFloat(b.floatsOut.data(), b.bytes.data(), kSamples, 1.0 / 128); });
}
static void BM_DitherTriangular8Bits(benchmark::State& state)
{
    // Seeded before Run, so the seeding is not timed and each run starts from the same seed.
    R250Init(1);
    Run(state, [](SBuffers& b) { DitherFloatToInt(b.floats.data(), kSamples, 8); });
}
static void BM_Deinterleave24(benchmark::State& state)
{
    std::vector<BYTE> right(kSamples * 3);
    // 2,048 stereo frames of 24 bits take 12,288 bytes, so they end before the second region at
    // byte 16,384. Both channels count as samples, which matches the 4,096 that Run reports.
    Run(state, [&](SBuffers& b) { DeinterleaveSamples(24, b.bytes.data(), b.bytes.data() + kSamples * 4, right.data(), kSamples / 2); });
}
static void BM_MixToMono16(benchmark::State& state)
{
    Run(state, [](SBuffers& b) { MixToMono(16, b.bytes.data(), b.bytes.data() + kSamples * 4, kSamples / 2); });
}
static void BM_Unpack24To32(benchmark::State& state)
{
    // One pointer serves as input and output: 12,288 packed bytes grow to 16,384 within the 32,768
    // of the buffer.
    Run(state, [](SBuffers& b) { Unpack24To32(b.bytes.data(), kSamples); });
}
static void BM_Pack32To24(benchmark::State& state)
{
    // The 4,096 INT32 inputs fill exactly the first 16,384 bytes, so the packed output starts
    // right behind them and leaves the input unchanged.
    Run(state, [](SBuffers& b) { Pack32To24(b.bytes.data() + kSamples * 4, reinterpret_cast<const INT32*>(b.bytes.data()), kSamples, 8); });
}
static void BM_BuildPeaks16(benchmark::State& state)
{
    std::vector<SHORT> peaks(kSamples);
    Run(state, [&](SBuffers& b) {
        PeakBuildState s{128, b.bytes.data(), kSamples, peaks.data(), 1, 128, 2, 0};
        BuildPeaks(&s);
    });
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_FloatTo16);
BENCHMARK(BM_FloatTo16Strided);
BENCHMARK(BM_FloatTo24Packed);
BENCHMARK(BM_FloatTo24In32);
BENCHMARK(BM_16ToFloat);
BENCHMARK(BM_24ToFloat);
BENCHMARK(BM_Int32ToFloat);
BENCHMARK(BM_8ToFloat);
BENCHMARK(BM_DitherTriangular8Bits);
BENCHMARK(BM_Deinterleave24);
BENCHMARK(BM_MixToMono16);
BENCHMARK(BM_Unpack24To32);
BENCHMARK(BM_Pack32To24);
BENCHMARK(BM_BuildPeaks16);
