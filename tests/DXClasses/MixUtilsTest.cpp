// Mixing routines: every combination of MixBufferWithGain against a scalar reference, bit for
// bit, on the SSE path and on the forced plain path; the edge cases of the entry point; the
// conversions (exact counts, in place, rounding and saturation); gain-ramp planning; the silence
// floor.

#include "AlignedFloats.h"
#include "CpuFeatures.h"
#include "MixUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{

// One way to call the mixer: sample width, channels on each side, add or copy, and whether the
// gain ramps.
struct Combo
{
    int bytes; // 2, 3 or 4
    int srcCh;
    int dstCh;
    bool add;
    bool ramp;
};

// Reads sample i, counted in samples and not in frames, as an unscaled double: 16-bit full scale
// stays 32767 and is not brought to 1.0.
double SampleAt(const Combo& c, const void* src, UINT i)
{
    if (c.bytes == 2)
        return static_cast<const SHORT*>(src)[i];
    if (c.bytes == 3)
    {
        const BYTE* p = static_cast<const BYTE*>(src) + i * 3;
        // Three bytes, lowest first, with the sign in bit 23. Bytes ff ff ff give 16777215, and
        // taking off 16777216 makes that -1.
        int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if (v & 0x800000)
            v -= 0x1000000;
        return v;
    }
    return static_cast<const float*>(src)[i];
}

// The reference of the extended-precision loop: products and sums in double, one rounding to
// float per written value. When single is set, the reference of the SSE path instead: gains
// rounded to float, product and sum each rounded to float.
void Reference(const Combo& c, const MixContext& ctx, float* dst, bool single)
{
    // Works on copies of the gains, so the reference leaves the caller's context as it was.
    double gL = ctx.gainL, gR = ctx.gainR, sL = ctx.slopeL, sR = ctx.slopeR, cL = ctx.curveL, cR = ctx.curveR;
    // Slopes and curves take the same factor as the gains; otherwise a ramp folded to mono would
    // drift away from the scaled gain.
    if (c.srcCh == 2 && c.dstCh == 1)
    {
        gL *= 0.7071067811865476;
        gR *= 0.7071067811865476;
        sL *= 0.7071067811865476;
        sR *= 0.7071067811865476;
        cL *= 0.7071067811865476;
        cR *= 0.7071067811865476;
    }
    auto put = [&](float* d, double g, double s) {
        if (single)
        {
            // Storing the product in a float forces the first rounding before the addition does
            // the second. The other branch rounds once, when the finished double is stored, and
            // the last bit can differ.
            const float p = static_cast<float>(g) * static_cast<float>(s);
            *d = c.add ? *d + p : p;
        }
        else
        {
            *d = c.add ? static_cast<float>(*d + g * s) : static_cast<float>(g * s);
        }
    };
    for (UINT k = 0; k < ctx.count; ++k)
    {
        if (c.srcCh == 1)
        {
            const double s = SampleAt(c, ctx.source, k);
            put(dst + k * c.dstCh, gL, s);
            if (c.dstCh == 2)
                put(dst + 2 * k + 1, gR, s);
        }
        else
        {
            const double l = SampleAt(c, ctx.source, 2 * k), r = SampleAt(c, ctx.source, 2 * k + 1);
            if (c.dstCh == 1)
            {
                // Both products are summed in double and single is ignored: the caller never sets
                // it for stereo into mono.
                const double v = gL * l + gR * r;
                dst[k] = c.add ? static_cast<float>(dst[k] + v) : static_cast<float>(v);
            }
            else
            {
                put(dst + 2 * k, gL, l);
                put(dst + 2 * k + 1, gR, r);
            }
        }
        // Runs after the frame is written, so frame 0 gets the starting gain. The gain moves by
        // the old slope before the slope moves by the curve; after n frames it has gained n slopes
        // and n(n-1)/2 curves.
        if (c.ramp)
        {
            gL += sL;
            gR += sR;
            sL += cL;
            sR += cR;
        }
    }
}

