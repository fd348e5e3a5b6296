/*
 * Checks the sample format converters and the dither generator through literal expected values,
 * comparisons with double arithmetic and byte compares. Outputs that must not overrun are placed
 * in a guarded buffer: a conversion writes between the guards, then the guards and the samples are
 * examined. The packed 24-bit checks assume little-endian byte order. The dither test depends on
 * call order, because the generator keeps its state between calls and a reseed rewinds it.
 */
#include "R250Dither.h"
#include "SampleConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Differs from the 0x00 and 0x11 fills used for the data area, so a stray write of either
    // value into a guard shows up.
    constexpr BYTE kGuard = 0xA5;
    constexpr size_t kGuardBytes = 16;

    // A buffer with guard bytes on both sides; Intact says whether the guards survived.
    class CGuarded
    {
    public:
        // The whole block starts as guard bytes, then the middle cb bytes are zeroed. With cb = 0
        // the two guards touch, so a write of any other value by a zero-count call is still
        // caught.
        explicit CGuarded(size_t cb) : m_bytes(cb + 2 * kGuardBytes, kGuard), m_cb(cb)
        {
            std::memset(Data(), 0, cb);
        }
        BYTE* Data() { return m_bytes.data() + kGuardBytes; }
        bool Intact() const
        {
            // Detects overruns of up to 16 bytes on either side; a write landing farther out is
            // outside the block.
            for (size_t i = 0; i < kGuardBytes; ++i)
            {
                if (m_bytes[i] != kGuard || m_bytes[kGuardBytes + m_cb + i] != kGuard)
                    return false;
            }
            return true;
        }

    private:
        std::vector<BYTE> m_bytes;
        size_t m_cb;
    };

    // Gives -0.9, -0.7 and so on; nine values end near 0.7. Staying inside +-1 for n up to 10
    // keeps saturation out of the comparisons.
    std::vector<float> Ramp(int n)
    {
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = -0.9f + 0.2f * static_cast<float>(i);
        return v;
    }
}

TEST(SampleConvertTest, RoundingSaturationAndOffsets)
{
    SHORT s[4] = {};
    const float in16[4] = {1.0f, -1.5f, 0.5f, 1.5f};
    // 1.0 x 32767 fits exactly, while -1.5 x 32767 = -49150.5 is clamped to the lowest SHORT.
    ConvertFloatTo16Bit(s, in16, 2, 32767.0, 1, 2);
    EXPECT_EQ(32767, s[0]);
    EXPECT_EQ(-32768, s[1]);
    // A scale of 1.0 keeps 0.5 and 1.5 as exact ties, so the rounding rule alone decides the
    // result.
    ConvertFloatTo16Bit(s, in16 + 2, 2, 1.0, 1, 2);
    EXPECT_EQ(0, s[0]);  // ties to even
    EXPECT_EQ(2, s[1]);

    BYTE packed[6] = {};
    const float in24[2] = {2.0f, std::numeric_limits<float>::quiet_NaN()};
    // 2.0 is clamped to 8388607 = 0x7FFFFF, stored low byte first as FF FF 7F.
    ConvertFloatTo24BitPacked(packed, in24, 2, 8388607.0, 1, 3);
    EXPECT_EQ(0xFF, packed[0]);
    EXPECT_EQ(0xFF, packed[1]);
    EXPECT_EQ(0x7F, packed[2]);
    EXPECT_EQ(0, packed[3] | packed[4] | packed[5]);  // NaN gives 0

    INT32 words[2] = {};
    const float in32[2] = {-2.0f, 0.25f};
    ConvertFloatTo24In32(words, in32, 2, 8388607.0, 1, 4);
    EXPECT_EQ(-8388608, words[0]);
    EXPECT_EQ(2097152, words[1]);  // 0.25 x 8388607 = 2097151.75

    // 8-bit samples are unsigned around 128: (128 - 128) / 128 = 0 and (0 - 128) / 128 = -1.
    const BYTE eight[2] = {128, 0};
    float f[2] = {};
    EXPECT_EQ(2, Convert8BitToFloat(f, eight, 2, 1.0 / 128));
    EXPECT_EQ(0.0f, f[0]);
    EXPECT_EQ(-1.0f, f[1]);
    EXPECT_EQ(2, Convert8BitToFloatB(f, eight, 2, 1.0 / 128));

    // Low byte first this is 0x800000, which must be sign-extended to -8388608 before scaling to
    // -1.
    const BYTE negative[3] = {0x00, 0x00, 0x80};
    Convert24BitToFloat(f, negative, 1, 1.0 / 8388608);
    EXPECT_EQ(-1.0f, f[0]);
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    const INT32 big[1] = {-2147483647 - 1};
    ConvertInt32ToFloat(f, big, 1, 1.0 / 2147483648.0);
    EXPECT_EQ(-1.0f, f[0]);
}

