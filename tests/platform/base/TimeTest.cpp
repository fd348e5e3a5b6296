#include "SysTime.h"

#include "ManualClock.h"
#include "Synch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

TEST(Time, ClocksAdvanceAcrossASleep)
{
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(10000000, frequency.QuadPart);
    const ULONGLONG ticksBefore = GetTickCount64();
    const DWORD tickBefore = GetTickCount();
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(30);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Sleep lasts at least what was asked; the millisecond counts may round the ends down.
    EXPECT_GE(after.QuadPart - before.QuadPart, 30 * frequency.QuadPart / 1000);
    EXPECT_GE(GetTickCount64() - ticksBefore, 29u);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - tickBefore), 29u);
    Sleep(0);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Time, WallClockInUtcAndLocalTime)
{
    // The bounds come from the clock the wall time is read from: time() may read a coarser
    // clock that lags it by a tick, across a second's boundary.
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    SYSTEMTIME utc, local;
    const time_t before = now();
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const time_t after = now();

    tm parts{};
    parts.tm_year = utc.wYear - 1900;
    parts.tm_mon = utc.wMonth - 1;
    parts.tm_mday = utc.wDay;
    parts.tm_hour = utc.wHour;
    parts.tm_min = utc.wMinute;
    parts.tm_sec = utc.wSecond;
    const time_t seconds = timegm(&parts);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(parts.tm_wday, utc.wDayOfWeek);
    EXPECT_LT(utc.wMilliseconds, 1000);

    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);
    EXPECT_LE(local.wDayOfWeek, 6);
    EXPECT_LE(local.wHour, 23);
}

// The manual clock: every clock reading follows it, and timed waits end when it reaches
// their deadline, never before.
TEST(ManualClockTime, TheTimeFunctionsReadTheInstalledClock)
{
    const LONGLONG start = 0xFFFFFF00LL * PlatformClock::kPerMillisecond;  // 256 ms before the 32-bit tick wraps
    {
        ManualClock clock(start);
        LARGE_INTEGER count;
        ASSERT_TRUE(QueryPerformanceCounter(&count));
        EXPECT_EQ(start, count.QuadPart);
        EXPECT_EQ(0xFFFFFF00u, GetTickCount());
        clock.AdvanceBy(std::chrono::microseconds(300));
        ASSERT_TRUE(QueryPerformanceCounter(&count));
        EXPECT_EQ(start + 3000, count.QuadPart);
        EXPECT_EQ(0xFFFFFF00u, GetTickCount());
        clock.AdvanceBy(std::chrono::milliseconds(356));
        EXPECT_EQ(0xFFFFFF00ull + 356, GetTickCount64());
        EXPECT_EQ(100u, GetTickCount());  // wrapped
        clock.AdvanceTo(start);           // never backwards
        EXPECT_EQ(100u, GetTickCount());
        EXPECT_EQ(356u, clock.ElapsedMs());
    }
    EXPECT_EQ(nullptr, PlatformClock::Installed());
}

TEST(ManualClockTime, TimedWaitsEndWhenTheClockReachesTheirDeadline)
{
    ManualClock clock;
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> waitResult{0xFFFF};
    std::atomic<bool> slept{false};
    std::thread waiter([&] { waitResult = WaitForSingleObject(event, 50); });
    std::thread sleeper([&] {
        Sleep(80);
        slept = true;
    });
    ASSERT_TRUE(clock.WaitForWaits(2));
    LONGLONG next = 0;
    EXPECT_EQ(2u, PlatformClock::PendingWaits(&next));
    EXPECT_EQ(clock.Now() + 50 * PlatformClock::kPerMillisecond, next);

    clock.AdvanceBy(std::chrono::milliseconds(49));
    EXPECT_TRUE(clock.WaitForWaits(2));  // both still waiting
    EXPECT_EQ(0xFFFFu, waitResult.load());
    clock.AdvanceBy(std::chrono::milliseconds(1));
    waiter.join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), waitResult.load());
    EXPECT_FALSE(slept.load());
    ASSERT_TRUE(clock.AdvanceToNextWait());
    sleeper.join();
    EXPECT_TRUE(slept.load());
    EXPECT_EQ(80u, clock.ElapsedMs());
    EXPECT_FALSE(clock.AdvanceToNextWait());

    // An event set before the deadline still ends the wait at once.
    std::thread early([&] { waitResult = WaitForSingleObject(event, 1000); });
    ASSERT_TRUE(clock.WaitForWaits(1));
    SetEvent(event);
    early.join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waitResult.load());
    CloseHandle(event);
}

TEST(ManualClockTime, RemovingTheClockWakesItsWaitsOntoTheSystemClock)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> waitResult{0xFFFF};
    std::thread waiter;
    {
        // Starts far behind the system's clock, so the deadline has long passed there.
        ManualClock clock(PlatformClock::kPerSecond);
        waiter = std::thread([&] { waitResult = WaitForSingleObject(event, 1000); });
        ASSERT_TRUE(clock.WaitForWaits(1));
    }
    waiter.join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), waitResult.load());
    CloseHandle(event);
}