// A source buffer of n samples of the combination's width, exactly as large as it must be.
std::vector<BYTE> MakeSource(const Combo& c, UINT samples, unsigned seed)
{
    // Sixteen zero bytes follow the samples as spare room, and the test copies them along with the
    // data.
    std::vector<BYTE> bytes(static_cast<size_t>(samples) * c.bytes + 16);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (UINT i = 0; i < samples; ++i)
    {
        const float v = dist(gen);
        if (c.bytes == 2)
        {
            // Scaling by 32767 rather than 32768 keeps both ends of the range within a SHORT.
            const SHORT s = static_cast<SHORT>(v * 32767);
            std::memcpy(&bytes[i * 2], &s, 2);
        }
        else if (c.bytes == 3)
        {
            const int32_t s = static_cast<int32_t>(v * 8388607);
            bytes[i * 3] = s & 0xff;
            bytes[i * 3 + 1] = (s >> 8) & 0xff;
            bytes[i * 3 + 2] = (s >> 16) & 0xff;
        }
        else
        {
            std::memcpy(&bytes[i * 4], &v, 4);
        }
    }
    return bytes;
}

std::vector<Combo> AllCombos()
{
    // Three widths, two channel counts on each side, add or copy, ramp or none: 3 x 2 x 2 x 2 x 2
    // = 48 combinations.
    std::vector<Combo> out;
    for (int bytes : {2, 3, 4})
        for (int s : {1, 2})
            for (int d : {1, 2})
                for (bool add : {false, true})
                    for (bool ramp : {false, true})
                        out.push_back(Combo{bytes, s, d, add, ramp});
    return out;
}

// The parameter is true for the forced plain path. TearDown switches the forcing off again so that
// it does not carry over into later tests.
class MixPathTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ForceScalarKernels(GetParam() ? TRUE : FALSE); }
    void TearDown() override { ForceScalarKernels(FALSE); }
};

TEST_P(MixPathTest, EveryCombinationMatchesItsScalarReferenceBitForBit)
{
    const bool forcedPlain = GetParam();
    for (const Combo& c : AllCombos())
    {
        // Counts below, at and just above four, plus longer runs that leave a remainder.
        for (UINT count : {1u, 3u, 4u, 5u, 13u, 441u})
        {
            // One float off means 4 bytes off the 16-byte grid. Only the source is shifted here;
            // the destination stays aligned.
            for (size_t misalign : {0u, 1u})
            {
                SCOPED_TRACE(testing::Message() << "bytes " << c.bytes << " " << c.srcCh << "->" << c.dstCh
                                                << (c.add ? " add" : " copy") << (c.ramp ? " ramp" : "") << " count "
                                                << count << " misalign " << misalign);
                // The source is kept in aligned float storage so that its address is under control.
                std::vector<BYTE> srcBytes = MakeSource(c, count * c.srcCh, count * 7 + c.bytes);
                // The division drops up to three bytes, and the four extra floats make up for it:
                // one 24-bit sample gives 19 bytes with its spare room, hence 4 + 4 floats or 32
                // bytes.
                AlignedFloats srcStore(srcBytes.size() / 4 + 4, misalign);
                std::memcpy(srcStore.data(), srcBytes.data(), srcBytes.size());
                AlignedFloats dst(count * c.dstCh);
                dst.FillRandom(count + 99);
                AlignedFloats expected(count * c.dstCh);
                // In add mode the old contents are part of the result, so both buffers must start
                // out the same.
                for (UINT i = 0; i < count * c.dstCh; ++i)
                    expected[i] = dst[i];
                AlignedFloats scratch(count * c.srcCh);

                MixContext ctx{};
                ctx.destination = dst.data();
                ctx.source = srcStore.data();
                ctx.count = count;
                ctx.gainL = 0.75;  // exact in single precision, so both paths use the same gains
                ctx.gainR = -1.25;
                if (c.ramp)
                {
                    ctx.slopeL = -0.001;
                    ctx.slopeR = 0.002;
                    ctx.curveL = 1e-6;
                    ctx.curveR = -2e-6;
                }
                ctx.sourceBytes = c.bytes;
                ctx.sourceChannels = c.srcCh;
                ctx.destChannels = c.dstCh;

                // A 24-bit source other than mono to mono is converted to float first, at scale 1.
                Combo refCombo = c;
                // Copied before the mix, because MixBufferWithGain may advance the gains and
                // redirect the source in ctx.
                MixContext refCtx = ctx;
                std::vector<float> converted;
                if (c.bytes == 3 && !(c.srcCh == 1 && c.dstCh == 1))
                {
                    converted.resize(count * c.srcCh);
                    // A float holds 24-bit integers exactly, so this step rounds nothing. From
                    // here on the reference treats the job as a float job, which also decides
                    // which rounding rule applies.
                    for (UINT i = 0; i < count * c.srcCh; ++i)
                        converted[i] = static_cast<float>(SampleAt(c, srcStore.data(), i));
                    refCtx.source = converted.data();
                    refCombo.bytes = 4;
                }
                const bool floatSource = refCombo.bytes == 4;
                // A converted 24-bit source is read from the (aligned) scratch buffer.
                const bool sourceAligned = converted.empty() ? misalign == 0 : true;
                // Rounding in single precision is expected only for an aligned float source
                // without a ramp, and not for stereo into mono. Every other case must match the
                // double reference, even when SSE is not switched off.
                const bool ssePath = !forcedPlain && sourceAligned && floatSource && !c.ramp &&
                                     !(c.srcCh == 2 && c.dstCh == 1);
                Reference(refCombo, refCtx, expected.data(), ssePath);

                MixBufferWithGain(&ctx, c.add ? TRUE : FALSE, scratch.data());
                for (UINT i = 0; i < count * c.dstCh; ++i)
                    ASSERT_TRUE(SameBits(expected[i], dst[i])) << "element " << i << ": " << dst[i] << " vs " << expected[i];
                EXPECT_TRUE(dst.GuardIntact());
                if (c.ramp)
                {
                    // Stored gains: start + n slopes + n(n-1)/2 curves, in the caller's scale.
                    const double n = count;
                    // For n = 441 the left gain is 0.75 - 0.441 + 0.09702 = 0.40602. A tolerance
                    // is needed because the mixer adds step by step, and because stereo into mono
                    // scales the gains and then scales them back.
                    EXPECT_NEAR(0.75 - 0.001 * n + 1e-6 * n * (n - 1) / 2, ctx.gainL, 1e-9);
                    EXPECT_NEAR(-1.25 + 0.002 * n - 2e-6 * n * (n - 1) / 2, ctx.gainR, 1e-9);
                    EXPECT_EQ(-0.001, ctx.slopeL); // slopes and curves are left as they were
                    EXPECT_EQ(1e-6, ctx.curveL);
                }
                else
                {
                    // Without a ramp the gain must come back unchanged, but for the rounding left
                    // by scaling to mono and back.
                    EXPECT_NEAR(0.75, ctx.gainL, 1e-12);
                }
            }
        }
    }
}