// Every routine writes exactly its count, for counts 1 to 9, and nothing past either end.
TEST(SampleConvertTest, CountsOneToNineWriteExactlyTheirElements)
{
    struct Case
    {
        const char* name;
        // Bytes produced per unit of n, which need not be one sample: Pack24From32 yields six
        // bytes per unit and GatherPairs eight.
        size_t outBytesPerElement;
        std::function<void(BYTE* out, int n)> run;
        std::function<void(const BYTE* out, int n)> check;
    };
    static const std::vector<float> ramp = Ramp(9);
    // Static storage lets the lambdas below use the inputs without capturing them.
    static std::vector<BYTE> bytes;
    // Nine elements at the widest source stride, eight bytes.
    bytes.resize(9 * 8);
    // Because 7 is odd, the 72 values are all different modulo 256, so a byte taken from the wrong
    // place cannot match by chance.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 3);
    const std::vector<Case> cases = {
        {"ConvertFloatTo16Bit", 2, [](BYTE* out, int n) { ConvertFloatTo16Bit(reinterpret_cast<SHORT*>(out), ramp.data(), n, 32767.0, 1, 2); },
         [](const BYTE* out, int n) {
             for (int i = 0; i < n; ++i)
             {
                 SHORT v;
                 std::memcpy(&v, out + 2 * i, 2);
                 EXPECT_EQ(static_cast<SHORT>(std::nearbyint(ramp[i] * 32767.0)), v) << i;
             }
         }},
        {"ConvertFloatTo24BitPacked", 3, [](BYTE* out, int n) { ConvertFloatTo24BitPacked(out, ramp.data(), n, 8388607.0, 1, 3); },
         [](const BYTE* out, int n) {
             for (int i = 0; i < n; ++i)
             {
                 // The three bytes go into the top of the word so that the signed shift down by 8
                 // extends the sign: FF FF FF becomes 0xFFFFFF00, then -1.
                 INT32 v = static_cast<INT32>((static_cast<UINT32>(out[3 * i]) << 8) | (static_cast<UINT32>(out[3 * i + 1]) << 16) |
                                              (static_cast<UINT32>(out[3 * i + 2]) << 24)) >> 8;
                 EXPECT_EQ(static_cast<INT32>(std::nearbyint(ramp[i] * 8388607.0)), v) << i;
             }
         }},
        {"ConvertFloatTo24In32", 4, [](BYTE* out, int n) { ConvertFloatTo24In32(reinterpret_cast<INT32*>(out), ramp.data(), n, 8388607.0, 1, 4); },
         [](const BYTE*, int) {}},
        {"Convert16BitToFloat", 4, [](BYTE* out, int n) { Convert16BitToFloat(reinterpret_cast<float*>(out), reinterpret_cast<const SHORT*>(bytes.data()), n, 1.0); },
         [](const BYTE* out, int n) {
             for (int i = 0; i < n; ++i)
             {
                 float v;
                 SHORT s;
                 std::memcpy(&v, out + 4 * i, 4);
                 std::memcpy(&s, bytes.data() + 2 * i, 2);
                 // Exact equality holds because a float represents every 16-bit integer and the
                 // scale is 1.0.
                 EXPECT_EQ(static_cast<float>(s), v) << i;
             }
         }},
        {"Convert24BitToFloat", 4, [](BYTE* out, int n) { Convert24BitToFloat(reinterpret_cast<float*>(out), bytes.data(), n, 1.0); },
         [](const BYTE*, int) {}},
        {"ConvertInt32ToFloat", 4, [](BYTE* out, int n) { ConvertInt32ToFloat(reinterpret_cast<float*>(out), reinterpret_cast<const INT32*>(bytes.data()), n, 1.0); },
         [](const BYTE*, int) {}},
        {"Convert8BitToFloat", 4, [](BYTE* out, int n) { Convert8BitToFloat(reinterpret_cast<float*>(out), bytes.data(), n, 1.0 / 128); },
         [](const BYTE*, int) {}},
        {"GatherInt32", 4, [](BYTE* out, int n) { GatherInt32(reinterpret_cast<INT32*>(out), bytes.data(), n, 8); },
         [](const BYTE* out, int n) {
             // Each output word is the first four bytes of an eight-byte source step.
             for (int i = 0; i < n; ++i)
                 EXPECT_EQ(0, std::memcmp(out + 4 * i, bytes.data() + 8 * i, 4)) << i;
         }},
        {"Pack24From32", 6, [](BYTE* out, int n) { Pack24From32(out, bytes.data(), n, 8); },
         [](const BYTE* out, int n) {
             for (int i = 0; i < n; ++i)
                 EXPECT_EQ(0, std::memcmp(out + 6 * i, bytes.data() + 8 * i, 6)) << i;
         }},
        {"GatherPairs", 8, [](BYTE* out, int n) { GatherPairs(out, bytes.data(), n, 8); },
         [](const BYTE* out, int n) { EXPECT_EQ(0, std::memcmp(out, bytes.data(), 8 * n)); }},
    };
    for (const Case& c : cases)
    {
        for (int n = 0; n <= 9; ++n)
        {
            // Sized exactly for n, so even one extra element lands in the trailing guard.
            CGuarded out(c.outBytesPerElement * n);
            c.run(out.Data(), n);
            EXPECT_TRUE(out.Intact()) << c.name << " n=" << n;
            c.check(out.Data(), n);
        }
    }
}

