#include "CAudioConverter.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CAudioConverterTest, SixteenBitsGoIntoThePairAtTheOffset)
{
    CAudioConverter c;
    EXPECT_EQ(E_INVALIDARG, c.SetSampleRate(0));
    EXPECT_EQ(E_INVALIDARG, c.SetBitDepth(20));
    ASSERT_EQ(S_OK, c.SetChannels(2, 1));
    const float mix[4] = {0.5f, -0.5f, 1.0f, -1.0f};
    std::vector<int16_t> device(8, 7);
    int frames = 0;
    ASSERT_EQ(S_OK, c.ConvertToDevice(mix, 2, device.data(), &frames));
    EXPECT_EQ(2, frames);
    EXPECT_EQ((std::vector<int16_t>{7, 7, 16384, -16384, 7, 7, 32767, -32767}), device);
    EXPECT_EQ(E_INVALIDARG, c.ConvertToDevice(nullptr, 2, device.data(), &frames));
    EXPECT_EQ(S_FALSE, c.DrainOfflineResampler(device.data(), &frames));

    // Other widths wait for the engine: not done, and said so.
    ASSERT_EQ(S_OK, c.SetBitDepth(24));
    EXPECT_EQ(E_NOTIMPL, c.ConvertToDevice(mix, 2, device.data(), &frames));
    EXPECT_EQ(0, frames);
}
