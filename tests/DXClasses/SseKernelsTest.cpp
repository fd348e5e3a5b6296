// The SSE kernels against single-precision scalar references, bit for bit, over counts that
// exercise the two-vector loop, the one-vector loop and the scalar tail; the float copy; the
// stereo split, mix and join; the peak power; processor detection and the forced plain path;
// flush-to-zero.

#include "AlignedFloats.h"
#include "CpuFeatures.h"
#include "SseKernels.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Counts: tail only (0..3), one-vector loop only (4, 8), both loops (12, 14), long runs.
const UINT kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 31, 64, 882, 883};

enum class Kernel
{
    Scale,
    Add,
    MulAdd,
    ScaleStereo,
    MulAddStereo,
    MonoToStereo,
    MonoToStereoAdd
};

struct KernelCase
{
    Kernel kernel;
    const char* name;
};

const float kGainL = 0.7f;
const float kGainR = -1.3f;

// The scalar reference: what each element must be, in single precision, one operation at a time.
void KernelReference(Kernel k, float* dst, const float* src, UINT count)
{
    volatile float gl = kGainL, gr = kGainR; // keep the compiler from fusing or reordering
    for (UINT i = 0; i < count; ++i)
    {
        const float g = (i & 1) ? gr : gl;
        switch (k)
        {
        case Kernel::Scale:
            dst[i] = src[i] * gl;
            break;
        case Kernel::Add:
            dst[i] = dst[i] + src[i];
            break;
        case Kernel::MulAdd:
        {
            const float p = src[i] * gl;
            dst[i] = dst[i] + p;
            break;
        }
        case Kernel::ScaleStereo:
            dst[i] = src[i] * g;
            break;
        case Kernel::MulAddStereo:
        {
            const float p = src[i] * g;
            dst[i] = dst[i] + p;
            break;
        }
        case Kernel::MonoToStereo:
            dst[2 * i] = src[i] * gl;
            dst[2 * i + 1] = src[i] * gr;
            break;
        case Kernel::MonoToStereoAdd:
        {
            const float l = src[i] * gl;
            const float r = src[i] * gr;
            dst[2 * i] = dst[2 * i] + l;
            dst[2 * i + 1] = dst[2 * i + 1] + r;
            break;
        }
        }
    }
}

void RunKernel(Kernel k, float* dst, const float* src, UINT count)
{
    switch (k)
    {
    case Kernel::Scale:
        SseScale(dst, src, kGainL, count);
        break;
    case Kernel::Add:
        SseAdd(dst, src, count);
        break;
    case Kernel::MulAdd:
        SseMulAdd(dst, src, kGainL, count);
        break;
    case Kernel::ScaleStereo:
        SseScaleStereo(dst, src, kGainL, kGainR, count);
        break;
    case Kernel::MulAddStereo:
        SseMulAddStereo(dst, src, kGainL, kGainR, count);
        break;
    case Kernel::MonoToStereo:
        SseMonoToStereo(dst, src, kGainL, kGainR, count);
        break;
    case Kernel::MonoToStereoAdd:
        SseMonoToStereoAdd(dst, src, kGainL, kGainR, count);
        break;
    }
}

class SseKernelTest : public ::testing::TestWithParam<KernelCase>
{
};

TEST_P(SseKernelTest, MatchesScalarReferenceBitForBitWithoutWritingPastTheEnd)
{
    const Kernel k = GetParam().kernel;
    const bool widening = k == Kernel::MonoToStereo || k == Kernel::MonoToStereoAdd;
    const bool stereo = k == Kernel::ScaleStereo || k == Kernel::MulAddStereo;
    for (UINT count : kCounts)
    {
        if (stereo && (count & 1))
            continue; // outside the contract: stereo data has whole frames
        SCOPED_TRACE(count);
        const UINT dstCount = widening ? count * 2 : count;
        AlignedFloats src(count);
        AlignedFloats dst(dstCount);
        AlignedFloats expected(dstCount);
        src.FillRandom(count + 1);
        dst.FillRandom(count + 1000);
        for (UINT i = 0; i < dstCount; ++i)
            expected[i] = dst[i];
        KernelReference(k, expected.data(), src.data(), count);
        RunKernel(k, dst.data(), src.data(), count);
        for (UINT i = 0; i < dstCount; ++i)
            ASSERT_TRUE(SameBits(dst[i], expected[i])) << "element " << i << ": " << dst[i] << " vs " << expected[i];
        EXPECT_TRUE(dst.GuardIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, SseKernelTest,
                         ::testing::Values(KernelCase{Kernel::Scale, "Scale"}, KernelCase{Kernel::Add, "Add"},
                                           KernelCase{Kernel::MulAdd, "MulAdd"},
                                           KernelCase{Kernel::ScaleStereo, "ScaleStereo"},
                                           KernelCase{Kernel::MulAddStereo, "MulAddStereo"},
                                           KernelCase{Kernel::MonoToStereo, "MonoToStereo"},
                                           KernelCase{Kernel::MonoToStereoAdd, "MonoToStereoAdd"}),
                         [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });

class ForcedPathTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ForceScalarKernels(GetParam() ? TRUE : FALSE); }
    void TearDown() override { ForceScalarKernels(FALSE); }
};

