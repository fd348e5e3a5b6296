// The stereo kernels of every vector width the processor runs move exactly the samples the plain
// loops move, for every block length up to a few vectors and the long ones, from and to buffers
// at any float offset, and touch no float beyond the block.

#include "Lv2StereoFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr float kGuard = -7.0f;

std::vector<uint32_t> Lengths()
{
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (uint32_t n : {47u, 63u, 64u, 65u, 95u, 127u, 128u, 200u, 512u, 4096u})
        lengths.push_back(n);
    return lengths;
}

float Sample(uint32_t i, int channel)
{
    return static_cast<float>(i) + (channel == 0 ? 0.25f : 0.5f);
}
} // namespace

TEST(Lv2StereoFrames, EveryWidthSplitsAndJoinsTheBlockAndNothingBeyond)
{
    for (Lv2VectorWidth width : {Lv2VectorWidth::Plain, Lv2VectorWidth::Bits256, Lv2VectorWidth::Bits512})
    {
        if (!Lv2RunsVectorWidth(width))
            continue;
        SCOPED_TRACE(static_cast<int>(width));
        const Lv2StereoKernels kernels = Lv2StereoKernelsOf(width);
        for (uint32_t n : Lengths())
            for (uint32_t offset : {0u, 1u, 3u})
            {
                SCOPED_TRACE(testing::Message() << n << " frames at offset " << offset);
                std::vector<float> frames(2 * n + offset + 32, kGuard), left(n + offset + 16, kGuard), right(n + offset + 16, kGuard);
                for (uint32_t i = 0; i < n; ++i)
                {
                    frames[offset + 2 * i] = Sample(i, 0);
                    frames[offset + 2 * i + 1] = Sample(i, 1);
                }
                kernels.split(frames.data() + offset, left.data() + offset, right.data() + offset, n);
                for (size_t i = 0; i < left.size(); ++i)
                {
                    const bool inBlock = i >= offset && i < offset + n;
                    ASSERT_EQ(inBlock ? Sample(static_cast<uint32_t>(i - offset), 0) : kGuard, left[i]) << "left " << i;
                    ASSERT_EQ(inBlock ? Sample(static_cast<uint32_t>(i - offset), 1) : kGuard, right[i]) << "right " << i;
                }

                std::vector<float> joined(frames.size(), kGuard);
                kernels.join(left.data() + offset, right.data() + offset, joined.data() + offset, n);
                ASSERT_EQ(frames, joined);
                // A mono output joins onto both channels from one buffer.
                std::vector<float> both(frames.size(), kGuard);
                kernels.join(left.data() + offset, left.data() + offset, both.data() + offset, n);
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(both[offset + 2 * i], both[offset + 2 * i + 1]) << i;
            }
    }
}