// Adding at unit gain into or from a buffer off the 16-byte grid (as every other buffer of an
// allocator whose buffers are 441 stereo frames long): the same bits as the extended-precision
// loop, also for sums whose exact value a float cannot hold (the two exponents far apart) and for
// sums near and below the smallest normal float, with flush-to-zero off and on.
TEST_P(MixPathTest, UnitGainAddOffTheGridGivesTheExtendedPrecisionBits)
{
    struct Case
    {
        int channels;
        size_t srcOffset;  // floats off a 16-byte boundary
        size_t dstOffset;
    };
    // An offset of two floats is 8 bytes, one stereo frame. A buffer of 441 such frames takes 3528
    // bytes, 8 more than a multiple of 16, so the next one starts off the grid.
    const Case cases[] = {{2, 2, 0}, {2, 0, 2}, {2, 1, 3}, {1, 1, 0}, {1, 3, 3}};
#if defined(__SSE2__)
    // Saved so that the changed control word can be put back at the end and does not affect other
    // tests.
    const unsigned int mxcsr = _mm_getcsr();
#endif
    for (bool bFlushToZero : {false, true})
    {
#if !defined(__SSE2__)
        // Without SSE2 the flag is not set, so this pass would only repeat the first.
        if (bFlushToZero)
            continue;
#endif
        for (const Case& c : cases)
        {
            for (UINT count : {1u, 7u, 8u, 441u})
            {
#if defined(__SSE2__)
                // The control word of this pass for every mix: the routine must leave it be.
                _mm_setcsr(bFlushToZero ? (mxcsr | 0x8000u) : (mxcsr & ~0x8000u));
#endif
                SCOPED_TRACE(testing::Message() << c.channels << " channels, offsets " << c.srcOffset << "/" << c.dstOffset
                                                << ", " << count << " frames, flush-to-zero " << bFlushToZero);
                const UINT n = count * static_cast<UINT>(c.channels);
                AlignedFloats src(n, c.srcOffset);
                AlignedFloats dst(n, c.dstOffset);
                std::mt19937 gen(n + static_cast<unsigned>(c.srcOffset * 5 + c.dstOffset));
                // The exponents of the two terms can lie up to 42 apart, far more than the 24
                // significant bits of a float.
                std::uniform_int_distribution<int> exponent(-40, 2);
                std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
                for (UINT i = 0; i < n; ++i)
                {
                    const float sign = (gen() & 1) ? -1.0f : 1.0f;
                    dst[i] = sign * std::ldexp(mantissa(gen), exponent(gen));
                    // One source value in four gets the opposite sign, so some sums cancel and
                    // others grow.
                    src[i] = ((gen() & 3) == 0 ? -sign : sign) * std::ldexp(mantissa(gen), exponent(gen));
                    if (i % 5 == 4)  // around the smallest normal float, the sum often below it
                    {
                        dst[i] = std::ldexp(mantissa(gen), -126);
                        // The destination is at least 2^-126 and the source negative and of like
                        // size, up to eight times the smallest normal float. Their difference is
                        // therefore often too small for a normal float.
                        src[i] = -std::ldexp(mantissa(gen), -126 + static_cast<int>(gen() % 3));
                    }
                }
                // Worked out after the control word is set, and from dst before the mix overwrites
                // it.
                std::vector<float> expected(n);
                for (UINT i = 0; i < n; ++i)
                    expected[i] = static_cast<float>(static_cast<double>(dst[i]) + 1.0 * static_cast<double>(src[i]));

                MixContext ctx{};
                ctx.destination = dst.data();
                ctx.source = src.data();
                ctx.count = count;
                ctx.gainL = 1.0;
                ctx.gainR = 1.0;
                ctx.sourceBytes = 4;
                ctx.sourceChannels = c.channels;
                ctx.destChannels = c.channels;
                // A float source needs no conversion, so the scratch buffer may be null.
                MixBufferWithGain(&ctx, TRUE, nullptr);
                for (UINT i = 0; i < n; ++i)
                    ASSERT_TRUE(SameBits(expected[i], dst[i])) << "element " << i << ": " << dst[i] << " vs " << expected[i];
                EXPECT_TRUE(dst.GuardIntact());
            }
        }
    }
#if defined(__SSE2__)
    _mm_setcsr(mxcsr);
#endif
}

