// Level scans: the plain and the SSE scans agree with each other and with hand-worked values,
// for mono and stereo, with and without sums, over lengths that leave a tail.

#include "AlignedFloats.h"
#include "LevelScans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Arguments are the levels, the channel count, the flags, the samples and the number of frames,
// not of samples.
typedef void (*Int16Scan)(CVUMeterLevel*, UINT, DWORD, const SHORT*, UINT);
typedef void (*FloatScan)(CVUMeterLevel*, UINT, DWORD, const float*, UINT);

struct ScanPair
{
    Int16Scan int16;
    FloatScan flt;
    const char* name;
};

class LevelScanTest : public ::testing::TestWithParam<ScanPair>
{
protected:
    // Each test gets a new fixture object, so levels start fresh; within one test they carry over
    // from scan to scan.
    CVUMeterLevel m_levels[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
};

TEST_P(LevelScanTest, Int16StereoSilentLeftAndFullNegativeRight)
{
    // 21 frames leave one over after groups of four. Index 2 * 13 + 1 is the right sample of frame
    // 13, so the left channel holds nothing but zeros.
    std::vector<SHORT> data(2 * 21, 0);
    data[2 * 13 + 1] = -32768;
    data[2 * 3 + 1] = 1000;
    GetParam().int16(m_levels, 2, VU_FLAG_SUMS, data.data(), 21);
    EXPECT_EQ(CVUMeterLevel::kFloor, m_levels[0].peak); // left stays at its reset value
    // The 16-bit peak is a magnitude, and 32768 does not fit a SHORT: negating the sample in 16
    // bits would give the wrong answer.
    EXPECT_EQ(32768.0f, m_levels[1].peak);
    EXPECT_EQ(0.0f, m_levels[0].sumsq);
    EXPECT_EQ(static_cast<float>(32768.0 * 32768.0 + 1000.0 * 1000.0), m_levels[1].sumsq);
    EXPECT_EQ(CVUMeterLevel::kFloor, m_levels[1].hold); // never touched
}

TEST_P(LevelScanTest, FloatPeakIsThePowerAndSumsOnlyWithTheFlag)
{
    std::vector<float> data(19, 0.1f);
    data[11] = -0.5f;
    GetParam().flt(m_levels, 1, 1, data.data(), 19);
    // Float peaks are squares, unlike the 16-bit ones: -0.5 gives 0.25.
    EXPECT_FLOAT_EQ(0.25f, m_levels[0].peak);
    EXPECT_EQ(0.0f, m_levels[0].sumsq); // bit 2 not set: no sums
    GetParam().flt(m_levels, 1, VU_FLAG_SUMS, data.data(), 19);
    // Eighteen samples of 0.1 add 0.01 each and the one of -0.5 adds 0.25, so about 0.43.
    EXPECT_NEAR(18 * 0.01 + 0.25, m_levels[0].sumsq, 1e-6);
    EXPECT_FLOAT_EQ(0.25f, m_levels[0].peak); // peak only rises
}

TEST_P(LevelScanTest, MoreThanTwoChannelsReadAsStereo)
{
    // Read as four stereo frames: the largest left sample is 0.5, the largest right one -0.9,
    // hence 0.25 and 0.81. A stride of six would run past these eight floats.
    float data[8] = {0.5f, 0.1f, 0.2f, -0.9f, 0.0f, 0.0f, 0.0f, 0.0f};
    GetParam().flt(m_levels, 6, 0, data, 4);
    EXPECT_FLOAT_EQ(0.25f, m_levels[0].peak);
    EXPECT_FLOAT_EQ(0.81f, m_levels[1].peak);
}

INSTANTIATE_TEST_SUITE_P(Scans, LevelScanTest,
                         ::testing::Values(ScanPair{&ScanLevelsInt16, &ScanLevelsFloat, "Plain"},
                                           ScanPair{&ScanLevelsInt16Sse, &ScanLevelsFloatSse, "Sse"}),
                         [](const ::testing::TestParamInfo<ScanPair>& info) { return std::string(info.param.name); });

TEST(LevelScans, SsePathsAgreeWithPlainPathsOnRandomAudio)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> i16(-32768, 32767);
    for (UINT channels : {1u, 2u})
    {
        // Covers runs shorter than four frames, exact multiples of four and eight, and runs with a
        // remainder.
        for (UINT frames : {1u, 3u, 4u, 7u, 8u, 9u, 441u, 1023u})
        {
            SCOPED_TRACE(testing::Message() << channels << " ch, " << frames << " frames");
            const UINT n = frames * channels;
            std::vector<SHORT> s(n);
            for (auto& v : s)
                v = static_cast<SHORT>(i16(gen));
            // Start one float off the vector boundary: the scans take any address.
            AlignedFloats f(n, 1);
            f.FillRandom(frames * 31 + channels);

            CVUMeterLevel a[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
            CVUMeterLevel b[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
            ScanLevelsInt16(a, channels, VU_FLAG_SUMS, s.data(), frames);
            ScanLevelsInt16Sse(b, channels, VU_FLAG_SUMS, s.data(), frames);
            for (UINT c = 0; c < channels; ++c)
            {
                EXPECT_EQ(a[c].peak, b[c].peak);
                EXPECT_EQ(a[c].sumsq, b[c].sumsq); // integer squares are summed exactly on both paths
            }

            CVUMeterLevel x[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
            CVUMeterLevel y[2] = {CVUMeterLevel::Fresh(), CVUMeterLevel::Fresh()};
            ScanLevelsFloat(x, channels, VU_FLAG_SUMS, f.data(), frames);
            ScanLevelsFloatSse(y, channels, VU_FLAG_SUMS, f.data(), frames);
            for (UINT c = 0; c < channels; ++c)
            {
                EXPECT_EQ(x[c].peak, y[c].peak);
                // Float additions round differently in a different order, so the sums get a
                // relative tolerance. A peak is picked, not added up, and must match exactly.
                EXPECT_NEAR(x[c].sumsq, y[c].sumsq, 1e-6 * x[c].sumsq);
            }
        }
    }
}

TEST(LevelScans, NanSamplesRaiseNoPeak)
{
    float data[12];
    for (float& v : data)
        v = 0.5f;
    // Index 5 lies in the second group of four, so with 12 samples the NaN is not in a tail. The
    // peak must still come from the 0.5 samples around it.
    data[5] = std::nanf("");
    for (FloatScan scan : {&ScanLevelsFloat, &ScanLevelsFloatSse})
    {
        CVUMeterLevel level = CVUMeterLevel::Fresh();
        scan(&level, 1, 0, data, 12);
        EXPECT_FLOAT_EQ(0.25f, level.peak);
    }
}

} // namespace
