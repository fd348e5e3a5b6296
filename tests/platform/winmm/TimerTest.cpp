#include "MMSystem.h"

#include "Synch.h"
#include "SysTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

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
        DWORD sleepMs = 0;          // how long each callback lasts
        std::atomic<bool> finished{false};  // the last callback returned
        bool killItself = false;
        std::atomic<MMRESULT> killResult{0xFFFF};
        std::chrono::steady_clock::time_point stoppedAt;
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
        if (ticks->sleepMs)
            Sleep(ticks->sleepMs);
        const int count = ++ticks->count;
        if (count == ticks->stopAt)
        {
            ticks->stoppedAt = std::chrono::steady_clock::now();
            SetEvent(ticks->done);
        }
        ticks->finished = true;
    }

    struct TimerTest : testing::Test
    {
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

    const DWORD before = timeGetTime();
    Sleep(20);
    EXPECT_GE(static_cast<DWORD>(timeGetTime() - before), 19u);
}

TEST_F(TimerTest, PeriodicEventKeepsItsAveragePeriod)
{
    const int kTicks = 30;
    const UINT kPeriod = 10;
    ticks.stopAt = kTicks;
    const auto start = std::chrono::steady_clock::now();
    const UINT id = timeSetEvent(kPeriod, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    ASSERT_NE(0u, id);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ticks.done, 20000));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
    EXPECT_EQ(id, ticks.lastId.load());

    // Deadlines are absolute: tick n is never early. The upper bound is loose on purpose.
    const double averageMs = std::chrono::duration<double, std::milli>(ticks.stoppedAt - start).count() / kTicks;
    EXPECT_GE(averageMs, kPeriod - 0.5);
    EXPECT_LT(averageMs, kPeriod * 10.0);

    const int atKill = ticks.count.load();
    Sleep(3 * kPeriod);
    EXPECT_EQ(atKill, ticks.count.load()) << "no callback after timeKillEvent returned";
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(id));
}

TEST_F(TimerTest, OneShotEventFiresOnceAndIsGone)
{
    ticks.stopAt = 1;
    const UINT id = timeSetEvent(5, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_ONESHOT);
    ASSERT_NE(0u, id);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ticks.done, 10000));
    Sleep(30);
    EXPECT_EQ(1, ticks.count.load());
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(id));
}

TEST_F(TimerTest, KillWaitsForTheCallbackInFlight)
{
    ticks.sleepMs = 100;
    const UINT id = timeSetEvent(5, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
    ASSERT_NE(0u, id);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ticks.entered, 10000));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeKillEvent(id));
    EXPECT_TRUE(ticks.finished.load()) << "timeKillEvent returned while the callback still ran";
    const int atKill = ticks.count.load();
    Sleep(30);
    EXPECT_EQ(atKill, ticks.count.load());
}

TEST_F(TimerTest, KillFromInsideItsOwnCallbackDoesNotDeadlock)
{
    ticks.killItself = true;
    ticks.stopAt = 1;
    const UINT id = timeSetEvent(5, 1, OnTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
    ASSERT_NE(0u, id);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ticks.done, 10000));
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), ticks.killResult.load());
    Sleep(30);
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
