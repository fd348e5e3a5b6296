// Every mixing and conversion kernel in bytes per second of the float buffer it produces (or
// reads, for the scans), beside memcpy of a buffer of the same size: the machine's ceiling.
// Sizes: 441 stereo frames (one 10 ms engine buffer at 44.1 kHz) and 32768 stereo frames.
// "Plain" variants force the extended-precision loops (ForceScalarKernels).

#include "CpuFeatures.h"
#include "LevelScans.h"
#include "MixUtils.h"
#include "SseKernels.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// 64-byte aligned float storage.
struct Buffer
{
    // n counts floats. The size is rounded up because aligned_alloc wants a multiple of the
    // alignment: 882 floats are 3528 bytes, and 3584 are allocated.
    explicit Buffer(size_t n) : data(static_cast<float*>(std::aligned_alloc(64, ((n * 4 + 63) / 64) * 64)))
    {
        // Seeded with the size, so each run sees the same data, and two buffers of the same size
        // start with the same contents.
        std::mt19937 gen(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (size_t i = 0; i < n; ++i)
            data[i] = dist(gen);
    }
    ~Buffer() { std::free(data); }
    // A copy would share the pointer and free it twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    float* data;
};

// Call it after the loop, when iterations() holds the full count. |floats| is what one pass
// handles: 441 stereo frames are 882 floats, 3528 bytes.
void SetFloatBytes(benchmark::State& state, size_t floats)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(floats * sizeof(float)));
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer src(n), dst(n);
    for (auto _ : state)
    {
        std::memcpy(dst.data, src.data, n * sizeof(float));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

// The kernel is a template argument, so each one gets a loop of its own with the call bound at
// compile time. The count passed is in floats, both channels together. dst is not refilled between
// passes: a kernel that adds goes on from what the last pass left.
template <void (*Kernel)(float*, const float*, float, UINT)>
void BM_GainKernel(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer src(n), dst(n);
    for (auto _ : state)
    {
        Kernel(dst.data, src.data, 0.5f, static_cast<UINT>(n));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

void BM_SseAdd(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer src(n), dst(n);
    for (auto _ : state)
    {
        SseAdd(dst.data, src.data, static_cast<UINT>(n));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

// Two gains that differ, one for each channel. The count is still in floats, 882 for 441 frames,
// unlike in BM_MonoToStereoKernel, whose kernels have the same signature.
template <void (*Kernel)(float*, const float*, float, float, UINT)>
void BM_StereoKernel(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer src(n), dst(n);
    for (auto _ : state)
    {
        Kernel(dst.data, src.data, 0.5f, 0.25f, static_cast<UINT>(n));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

// The count here is in frames, which for a mono source is also its number of floats. The
// destination takes two floats a frame, and the bytes reported are those of the destination: 3528
// for 441 frames.
template <void (*Kernel)(float*, const float*, float, float, UINT)>
void BM_MonoToStereoKernel(benchmark::State& state)
{
    const size_t frames = static_cast<size_t>(state.range(0));
    Buffer src(frames), dst(frames * 2);
    for (auto _ : state)
    {
        Kernel(dst.data, src.data, 0.5f, 0.25f, static_cast<UINT>(frames));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, frames * 2);
}

// Same buffers and count as BM_Memcpy, so the two figures compare directly.
void BM_CopyFloats(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer src(n), dst(n);
    for (auto _ : state)
    {
        CopyFloats(dst.data, src.data, static_cast<UINT>(n));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

// MixBufferWithGain on a float, 16-bit or 24-bit source into a float destination.
enum MixCase
{
    kFloatStereoCopy,
    kFloatStereoAdd,
    kFloatStereoAddRamp,
    kFloatMonoToStereoAdd,
    kFloatStereoToMono,
    kInt16StereoAdd,
    kInt24StereoAdd,
    kInt24MonoCopy
};

// The context starts as float stereo into float stereo with adding, and the switch changes only
// what sets a case apart from that. A new case needs an entry in MixCase, a branch here and a
// BENCHMARK line below.
template <MixCase Case, bool Plain>
void BM_Mix(benchmark::State& state)
{
    const UINT frames = static_cast<UINT>(state.range(0));
    // Sized for stereo whatever the case; the mono cases use fewer channels of the same buffers.
    Buffer src(frames * 2), dst(frames * 2), scratch(frames * 2);
    std::vector<SHORT> s16(frames * 2, 1234);
    // Three bytes a sample, all alike, so each sample is 0x353535 in either byte order.
    std::vector<BYTE> s24(frames * 2 * 3 + 16, 0x35);
    ForceScalarKernels(Plain ? TRUE : FALSE);
    MixContext base{};
    base.destination = dst.data;
    base.count = frames;
    base.gainL = 0.5;
    base.gainR = 0.25;
    base.sourceChannels = 2;
    base.destChannels = 2;
    base.sourceBytes = 4;
    base.source = src.data;
    BOOL add = TRUE;
    switch (Case)
    {
    case kFloatStereoCopy:
        add = FALSE;
        break;
    case kFloatStereoAdd:
        break;
    case kFloatStereoAddRamp:
        // Slopes in opposite directions are all that differs from kFloatStereoAdd.
        base.slopeL = 1e-6;
        base.slopeR = -1e-6;
        break;
    case kFloatMonoToStereoAdd:
        base.sourceChannels = 1;
        break;
    // Still adds, though the name does not say so: only the two Copy cases turn add off.
    case kFloatStereoToMono:
        base.destChannels = 1;
        break;
    case kInt16StereoAdd:
        base.sourceBytes = 2;
        base.source = s16.data();
        break;
    case kInt24StereoAdd:
        base.sourceBytes = 3;
        base.source = s24.data();
        break;
    case kInt24MonoCopy:
        base.sourceBytes = 3;
        base.source = s24.data();
        base.sourceChannels = 1;
        base.destChannels = 1;
        add = FALSE;
        break;
    }
    for (auto _ : state)
    {
        // MixBufferWithGain takes the context by a non-const pointer and may change it. A fresh
        // copy lets each pass start from the same pointers, count and gains.
        MixContext c = base;
        MixBufferWithGain(&c, add, scratch.data);
        benchmark::ClobberMemory();
    }
    // The switch outlasts this function, and the benchmarks share one process. Left on, it would
    // still be set for those that do not set it themselves, such as BM_Int16ToFloat.
    ForceScalarKernels(FALSE);
    // Counts the destination's channels: 441 frames give 3528 bytes in stereo and 1764 in mono.
    SetFloatBytes(state, static_cast<size_t>(frames) * static_cast<size_t>(base.destChannels));
}

void BM_Int16ToFloat(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    std::vector<SHORT> src(n, 1234);
    Buffer dst(n);
    for (auto _ : state)
    {
        // The factor brings the 16-bit range to -1..1: 1234 becomes about 0.038.
        Int16ToFloat(dst.data, src.data(), static_cast<UINT>(n), 1.0 / 32768.0);
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

void BM_Int24ToFloat(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    std::vector<BYTE> src(n * 3, 0x35);
    Buffer dst(n);
    for (auto _ : state)
    {
        // 8388608 is 2 to the 23rd, full scale for 24 bits: the sample 0x353535 (3487029) becomes
        // about 0.416.
        Int24ToFloat(dst.data, src.data(), static_cast<UINT>(n), 1.0 / 8388608.0);
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

void BM_FloatToInt16(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer src(n);
    std::vector<SHORT> dst(n);
    for (auto _ : state)
    {
        FloatToInt16(dst.data(), src.data, static_cast<UINT>(n), 32768.0, 2, 4);
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n); // bytes of the float buffer read
}

void BM_FillSilenceFloor(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) * 2;
    Buffer dst(n);
    for (auto _ : state)
    {
        FillSilenceFloor(dst.data, static_cast<UINT>(n));
        benchmark::ClobberMemory();
    }
    SetFloatBytes(state, n);
}

// Takes a plain scan and its Sse twin through the same loop, so their figures compare directly.
// The levels are made fresh once and carried from pass to pass. They are the scan's only output,
// hence DoNotOptimize on them.
template <void (*Scan)(CVUMeterLevel*, UINT, DWORD, const float*, UINT)>
void BM_ScanFloat(benchmark::State& state)
{
    const UINT frames = static_cast<UINT>(state.range(0));
    Buffer src(frames * 2);
    CVUMeterLevel levels[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
    for (auto _ : state)
    {
        Scan(levels, 2, VU_FLAG_SUMS, src.data, frames);
        benchmark::DoNotOptimize(levels);
    }
    SetFloatBytes(state, static_cast<size_t>(frames) * 2);
}

template <void (*Scan)(CVUMeterLevel*, UINT, DWORD, const SHORT*, UINT)>
void BM_ScanInt16(benchmark::State& state)
{
    const UINT frames = static_cast<UINT>(state.range(0));
    std::vector<SHORT> src(frames * 2);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<SHORT>(i * 37);
    CVUMeterLevel levels[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
    for (auto _ : state)
    {
        Scan(levels, 2, VU_FLAG_SUMS, src.data(), frames);
        benchmark::DoNotOptimize(levels);
    }
    // Two channels of two bytes each, 1764 bytes for 441 frames. SetFloatBytes would count four
    // bytes a sample.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frames * 2 * 2);
}

void BM_PeakPower(benchmark::State& state)
{
    const UINT frames = static_cast<UINT>(state.range(0));
    Buffer src(frames * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(PeakPower(src.data, frames, 2));
    SetFloatBytes(state, static_cast<size_t>(frames) * 2);
}

// Begins with an arrow because it continues the registration it follows, after BENCHMARK(...) or
// after Name(...).
#define MIX_SIZES ->Arg(441)->Arg(32768)

BENCHMARK(BM_Memcpy) MIX_SIZES;
BENCHMARK(BM_CopyFloats) MIX_SIZES;
BENCHMARK(BM_GainKernel<&SseScale>)->Name("SseScale") MIX_SIZES;
BENCHMARK(BM_SseAdd) MIX_SIZES;
BENCHMARK(BM_GainKernel<&SseMulAdd>)->Name("SseMulAdd") MIX_SIZES;
BENCHMARK(BM_StereoKernel<&SseScaleStereo>)->Name("SseScaleStereo") MIX_SIZES;
BENCHMARK(BM_StereoKernel<&SseMulAddStereo>)->Name("SseMulAddStereo") MIX_SIZES;
BENCHMARK(BM_MonoToStereoKernel<&SseMonoToStereo>)->Name("SseMonoToStereo") MIX_SIZES;
BENCHMARK(BM_MonoToStereoKernel<&SseMonoToStereoAdd>)->Name("SseMonoToStereoAdd") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatStereoCopy, false>)->Name("Mix/FloatStereoCopy/Sse") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatStereoCopy, true>)->Name("Mix/FloatStereoCopy/Plain") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatStereoAdd, false>)->Name("Mix/FloatStereoAdd/Sse") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatStereoAdd, true>)->Name("Mix/FloatStereoAdd/Plain") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatMonoToStereoAdd, false>)->Name("Mix/FloatMonoToStereoAdd/Sse") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatMonoToStereoAdd, true>)->Name("Mix/FloatMonoToStereoAdd/Plain") MIX_SIZES;
// From here on the Mix cases are registered only with Plain off; the three above run both ways.
BENCHMARK(BM_Mix<kFloatStereoAddRamp, false>)->Name("Mix/FloatStereoAddRamp") MIX_SIZES;
BENCHMARK(BM_Mix<kFloatStereoToMono, false>)->Name("Mix/FloatStereoToMono") MIX_SIZES;
BENCHMARK(BM_Mix<kInt16StereoAdd, false>)->Name("Mix/Int16StereoAdd") MIX_SIZES;
BENCHMARK(BM_Mix<kInt24StereoAdd, false>)->Name("Mix/Int24StereoAdd") MIX_SIZES;
BENCHMARK(BM_Mix<kInt24MonoCopy, false>)->Name("Mix/Int24MonoCopy") MIX_SIZES;
BENCHMARK(BM_Int16ToFloat) MIX_SIZES;
BENCHMARK(BM_Int24ToFloat) MIX_SIZES;
BENCHMARK(BM_FloatToInt16) MIX_SIZES;
BENCHMARK(BM_FillSilenceFloor) MIX_SIZES;
BENCHMARK(BM_ScanFloat<&ScanLevelsFloat>)->Name("ScanLevelsFloat") MIX_SIZES;
BENCHMARK(BM_ScanFloat<&ScanLevelsFloatSse>)->Name("ScanLevelsFloatSse") MIX_SIZES;
BENCHMARK(BM_ScanInt16<&ScanLevelsInt16>)->Name("ScanLevelsInt16") MIX_SIZES;
BENCHMARK(BM_ScanInt16<&ScanLevelsInt16Sse>)->Name("ScanLevelsInt16Sse") MIX_SIZES;
BENCHMARK(BM_PeakPower) MIX_SIZES;

} // namespace
