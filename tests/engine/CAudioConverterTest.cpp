/*
 * Checks how a stereo float mix is scaled to integers and written into one channel pair of an
 * interleaved device buffer. The tests set the format first, fill the buffer with a marker value,
 * convert two frames and compare the result, so stray writes show as well as wrong samples.
 */
#include "CAudioConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    const float kMix[4] = {0.5f, -0.5f, 1.0f, -1.0f};

    INT32 Word(const std::vector<BYTE>& bytes, size_t at)
    {
        INT32 v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }

    INT32 Packed(const std::vector<BYTE>& bytes, size_t at)
    {
        // Joins three bytes, lowest first; shifting up and back by 8 copies bit 23 into the top
        // byte. Bytes 00 00 C0 give 0xC00000, which becomes -4194304.
        const INT32 v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
        return (v << 8) >> 8;
    }
}

TEST(CAudioConverterTest, SixteenBitsGoIntoThePairAtTheOffset)
{
    CAudioConverter c;
    EXPECT_EQ(E_INVALIDARG, c.SetSampleRate(0));
    EXPECT_EQ(E_INVALIDARG, c.SetBitDepth(20));
    // Two pairs with offset 1: a frame is four samples, and the mix belongs in the third and
    // fourth.
    ASSERT_EQ(S_OK, c.SetChannels(2, 1));
    std::vector<int16_t> device(8, 7);
    int frames = 0;
    ASSERT_EQ(S_OK, c.ConvertToDevice(kMix, 2, device.data(), &frames));
    EXPECT_EQ(2, frames);
    // The scale is 32767 both ways: 0.5 gives 16383.5, rounded to 16384, and -1.0 gives -32767,
    // not -32768.
    EXPECT_EQ((std::vector<int16_t>{7, 7, 16384, -16384, 7, 7, 32767, -32767}), device);
    EXPECT_EQ(E_INVALIDARG, c.ConvertToDevice(nullptr, 2, device.data(), &frames));
    // Without an offline render there is no resampler to drain.
    EXPECT_EQ(S_FALSE, c.DrainOfflineResampler(device.data(), &frames));
}

TEST(CAudioConverterTest, EveryContainerKindLandsInItsPairAsTheDeviceTableSays)
{
    struct Case
    {
        int nBits;
        int nType;
        int nSampleBytes;
        int nShift;   // the 24-bit value's place in a 32-bit word
    };
    // 0.5 x 8388607 rounds to 4194304; 1.0 gives 8388607.
    for (const Case& c : {Case{24, 0, 3, 0}, Case{24, 1, 4, 0}, Case{24, 2, 4, 8}, Case{32, 3, 4, 0}, Case{32, 4, 4, 8}})
    {
        SCOPED_TRACE(c.nType);
        CAudioConverter conv;
        ASSERT_EQ(S_OK, conv.SetBitDepth(c.nBits));
        ASSERT_EQ(S_OK, conv.SetSampleType(c.nType));
        ASSERT_EQ(S_OK, conv.SetChannels(2, 1));
        EXPECT_EQ(c.nSampleBytes, conv.GetSampleBytes());
        const size_t nFrame = 4 * c.nSampleBytes;
        std::vector<BYTE> device(2 * nFrame, 0xAB);
        int frames = 0;
        ASSERT_EQ(S_OK, conv.ConvertToDevice(kMix, 2, device.data(), &frames));
        EXPECT_EQ(2, frames);
        const INT32 want[4] = {4194304, -4194304, 8388607, -8388607};
        for (int f = 0; f < 2; ++f)
        {
            // Pair 0 keeps what the device had.
            for (int b = 0; b < 2 * c.nSampleBytes; ++b)
                EXPECT_EQ(0xAB, device[f * nFrame + b]);
            for (int ch = 0; ch < 2; ++ch)
            {
                // For three-byte samples, frame 1, channel 1 lies at 12 + 3 * 3 = 21.
                const size_t at = f * nFrame + (2 + ch) * c.nSampleBytes;
                // Four-byte kinds are compared as whole words, so padding and sign extension count
                // too. The shift goes through UINT32 because shifting a negative value left is
                // undefined before C++20; 4194304 << 8 is 0x40000000.
                if (c.nSampleBytes == 3)
                    EXPECT_EQ(want[2 * f + ch], Packed(device, at));
                else
                    EXPECT_EQ(static_cast<INT32>(static_cast<UINT32>(want[2 * f + ch]) << c.nShift), Word(device, at));
            }
        }
    }
    // A kind that is none of them writes nothing.
    CAudioConverter conv;
    conv.SetBitDepth(24);
    conv.SetSampleType(5);
    std::vector<BYTE> device(16, 0xAB);
    int frames = 0;
    // The call still answers S_OK, so only the unchanged marker bytes show that nothing was
    // written.
    ASSERT_EQ(S_OK, conv.ConvertToDevice(kMix, 2, device.data(), &frames));
    EXPECT_EQ(std::vector<BYTE>(16, 0xAB), device);
}
