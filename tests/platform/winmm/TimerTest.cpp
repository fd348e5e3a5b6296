#include "MMSystem.h"

#include "Synch.h"
#include "SysTime.h"

#include "ManualClock.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace
{
    // What the callbacks of one test record. The callbacks run on the timer's thread.
    struct CTicks
    {
        std::atomic<int> count{0};
        std::atomic<UINT> lastId{0};
        int stopAt = 0;             // set done when count reaches it
        HANDLE done = nullptr;      // auto-reset
        HANDLE entered = nullptr;   // set at each entry, when not null
        DWORD sleepMs = 0;          // how long the first callback lasts
        std::atomic<bool> finished{false};  // the last callback returned
        bool killItself = false;
        std::atomic<MMRESULT> killResult{0xFFFF};
        ULONGLONG stoppedAt = 0;    // the clock's milliseconds at the stopAt-th callback
    };

    void CALLBACK OnTick(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
    {
        auto* ticks = reinterpret_cast<CTicks*>(dwUser);
        EXPECT_EQ(0u, uMsg);
        ticks->finished = false;
        ticks->lastId = uTimerID;
        if (ticks->entered)
            SetEvent(ticks->entered);
        if (ticks->killItself)
            ticks->killResult = timeKillEvent(uTimerID);
        if (ticks->sleepMs && ticks->count == 0)
            Sleep(ticks->sleepMs);
        const int count = ++ticks->count;
        const bool last = count == ticks->stopAt;
        if (last)
            ticks->stoppedAt = GetTickCount64();
        const HANDLE done = ticks->done;
        ticks->finished = true;
        // The test may end as soon as it sees the event, so nothing of it is touched after.
        if (last)
            SetEvent(done);
    }

    // Every test runs on the manual clock: the timer's thread waits for the test to move it.
    struct MmTimerTest : testing::Test
    {
        ManualClock clock;
        CTicks ticks;
        void SetUp() override
        {
            ticks.done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
            ticks.entered = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        }
        void TearDown() override
        {
            CloseHandle(ticks.done);
            CloseHandle(ticks.entered);
        }
    };
}

TEST(MultimediaTimer, CapabilitiesAndPeriodRequests)
{
    TIMECAPS caps{};
    ASSERT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeGetDevCaps(&caps, sizeof(caps)));
    EXPECT_EQ(1u, caps.wPeriodMin);
    EXPECT_GE(caps.wPeriodMax, 1000u);
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeGetDevCaps(nullptr, sizeof(caps)));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeGetDevCaps(&caps, 4));

    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeBeginPeriod(10));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeBeginPeriod(10));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeEndPeriod(10));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeEndPeriod(10));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeEndPeriod(10));  // no begin left
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOCANDO), timeBeginPeriod(0));

    ManualClock clock;
    const DWORD before = timeGetTime();
    EXPECT_EQ(GetTickCount(), before);
    clock.AdvanceBy(20ms);
    EXPECT_EQ(20u, static_cast<DWORD>(timeGetTime() - before));
}

TEST_F(MmTimerTest, PeriodicEventTicksOnItsDeadlinesAndKeepsItsPhase)
{
    const UINT kPeriod = 10;
    ticks.stopAt = 3;
    const ULONGLONG t0 = GetTickCount64();
    const UINT id = timeSetEvent(kPeriod, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    ASSERT_NE(0u, id);
    for (int n = 1; n <= 3; ++n)
    {
        ASSERT_TRUE(clock.WaitForWaits(1));
        clock.AdvanceBy(std::chrono::milliseconds(kPeriod - 1));
        EXPECT_EQ(n - 1, ticks.count.load()) << "never early";
        clock.AdvanceBy(1ms);
        ASSERT_TRUE(Waits::Signalled(ticks.entered));
    }
    ASSERT_TRUE(Waits::Signalled(ticks.done));
    EXPECT_EQ(3u * kPeriod, ticks.stoppedAt - t0);
    EXPECT_EQ(id, ticks.lastId.load());

    // Late by three and a half periods (65 ms, due were 40, 50 and 60): one tick for being
    // late, the ticks missed beyond a whole period skipped, one for 60, and the phase kept.
    ASSERT_TRUE(clock.WaitForWaits(1));
    clock.AdvanceBy(35ms);
    ASSERT_TRUE(clock.WaitForWaits(1));
    EXPECT_EQ(5, ticks.count.load());
    clock.AdvanceBy(4ms);
    EXPECT_EQ(5, ticks.count.load());
    clock.AdvanceBy(1ms);  // 70 ms
    ASSERT_TRUE(clock.WaitForWaits(1));
    EXPECT_EQ(6, ticks.count.load());

    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
    const int atKill = ticks.count.load();
    clock.AdvanceBy(3 * std::chrono::milliseconds(kPeriod));
    EXPECT_EQ(atKill, ticks.count.load()) << "no callback after timeKillEvent returned";
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(id));
}

