#include "SysTime.h"

#include "ManualClock.h"
#include "Synch.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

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

// Clocks taken out and destroyed while other threads read the time, as a test's clock is while
// the engine's threads run: no reader is inside a clock when it goes (the sanitizers see any).
TEST(ManualClockTime, AClockIsDestroyedOnlyOnceNoThreadReadsIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            started.fetch_add(1);
            LARGE_INTEGER count;
            while (!stop.load(std::memory_order_relaxed))
            {
                QueryPerformanceCounter(&count);
                GetTickCount64();
            }
        });
    ASSERT_TRUE(Waits::Until([&] { return started.load() == 3; }));
    for (int i = 0; i < 2000; ++i)
    {
        auto clock = std::make_unique<ManualClock>(PlatformClock::kPerSecond + i);
        EXPECT_EQ(PlatformClock::kPerSecond + i, PlatformClock::Now());
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
}

// A wait woken by its clock's end reads whichever clock is installed when it runs again, even
// a new one made where the old one lived (as a test's clock on the stack, made again in the
// next call): it then waits on the new clock, whose move ends it.
TEST(ManualClockTime, AWaitOutlivingItsClockWaitsOnTheNextOneMadeInItsPlace)
{
    alignas(ManualClock) unsigned char storage[sizeof(ManualClock)];
    // Far behind the system's clock: a wait that lands on the system's clock ends at once.
    auto* pClock = new (storage) ManualClock(PlatformClock::kPerSecond);
    for (int i = 0; i < 100; ++i)
    {
        std::mutex lock;
        std::condition_variable wake;
        bool quit = false;
        std::atomic<bool> done{false};
        const LONGLONG now = pClock->Now();
        std::thread waiter([&] {
            std::unique_lock<std::mutex> guard(lock);
            PlatformClock::WaitUntil(guard, wake, now + 50 * PlatformClock::kPerMillisecond, [&] { return quit; });
            done = true;
        });
        bool ended = pClock->WaitForWaits(1);
        if (ended)
        {
            pClock->~ManualClock();
            pClock = new (storage) ManualClock(now);
            // The wait ended on the system's clock, or waits on the new clock, which moves it on.
            ended = Waits::Until([&] {
                if (pClock->PendingWaits() > 0)
                    pClock->AdvanceBy(std::chrono::milliseconds(50));
                return done.load();
            });
            EXPECT_TRUE(ended) << "round " << i << ": the wait is left on neither clock";
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        wake.notify_all();
        waiter.join();
        if (!ended)
            break;
    }
    pClock->~ManualClock();
}
