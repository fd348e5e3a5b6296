#include "CTimerThinner.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TimerThinner, DueAfterAFullPeriodCountedFromTheLastTrueAnswer)
{
    ManualClock clock;
    CTimerThinner always(0);
    EXPECT_TRUE(always.IsDue());
    EXPECT_TRUE(always.IsDue());

    CTimerThinner thinner(100);
    EXPECT_FALSE(thinner.IsDue());
    clock.AdvanceBy(99ms);
    EXPECT_FALSE(thinner.IsDue());
    clock.AdvanceBy(1ms);
    EXPECT_TRUE(thinner.IsDue());
    EXPECT_FALSE(thinner.IsDue());  // counts again from now
    clock.AdvanceBy(250ms);
    EXPECT_TRUE(thinner.IsDue());   // late: due once, not once per missed period
    EXPECT_FALSE(thinner.IsDue());
}

TEST(TimerThinner, CountsOnAcrossTheTickCountWrap)
{
    ManualClock clock((0x100000000LL - 40) * PlatformClock::kPerMillisecond);  // 40 ms before the wrap
    CTimerThinner thinner(100);
    clock.AdvanceBy(98ms);
    EXPECT_FALSE(thinner.IsDue());
    clock.AdvanceBy(3ms);  // a wrapped count is measured as now + 0xFFFFFFFF - last: 1 ms short
    EXPECT_TRUE(thinner.IsDue());
    EXPECT_FALSE(thinner.IsDue());
}