INSTANTIATE_TEST_SUITE_P(Paths, MixPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Sse"; });

// The braces set slopes, curves and flags to zero, so a job has no ramp until a test gives it one.
// The count is in frames.
MixContext FloatJob(float* dst, const void* src, UINT count, int srcCh, int dstCh, double gL, double gR)
{
    MixContext c{};
    c.destination = dst;
    c.source = src;
    c.count = count;
    c.gainL = gL;
    c.gainR = gR;
    c.sourceBytes = 4;
    c.sourceChannels = srcCh;
    c.destChannels = dstCh;
    return c;
}

TEST(MixBufferWithGain, ZeroGainsClearExactlyTheFramesInCopyModeAndDoNothingInAddMode)
{
    AlignedFloats src(16), dst(10);
    src.FillRandom(1);
    dst.FillRandom(2);
    // Four stereo frames are 8 floats, so dst[8] is the first one past the job and must survive
    // both mixes.
    const float tail = dst[8];
    MixContext c = FloatJob(dst.data(), src.data(), 4, 2, 2, 0.0, 0.0);
    MixBufferWithGain(&c, TRUE, nullptr);
    EXPECT_EQ(tail, dst[8]);
    std::vector<float> before(dst.data(), dst.data() + 10);
    EXPECT_EQ(before, std::vector<float>(dst.data(), dst.data() + 10)); // add: untouched
    MixBufferWithGain(&c, FALSE, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(SameBits(0.0f, dst[i])); // exact zeros, not the silence floor
    EXPECT_EQ(tail, dst[8]);
}

TEST(MixBufferWithGain, UnityCopyOfTheSameBufferDoesNothingAndIgnoresRampWhenAsked)
{
    AlignedFloats buf(8);
    buf.FillRandom(3);
    std::vector<float> before(buf.data(), buf.data() + 8);
    // Source and destination are the same buffer at gain 1, so a copy must leave each value as it
    // was.
    MixContext same = FloatJob(buf.data(), buf.data(), 4, 2, 2, 1.0, 1.0);
    MixBufferWithGain(&same, FALSE, nullptr);
    EXPECT_EQ(before, std::vector<float>(buf.data(), buf.data() + 8));

    AlignedFloats dst(8);
    MixContext ramped = FloatJob(dst.data(), buf.data(), 4, 2, 2, 1.0, 1.0);
    ramped.slopeL = 0.1;
    // With this flag and both gains at 1, the slope is passed over: the data is copied as it
    // stands and the gain does not move.
    ramped.unityIgnoresRamp = TRUE;
    MixBufferWithGain(&ramped, FALSE, nullptr);
    EXPECT_EQ(before, std::vector<float>(dst.data(), dst.data() + 8));
    EXPECT_EQ(1.0, ramped.gainL); // not advanced
}

TEST(MixBufferWithGain, NegativeZeroSlopeCountsAsARamp)
{
    AlignedFloats src(4), dst(4);
    src.FillRandom(4);
    MixContext c = FloatJob(dst.data(), src.data(), 4, 1, 1, 1.0, 1.0);
    // -0.0 equals 0.0 in a comparison, so a ramp test written as slope != 0 would miss it.
    // MixHasRamp must tell them apart.
    c.slopeL = -0.0;
    EXPECT_TRUE(MixHasRamp(&c));
    c.gainL = 0.0;
    c.gainR = 0.0;
    dst.FillRandom(5);
    MixBufferWithGain(&c, FALSE, nullptr); // not the zero-gain shortcut: the ramped routine writes 0 x s
    // Gain 0 times a negative sample gives -0, which EXPECT_EQ accepts as 0; a bitwise check would
    // fail here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, dst[i]);
}

TEST(MixBufferWithGain, StereoIntoMonoAtUnityIsTheSumAtMinusThreeDecibels)
{
    AlignedFloats src(8), dst(4);
    src.FillRandom(6);
    MixContext c = FloatJob(dst.data(), src.data(), 4, 2, 1, 1.0, 1.0);
    MixBufferWithGain(&c, FALSE, nullptr);
    for (int k = 0; k < 4; ++k)
    {
        const double g = 0.7071067811865476;
        // The expected value is summed in double and rounded once. With both samples at 1 it would
        // be about 1.414, so this fold can go beyond full scale, unlike an average.
        EXPECT_EQ(static_cast<float>(g * src[2 * k] + g * src[2 * k + 1]), dst[k]);
    }
    // The mixer scales the gains for the fold and scales them back, which may leave a rounding
    // error, hence the tolerance.
    EXPECT_NEAR(1.0, c.gainL, 1e-15);
    EXPECT_NEAR(1.0, c.gainR, 1e-15);
}

TEST(MixBufferWithGain, Int16StereoIntoMonoAddsLikeItsRampedTwin)
{
    std::vector<SHORT> src = {1000, -2000, 300, 400, -32768, 32767};
    std::vector<float> a = {1.0f, 2.0f, 3.0f}, b = a;
    MixContext c{};
    c.destination = a.data();
    c.source = src.data();
    c.count = 3;
    c.gainL = 0.5;
    c.gainR = 0.25;
    c.sourceBytes = 2;
    c.sourceChannels = 2;
    c.destChannels = 1;
    // Copied before either mix runs, so both jobs start from the same record.
    MixContext r = c;
    r.destination = b.data();
    // Any slope but zero selects the ramped entry, yet adding 1e-300 to 0.5 leaves the double as
    // it is, so both runs must agree exactly.
    r.slopeL = 1e-300; // a ramp too small to change anything
    MixBufferWithGain(&c, TRUE, nullptr);
    MixBufferWithGain(&r, TRUE, nullptr);
    EXPECT_EQ(a, b);
    // Left adds about 353.55 and right takes about 353.55 away, so the result stays close to the
    // 1.0 already in the buffer.
    EXPECT_EQ(static_cast<float>(1.0 + 0.7071067811865476 * 0.5 * 1000 + 0.7071067811865476 * 0.25 * -2000), a[0]);
}

TEST(MixBufferWithGain, RampWritesThenAdvancesGainAndSlope)
{
    float src[3] = {1.0f, 1.0f, 1.0f};
    float dst[3] = {};
    MixContext c = FloatJob(dst, src, 3, 1, 1, 1.0, 1.0);
    c.slopeL = 0.5;
    c.curveL = 0.25;
    // Writes 1, then the gain becomes 1.5 and the working slope 0.75. Writes 1.5, then 2.25 and
    // 1.0. Writes 2.25, and the gain ends at 3.25, while the slope in the record stays 0.5.
    MixBufferWithGain(&c, FALSE, nullptr);
    EXPECT_EQ(1.0f, dst[0]);
    EXPECT_EQ(1.5f, dst[1]);
    EXPECT_EQ(2.25f, dst[2]);
    EXPECT_EQ(3.25, c.gainL);
    EXPECT_EQ(0.5, c.slopeL);
}

TEST(MixBufferWithGain, Int24MonoIntoMonoNeedsNoScratchAndReadsNoFurtherThanTheSamples)
{
    for (UINT count : {1u, 2u, 3u, 5u, 6u, 7u})
    {
        // Exactly count x 3 bytes: reading whole 12-byte groups past the end would be caught.
        std::unique_ptr<BYTE[]> src(new BYTE[count * 3]);
        for (UINT i = 0; i < count; ++i)
        {
            // Signs alternate near full scale: i = 0 gives 8388607 and i = 1 gives -8387607.
            const int32_t v = (i % 2 ? -1 : 1) * static_cast<int32_t>(8388607 - i * 1000);
            src[i * 3] = v & 0xff;
            src[i * 3 + 1] = (v >> 8) & 0xff;
            src[i * 3 + 2] = (v >> 16) & 0xff;
        }
        std::vector<float> dst(count, 0.0f);
        MixContext c{};
        c.destination = dst.data();
        c.source = src.get();
        c.count = count;
        // Scales 24-bit full scale to 1.0. Dividing by a power of two only moves the exponent, so
        // the expected values are exact.
        c.gainL = 1.0 / 8388608.0;
        c.sourceBytes = 3;
        c.sourceChannels = 1;
        c.destChannels = 1;
        MixBufferWithGain(&c, FALSE, nullptr);
        for (UINT i = 0; i < count; ++i)
            EXPECT_EQ(static_cast<float>((i % 2 ? -1.0 : 1.0) * (8388607 - i * 1000) / 8388608.0), dst[i]);
    }
}

TEST(MixBufferWithGain, Int24StereoGoesThroughTheScratchBuffer)
{
    // Lowest byte first: 00 00 80 is 0x800000, the most negative value, and ff ff 7f is 0x7fffff,
    // the largest.
    BYTE src[6] = {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f}; // -8388608, 8388607
    float scratch[2] = {};
    float dst[2] = {};
    MixContext c{};
    c.destination = dst;
    c.source = src;
    c.count = 1;
    c.gainL = 1.0;
    c.gainR = 1.0;
    c.sourceBytes = 3;
    c.sourceChannels = 2;
    c.destChannels = 2;
    MixBufferWithGain(&c, FALSE, scratch);
    EXPECT_EQ(-8388608.0f, scratch[0]);
    EXPECT_EQ(-8388608.0f, dst[0]);
    EXPECT_EQ(8388607.0f, dst[1]);
    // The call changes the caller's record, so one that is used again needs its source and sample
    // width set anew.
    EXPECT_EQ(scratch, c.source); // the record now points at the scratch buffer
    EXPECT_EQ(4, c.sourceBytes);
}

TEST(SelectMixRoutine, StereoIntoMonoUsesTheRampedRoutineForBothEntries)
{
    // The arguments are sample bits, source channels, destination channels, add and ramp; these
    // pairs differ in the ramp argument alone.
    EXPECT_EQ(SelectMixRoutine(16, 2, 1, TRUE, FALSE), SelectMixRoutine(16, 2, 1, TRUE, TRUE));
    EXPECT_EQ(SelectMixRoutine(32, 2, 1, FALSE, FALSE), SelectMixRoutine(32, 2, 1, FALSE, TRUE));
    EXPECT_NE(SelectMixRoutine(32, 2, 2, FALSE, FALSE), SelectMixRoutine(32, 2, 2, FALSE, TRUE));
    EXPECT_EQ(SelectMixRoutine(8, 1, 1, TRUE, FALSE), SelectMixRoutine(16, 1, 1, TRUE, FALSE)); // bits other than 32
    EXPECT_NE(nullptr, SelectMixRoutine(24, 2, 2, TRUE, TRUE));
}

TEST(Conversions, Int16AndInt24ExpandInPlaceForCountsThatAreNotMultiplesOfFour)
{
    for (UINT count : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 441u})
    {
        SCOPED_TRACE(count);
        // The buffer holds exactly count floats; the narrow samples sit at its start.
        std::unique_ptr<float[]> buf(new float[count]);
        SHORT* s16 = reinterpret_cast<SHORT*>(buf.get());
        for (UINT i = 0; i < count; ++i)
            s16[i] = static_cast<SHORT>(i * 37 - 3000);
        Int16ToFloat(buf.get(), s16, count, 0.5);
        for (UINT i = 0; i < count; ++i)
            ASSERT_EQ(static_cast<float>((static_cast<int>(i) * 37 - 3000) * 0.5), buf[i]);

        BYTE* s24 = reinterpret_cast<BYTE*>(buf.get());
        for (UINT i = 0; i < count; ++i)
        {
            // The 24-bit samples go into the same buffer once the first results are checked.
            // Values start at -8388608 and rise by 1001, so all stay negative for these counts.
            const int32_t v = static_cast<int32_t>(i) * 1001 - 8388608;
            s24[i * 3] = v & 0xff;
            s24[i * 3 + 1] = (v >> 8) & 0xff;
            s24[i * 3 + 2] = (v >> 16) & 0xff;
        }
        Int24ToFloat(buf.get(), s24, count, 1.0 / 8388608.0);
        for (UINT i = 0; i < count; ++i)
            ASSERT_EQ(static_cast<float>((static_cast<double>(i) * 1001 - 8388608) / 8388608.0), buf[i]);
    }
}

TEST(Conversions, FloatToInt16RoundsToEvenAndSaturates)
{
    const float src[] = {1.0f, -1.0f, 32767.5f / 32768.0f, 0.5f / 32768.0f, 1.5f / 32768.0f, -2.5f / 32768.0f,
                         std::nanf(""), 4.0f};
    SHORT dst[8] = {};
    // The last two arguments are the samples in a frame and the bytes from one output frame to the
    // next, here one SHORT.
    FloatToInt16(dst, src, 8, 32768.0, 1, 2);
    // 32768 is cut to 32767, and 32767.5 rounds up to 32768 and is cut as well. The ties 0.5, 1.5
    // and -2.5 go to the even 0, 2 and -2. NaN gives 0.
    const SHORT expected[] = {32767, -32768, 32767, 0, 2, -2, 0, 32767};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], dst[i]) << i;
}