TEST_P(ForcedPathTest, CopyFloatsCopiesTheExactBytesAtAnyAlignment)
{
    for (size_t offset : {0u, 1u, 3u})
    {
        for (UINT count : {0u, 1u, 7u, 100u, 20000u})
        {
            AlignedFloats src(count, offset);
            AlignedFloats dst(count, (offset + 1) % 4);
            src.FillRandom(count);
            if (count > 0)
            {
                // A NaN with a payload must arrive unchanged: the copy moves bytes, not values.
                const uint32_t nanBits = 0x7fc01234u;
                std::memcpy(&src[0], &nanBits, 4);
            }
            CopyFloats(dst.data(), src.data(), count);
            EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), count * sizeof(float)));
            EXPECT_TRUE(dst.GuardIntact());
        }
    }
}

// The unaligned add (the widest vectors the machine has, then 8 at a time, then single floats)
// against one single-precision addition per element, at every alignment and tail length.
TEST_P(ForcedPathTest, AddFloatsAddsEachElementOnceAtAnyAlignment)
{
    for (size_t offset : {0u, 1u, 3u})
    {
        for (UINT count : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 31u, 33u, 882u, 883u})
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " count " << count);
            AlignedFloats src(count, offset);
            AlignedFloats dst(count, (offset + 1) % 4);
            src.FillRandom(count);
            dst.FillRandom(count + 1000u);
            std::vector<float> expected(count + 1);   // never empty: memcmp gets a real pointer
            for (UINT i = 0; i < count; ++i)
            {
                volatile float sum = dst[i] + src[i];
                expected[i] = sum;
            }
            AddFloats(dst.data(), src.data(), count);
            EXPECT_EQ(0, std::memcmp(dst.data(), expected.data(), count * sizeof(float)));
            EXPECT_TRUE(dst.GuardIntact());
        }
    }
}

// Interleaved stereo split into two channels (or mixed to one) and joined again: every frame,
// over the 256-bit groups of eight, the 128-bit groups of four and the single frames left, at
// every alignment, without writing past the end; a mono channel joined plays on both sides.
TEST_P(ForcedPathTest, StereoSplitMixAndJoinMoveEveryFrameAtAnyAlignment)
{
    for (size_t offset : {0u, 1u, 3u})
    {
        for (UINT count : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 64u, 67u})
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " count " << count);
            AlignedFloats stereo(2 * count, offset);
            AlignedFloats left(count, (offset + 1) % 4), right(count, (offset + 2) % 4), mono(count, (offset + 3) % 4);
            AlignedFloats joined(2 * count, (offset + 2) % 4), doubled(2 * count, (offset + 1) % 4);
            stereo.FillRandom(count + 7);
            SplitStereo(stereo.data(), left.data(), right.data(), count);
            MixStereoToMono(stereo.data(), mono.data(), count);
            JoinStereo(left.data(), right.data(), joined.data(), count);
            JoinStereo(mono.data(), mono.data(), doubled.data(), count);
            for (UINT i = 0; i < count; ++i)
            {
                volatile float sum = stereo[2 * i] + stereo[2 * i + 1];
                volatile float mean = 0.5f * sum;
                ASSERT_TRUE(SameBits(stereo[2 * i], left[i])) << "left " << i;
                ASSERT_TRUE(SameBits(stereo[2 * i + 1], right[i])) << "right " << i;
                ASSERT_TRUE(SameBits(mean, mono[i])) << "mono " << i;
                ASSERT_TRUE(SameBits(mean, doubled[2 * i]) && SameBits(mean, doubled[2 * i + 1])) << "doubled " << i;
            }
            EXPECT_EQ(0, std::memcmp(joined.data(), stereo.data(), 2 * count * sizeof(float)));
            for (const AlignedFloats* p : {&left, &right, &mono, &joined, &doubled})
                EXPECT_TRUE(p->GuardIntact());
        }
    }
}

TEST_P(ForcedPathTest, PeakPowerIsTheLargestSquare)
{
    float data[7] = {0.1f, -0.5f, 0.25f, 0.0f, 0.3f, -0.2f, 0.4f};
    EXPECT_FLOAT_EQ(0.25f, PeakPower(data, 7, 1));
    EXPECT_FLOAT_EQ(0.25f, PeakPower(data, 3, 2)); // frames x channels floats
    EXPECT_EQ(0.0f, PeakPower(data, 0, 2));
    float silence[16] = {};
    EXPECT_EQ(0.0f, PeakPower(silence, 8, 2));
}

INSTANTIATE_TEST_SUITE_P(Paths, ForcedPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Sse"; });

TEST(CpuFeatures, ProbeAnswersSseOnThisMachineAndTheSwitchForcesThePlainPath)
{
    EXPECT_TRUE(IsSseAvailable()); // every x86-64 processor has SSE
    EXPECT_EQ(1, GetCpuProbeState());
    EXPECT_EQ(1u, GetCpuInfo(CPU_QUESTION_SSE));
    EXPECT_EQ(0u, GetCpuInfo(3)); // questions without an answer
    ForceScalarKernels(TRUE);
    EXPECT_FALSE(IsSseAvailable());
    ForceScalarKernels(FALSE);
    EXPECT_TRUE(IsSseAvailable());
}

TEST(SseKernels, LeaveFlushToZeroSetInTheCallingThread)
{
    float before = 0.0f, after = 0.0f;
    std::thread worker([&] {
        volatile float tiny = 1e-30f;
        volatile float scale = 1e-10f;
        before = tiny * scale; // a denormal result while flush-to-zero is off
        alignas(16) float a[4] = {1, 2, 3, 4};
        alignas(16) float b[4];
        SseScale(b, a, 2.0f, 4);
        after = tiny * scale;
    });
    worker.join();
    EXPECT_NE(0.0f, before);
    EXPECT_EQ(0.0f, after);
}

} // namespace
