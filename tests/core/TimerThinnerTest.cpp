#include "CTimerThinner.h"

#include <gtest/gtest.h>

TEST(TimerThinner, DueAfterAFullPeriodCountedFromTheLastTrueAnswer)
{
    CTimerThinner always(0);
    EXPECT_TRUE(always.IsDue());
    EXPECT_TRUE(always.IsDue());

    CTimerThinner thinner(100);
    EXPECT_FALSE(thinner.IsDue());
    Sleep(120);
    EXPECT_TRUE(thinner.IsDue());
    EXPECT_FALSE(thinner.IsDue());  // counts again from now
}