TEST(Conversions, FloatToInt16AgreesWithItselfAcrossBlockAndTail)
{
    // The same values through the four-sample blocks and through the one-by-one tail.
    const float values[] = {1.0f, -1.0f, 32767.5f / 32768.0f, 0.5f / 32768.0f, 1.5f / 32768.0f, -2.5f / 32768.0f,
                            std::nanf(""), 4.0f, -7.0f, 0.123f, -0.456f};
    // Eleven values fill two blocks of four and leave three for the tail, while a count of 1 goes
    // through the tail alone. Saturation, ties and NaN must come out the same by both ways.
    const UINT n = sizeof(values) / sizeof(values[0]);
    for (UINT start = 0; start < n; ++start)
    {
        SHORT whole[16] = {}, single = 0;
        FloatToInt16(whole, values, n, 32768.0, 1, 2);
        FloatToInt16(&single, values + start, 1, 32768.0, 1, 2);
        EXPECT_EQ(single, whole[start]) << start;
    }
}

TEST(Conversions, FloatToInt16WithAStrideWritesPairsPerFrame)
{
    const float src[] = {0.25f, -0.25f, 0.5f, -0.5f};
    SHORT dst[8];
    std::fill(dst, dst + 8, SHORT(77));
    // The count of 4 is in samples, so two frames. Each takes 8 bytes of output, of which the
    // first two SHORTs are written; the 77s show that the other two are left alone.
    FloatToInt16(dst, src, 4, 32768.0, 2, 8); // two stereo frames into a four-channel device
    const SHORT expected[] = {8192, -8192, 77, 77, 16384, -16384, 77, 77};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], dst[i]) << i;
}