// The engine's stereo mix goes into one pair of a wider frame; the other channels stay.
TEST(SampleConvertTest, StridedWritesFillOnePairOfAMultichannelFrame)
{
    const std::vector<float> mix = {0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f};  // three stereo frames
    for (int width : {2, 3, 4})
    {
        const int stride = 6 * width;  // six channels per frame
        CGuarded out(static_cast<size_t>(3 * stride));
        // Replaces the zero fill, so a neighbouring channel overwritten with silence is noticed
        // too.
        std::memset(out.Data(), 0x11, static_cast<size_t>(3 * stride));
        BYTE* pair = out.Data() + 2 * width;  // the second pair (channels 3 and 4)
        // The count of 6 is in samples, not frames: two are written side by side, then the next
        // two start stride bytes after the previous pair.
        if (width == 2)
            ConvertFloatTo16Bit(reinterpret_cast<SHORT*>(pair), mix.data(), 6, 32767.0, 2, stride);
        else if (width == 3)
            ConvertFloatTo24BitPacked(pair, mix.data(), 6, 8388607.0, 2, stride);
        else
            ConvertFloatTo24In32(reinterpret_cast<INT32*>(pair), mix.data(), 6, 8388607.0, 2, stride);
        EXPECT_TRUE(out.Intact());
        const double scale = width == 2 ? 32767.0 : 8388607.0;
        for (int f = 0; f < 3; ++f)
        {
            const BYTE* frame = out.Data() + f * stride;
            for (int ch = 0; ch < 6; ++ch)
            {
                const BYTE* sample = frame + ch * width;
                if (ch == 2 || ch == 3)
                {
                    INT32 v = 0;
                    std::memcpy(&v, sample, width);
                    // Moves the sample's sign bit to bit 31 and back. For width 2, -0.5 gives
                    // 0x0000C000, then 0xC0000000, then -16384. Width 4 shifts by 0.
                    v = static_cast<INT32>(static_cast<UINT32>(v) << (32 - 8 * width)) >> (32 - 8 * width);
                    EXPECT_EQ(static_cast<INT32>(std::nearbyint(mix[2 * f + ch - 2] * scale)), v) << width << " " << f;
                }
                else
                {
                    for (int b = 0; b < width; ++b)
                        EXPECT_EQ(0x11, sample[b]) << "width " << width << " frame " << f << " channel " << ch;
                }
            }
        }
    }
}

TEST(SampleConvertTest, WideningInPlaceOverlaysTheInput)
{
    // Five 16-bit samples at the start of a float buffer become five floats.
    std::vector<float> buffer(5);
    const SHORT in[5] = {1, -2, 3, -4, 32767};
    std::memcpy(buffer.data(), in, sizeof(in));
    // Float i covers the bytes of samples 2i and 2i + 1, so storing float 0 first would destroy
    // sample 1 before it is read. Working from the last sample down avoids this.
    Convert16BitToFloat(buffer.data(), reinterpret_cast<const SHORT*>(buffer.data()), 5, 1.0);
    EXPECT_EQ((std::vector<float>{1, -2, 3, -4, 32767}), buffer);
}

TEST(SampleConvertTest, R250IsReproducibleAndDitherFollowsTheForm)
{
    R250Init(1);
    std::vector<DWORD> first(600);
    for (auto& w : first)
        w = R250Next();
    // The same seed must replay the same words.
    R250Init(1);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], R250Next()) << i;
    InitDitherDefault();  // already initialised: keeps the sequence going
    R250Init(1);
    EXPECT_EQ(first[0], R250Next());

    // The engine's form is 2 (triangular): DitherInt32 (form 1 only) leaves samples alone,
    // DitherFloatToInt adds two words' noise of 8 bits, i.e. within +-256 x 2^-23.
    std::vector<INT32> ints(9, 1000);
    DitherInt32(ints.data(), 9, 8);
    EXPECT_EQ(std::vector<INT32>(9, 1000), ints);
    std::vector<float> floats(1000, 0.5f);
    // With 0 bits the samples must come back untouched.
    DitherFloatToInt(floats.data(), 1000, 0);
    EXPECT_EQ(std::vector<float>(1000, 0.5f), floats);
    DitherFloatToInt(floats.data(), 1000, 8);
    double sum = 0;
    // Without this flag, a call that added no noise would pass both the range and the mean checks.
    bool changed = false;
    for (float f : floats)
    {
        ASSERT_LE(std::fabs(f - 0.5), 256.0 / 8388608.0 + 1e-9);
        // The subtraction and the sum are in double, so float rounding does not build up over 1000
        // samples.
        sum += f - 0.5;
        changed = changed || f != 0.5f;
    }
    EXPECT_TRUE(changed);
    // Allows a mean of 16 steps of 2^-23 against a peak of 256, so noise shifted to one side
    // fails. The fixed seed makes the outcome repeatable.
    EXPECT_LT(std::fabs(sum / 1000), 16.0 / 8388608.0);  // centred
}