TEST_F(MmTimerTest, TheFirstEventIsDueItsDelayAfterTheCallEvenWhenTheClockMovesBeforeTheTimerRuns)
{
    // The clock moves at once, before the event's thread may have read it: the first event
    // is still due its delay after timeSetEvent, and a periodic one keeps that phase.
    for (UINT uFlags : {static_cast<UINT>(TIME_ONESHOT), static_cast<UINT>(TIME_PERIODIC)})
    {
        SCOPED_TRACE(uFlags);
        ticks.count = 0;
        const UINT id = timeSetEvent(20, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), uFlags);
        ASSERT_NE(0u, id);
        clock.AdvanceBy(20ms);
        const bool bFired = Waits::Signalled(ticks.entered);
        EXPECT_TRUE(bFired) << "due 20 ms after the call";
        if (!bFired)
        {
            timeKillEvent(id);
            continue;
        }
        if (uFlags == TIME_PERIODIC)
        {
            ASSERT_TRUE(Waits::Until([&] { return ticks.finished.load(); }));
            clock.AdvanceBy(20ms);
            ASSERT_TRUE(Waits::Signalled(ticks.entered));
            EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
        }
        else
            EXPECT_TRUE(Waits::Until([&] { return timeKillEvent(id) == MMSYSERR_INVALPARAM; }));
        EXPECT_EQ(uFlags == TIME_PERIODIC ? 2 : 1, ticks.count.load());
    }
}

TEST_F(MmTimerTest, OneShotEventFiresOnceAndIsGone)
{
    ticks.stopAt = 1;
    const UINT id = timeSetEvent(5, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_ONESHOT);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(clock.WaitForWaits(1));
    clock.AdvanceBy(5ms);
    ASSERT_TRUE(Waits::Signalled(ticks.done));
    // The event removes itself once its callback has returned.
    EXPECT_TRUE(Waits::Until([&] { return timeKillEvent(id) == MMSYSERR_INVALPARAM; }));
    clock.AdvanceBy(30ms);
    EXPECT_EQ(1, ticks.count.load());
}

TEST_F(MmTimerTest, KillWaitsForTheCallbackInFlight)
{
    ticks.sleepMs = 100;  // the callback sleeps on the manual clock
    const UINT id = timeSetEvent(5, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(clock.WaitForWaits(1));
    clock.AdvanceBy(5ms);
    ASSERT_TRUE(Waits::Signalled(ticks.entered));
    ASSERT_TRUE(clock.WaitForWaits(1));  // the callback's Sleep
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
        EXPECT_TRUE(ticks.finished.load()) << "timeKillEvent returned while the callback still ran";
        killed = true;
    });
    clock.AdvanceBy(99ms);
    EXPECT_FALSE(killed.load());
    clock.AdvanceBy(1ms);
    killer.join();
    const int atKill = ticks.count.load();
    clock.AdvanceBy(30ms);
    EXPECT_EQ(atKill, ticks.count.load());
}

TEST_F(MmTimerTest, KillFromInsideItsOwnCallbackDoesNotDeadlock)
{
    ticks.killItself = true;
    ticks.stopAt = 1;
    const UINT id = timeSetEvent(5, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(clock.WaitForWaits(1));
    clock.AdvanceBy(5ms);
    ASSERT_TRUE(Waits::Signalled(ticks.done));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), ticks.killResult.load());
    clock.AdvanceBy(30ms);
    EXPECT_EQ(1, ticks.count.load());
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(id));
}

TEST(MultimediaTimer, BadRequestsAreRefused)
{
    CTicks ticks;
    const DWORD_PTR user = reinterpret_cast<DWORD_PTR>(&ticks);
    EXPECT_EQ(0u, timeSetEvent(0, 1, OnTick, user, TIME_PERIODIC));
    EXPECT_EQ(0u, timeSetEvent(10, 1, nullptr, user, TIME_PERIODIC));
    EXPECT_EQ(0u, timeSetEvent(10, 1, OnTick, user, TIME_PERIODIC | 0x10));  // event callbacks
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(0));
    EXPECT_EQ(0, ticks.count.load());
}