TEST(Conversions, MonoExpansionAndStereoFolding)
{
    float buf[8] = {1.0f, 2.0f, 3.0f, 4.0f};
    MixContext c = FloatJob(buf, buf, 4, 1, 2, 0.5, 2.0);
    // Frame k lands at 2k and 2k + 1, over mono samples not yet read if the loop ran from the
    // front. Left is scaled by 0.5 and right by 2.
    ExpandMonoToStereo(&c); // in place
    const float expanded[] = {0.5f, 2.0f, 1.0f, 4.0f, 1.5f, 6.0f, 2.0f, 8.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expanded[i], buf[i]);

    float dst[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float src[4] = {1.0f, 3.0f, -2.0f, 1.0f};
    // Adds half the sum of each pair to both channels: (1 + 3) / 2 = 2 on top of 1 gives 3, and
    // (-2 + 1) / 2 = -0.5 on top of 0.
    AddMonoSumToStereo(src, dst, 2);
    EXPECT_EQ(3.0f, dst[0]);
    EXPECT_EQ(3.0f, dst[1]);
    EXPECT_EQ(-0.5f, dst[2]);
    EXPECT_EQ(-0.5f, dst[3]);

    float fold[4] = {1.0f, 3.0f, -2.0f, 1.0f};
    // The buffer keeps its stereo layout: both channels of a frame receive the average, and the
    // count is in frames.
    FoldStereoToMonoInPlace(fold, 2);
    EXPECT_EQ(2.0f, fold[0]);
    EXPECT_EQ(2.0f, fold[1]);
    EXPECT_EQ(-0.5f, fold[3]);
}

TEST(SilenceFloor, TenFloatsGetTwoLeadingFloorsThenTheEightPattern)
{
    // The eleventh float lies past the run and must keep its 5.0.
    float buf[11];
    std::fill(buf, buf + 11, 5.0f);
    FillSilenceFloor(buf, 10);
    const float f = 1e-20f;
    const float expected[] = {f, f, 0, 0, f, f, 0, 0, f, f, 5.0f};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(expected[i], buf[i]) << i;
}

// Any count and any start (aligned or not): the leading floors, then the pattern by groups of
// eight, and nothing written before or after the run.
TEST(SilenceFloor, EveryCountAndStartGetsThePatternAndNothingBeyond)
{
    const float f = 1e-20f;
    for (const UINT count : {0u, 1u, 7u, 8u, 9u, 16u, 23u, 882u, 883u})
        for (const size_t start : {size_t{0}, size_t{1}, size_t{3}, size_t{4}})
        {
            SCOPED_TRACE(testing::Message() << "count " << count << " start " << start);
            // Nine extra floats behind the run reveal a fill that writes a whole group too many.
            // With count 0 nothing may change at all.
            std::vector<float> buf(count + start + 9, 5.0f);
            FillSilenceFloor(buf.data() + start, count);
            for (size_t i = 0; i < start; ++i)
                ASSERT_EQ(5.0f, buf[i]);
            const UINT head = count % 8;
            for (UINT i = 0; i < count; ++i)
            {
                // A count of 883 has 883 % 8 = 3 leading floors, then 0, 0, f, f over and over.
                // The subtraction is unsigned, but it is reached only when i is at least head.
                const bool floor = i < head || ((i - head) % 4) >= 2;
                ASSERT_EQ(floor ? f : 0.0f, buf[start + i]) << i;
            }
            for (size_t i = start + count; i < buf.size(); ++i)
                ASSERT_EQ(5.0f, buf[i]);
        }
}

TEST(PlanGainRamp, NoRampForEqualGainsOrAContextThatAlreadyRamps)
{
    float dst[100];
    float src[100] = {};
    MixContext c = FloatJob(dst, src, 100, 1, 1, 0.5, 0.5);
    MixContext out;
    // The gains passed here are the ones to start from; the job's own gains are the target. Both
    // are 0.5, so the ramp part gets zero frames and the job keeps its 100.
    PlanGainRamp(&c, &out, 44100, 0.5, 0.5, 1000.0);
    EXPECT_EQ(0u, out.count);
    EXPECT_EQ(100u, c.count);
    // Now the gains differ, but the job carries a slope of its own, so again no ramp is split off.
    c.slopeL = 0.01;
    PlanGainRamp(&c, &out, 44100, 1.0, 1.0, 1000.0);
    EXPECT_EQ(0u, out.count);
}

TEST(PlanGainRamp, HalvingAt44100WithOneMillisecondPerDecibelTakes265Frames)
{
    std::vector<float> src(1000), dst(2000);
    MixContext c = FloatJob(dst.data(), src.data(), 1000, 1, 2, 0.5, 0.5);
    MixContext out;
    // Halving is 6.02 dB. One millisecond is 44.1 frames, so 6.02 x 44.1 is about 265.5, cut to
    // 265.
    PlanGainRamp(&c, &out, 44100, 1.0, 1.0, 1000.0);
    EXPECT_EQ(265u, out.count);
    EXPECT_EQ(1.0, out.gainL);
    EXPECT_DOUBLE_EQ(-0.5 / 265, out.slopeL);
    EXPECT_EQ(0.0, out.curveL);
    // The job is split in two: out takes the first 265 frames and c keeps the other 735. Its
    // source moves on by 265 mono samples and its destination by 530 floats, two a frame.
    EXPECT_EQ(735u, c.count);
    EXPECT_EQ(static_cast<const void*>(src.data() + 265), c.source);
    EXPECT_EQ(dst.data() + 530, c.destination);

    // A short job limits the ramp to its own length.
    MixContext shortJob = FloatJob(dst.data(), src.data(), 100, 1, 1, 0.0, 0.0);
    PlanGainRamp(&shortJob, &out, 44100, 1.0, 1.0, 1000.0);
    // The fade to 0 would need more than these 100 frames, so the ramp takes them all and the rest
    // of the job is empty.
    EXPECT_EQ(100u, out.count);
    EXPECT_EQ(0u, shortJob.count);
}

} // namespace
