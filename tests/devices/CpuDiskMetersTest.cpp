// The load timers: nested scopes leave the inner time out of the outer measurement; scopes
// ended out of order give no measurement; a read value restarts.

#include "CCpuDiskMeters.h"
#include "ManualClock.h"
#include "SysTime.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    LONGLONG Frequency()
    {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }
}

TEST(CpuDiskMetersTest, NestedScopesMeasureTheirOwnTime)
{
    ManualClock clock;
    CCpuDiskMeters meters;
    const LONGLONG ms = Frequency() / 1000;
    meters.SetReferenceDuration(100 * ms);  // 100 ms is a load of 1
    CLoadTimer* pOuter = GetLoadTimer(1);
    CLoadTimer* pInner = GetLoadTimer(2);
    pOuter->Read();
    pInner->Read();
    {
        CLoadTimerScope outer(pOuter);
        clock.AdvanceBy(std::chrono::milliseconds(10));
        {
            CLoadTimerScope inner(pInner);
            clock.AdvanceBy(std::chrono::milliseconds(30));
        }
        clock.AdvanceBy(std::chrono::milliseconds(20));
    }
    EXPECT_NEAR(0.30f, pInner->Read(), 1e-3);
    EXPECT_NEAR(0.30f, pOuter->Read(), 1e-3);  // 10 + 20 ms of its own

    // The value keeps the largest measurement until it is read.
    for (int t : {50, 20})
    {
        CLoadTimerScope scope(pOuter);
        clock.AdvanceBy(std::chrono::milliseconds(t));
    }
    EXPECT_NEAR(0.5f, pOuter->Read(), 1e-3);

    // An outer scope ended before its inner one: both measurements are void.
    auto outer = std::make_unique<CLoadTimerScope>(pOuter);
    auto inner = std::make_unique<CLoadTimerScope>(pInner);
    clock.AdvanceBy(std::chrono::milliseconds(40));
    outer.reset();
    inner.reset();
    EXPECT_EQ(0.0f, pOuter->Read());
    EXPECT_EQ(0.0f, pInner->Read());
    EXPECT_EQ(&meters, CCpuDiskMeters::GetInstance());
}
