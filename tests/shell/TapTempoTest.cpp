// The tap tempo meter on the manual clock: the rate of one interval, the average of the last
// two, a restart after a long pause, and the limits.

#include "CTapTempo.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

namespace
{
using std::chrono::milliseconds;

struct TapCase
{
    const char* name;
    std::vector<int> gapsMs;    // before each tap after the first
    std::vector<int> expected;  // per tap: the tempo, or -1 for no answer
};

// Cases print as their names.
void PrintTo(const TapCase& c, std::ostream* os)
{
    *os << c.name;
}

class TapTempo : public ::testing::TestWithParam<TapCase>
{
};
}  // namespace

TEST_P(TapTempo, AnswersPerTap)
{
    const TapCase& c = GetParam();
    // Whole seconds from 1 on: the half-second steps are exact in binary.
    ManualClock clock(10000000);
    CTapTempo meter(5000, 100000);
    ASSERT_EQ(c.gapsMs.size() + 1, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
    {
        if (i > 0)
            clock.AdvanceBy(milliseconds(c.gapsMs[i - 1]));
        int nTempo = -7;
        int nAnswer = meter.Tap(&nTempo);
        if (c.expected[i] < 0)
        {
            EXPECT_EQ(0, nAnswer) << "tap " << i;
            EXPECT_EQ(-7, nTempo) << "tap " << i << ": the output stays untouched";
        }
        else
        {
            EXPECT_EQ(1, nAnswer) << "tap " << i;
            EXPECT_EQ(c.expected[i], nTempo) << "tap " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Series, TapTempo,
    ::testing::Values(
        // 120 BPM from the second tap on.
        TapCase{"HalfSeconds", {500, 500, 500}, {-1, 12000, 12000, 12000}},
        // The average of 0.5 and 0.6 seconds: 6000 / 0.55 truncated.
        TapCase{"AverageOfTwoIntervals", {500, 600}, {-1, 12000, 10909}},
        // The oldest tap drops out: the intervals 0.6 and 0.4 average 0.5.
        TapCase{"OnlyTheLastThreeTapsCount", {500, 600, 400}, {-1, 12000, 10909, 12000}},
        // 1.5 seconds gives less than 50 BPM: a new series starts and answers nothing.
        TapCase{"LongPauseRestarts", {500, 1500, 500}, {-1, 12000, -1, 12000}},
        // A pause just past 1.2 seconds restarts as well.
        TapCase{"JustTooSlowRestarts", {1250, 500}, {-1, -1, 12000}},
        // 0.05 seconds would be 1200 BPM: limited to 1000.
        TapCase{"FastTapsAreLimited", {50, 50}, {-1, 100000, 100000}},
        // 1.19 seconds is 50.42 BPM, still a tempo.
        TapCase{"SlowButInRange", {1190}, {-1, 5042}}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

TEST(TapTempoRate, AnIntervalOfNothingIs120AndTheRateTruncates)
{
    EXPECT_EQ(12000, CTapTempo::TempoOfInterval(0.0));
    EXPECT_EQ(12000, CTapTempo::TempoOfInterval(-1.0));
    EXPECT_EQ(10909, CTapTempo::TempoOfInterval(0.55));
    EXPECT_EQ(4999, CTapTempo::TempoOfInterval(1.2002));
}

TEST(TapTempoRate, TwoTapsAtTheSameInstantGive120)
{
    ManualClock clock;
    CTapTempo meter(5000, 100000);
    int nTempo = 0;
    EXPECT_EQ(0, meter.Tap(&nTempo));
    EXPECT_EQ(1, meter.Tap(&nTempo));
    EXPECT_EQ(12000, nTempo);
}
