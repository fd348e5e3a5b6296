/*
 * Puts sleeping, tick counts, a performance counter and wall-clock reads on top of POSIX calls.
 * The tick count and the counter both come from PlatformClock readings, so they advance together,
 * while local and UTC time come from CLOCK_REALTIME and can jump when that clock is set. Sleep
 * follows PlatformClock when one is installed and otherwise leaves the wait to the kernel.
 */
#include "SysTime.h"

#include "PlatformClock.h"
#include "RenderCheck.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace
{
    constexpr LONGLONG kCountsPerSecond = PlatformClock::kPerSecond;

    // tm counts years from 1900 and months from 0, so tm_year 124 becomes 2024 and tm_mon 0
    // becomes 1.
    void ToSystemTime(const tm& parts, long nanoseconds, LPSYSTEMTIME out)
    {
        out->wYear = static_cast<WORD>(parts.tm_year + 1900);
        out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
        out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
        out->wDay = static_cast<WORD>(parts.tm_mday);
        out->wHour = static_cast<WORD>(parts.tm_hour);
        out->wMinute = static_cast<WORD>(parts.tm_min);
        out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);  // no leap second
        out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
    }
}

void Sleep(DWORD dwMilliseconds)
{
    RenderCheckCountBlockingWait();
    if (dwMilliseconds == 0)
    {
        sched_yield();
        return;
    }
    if (dwMilliseconds == 0xFFFFFFFF)
    {
        // pause returns after a handled signal, hence the loop.
        for (;;)
            pause();
    }
    if (PlatformClock::Installed())
    {
        // A clock installed by a test: sleep until it has moved far enough.
        std::mutex lock;
        // Nothing here notifies this local condition and the predicate stays false, which leaves
        // the deadline to end the wait.
        std::condition_variable never;
        std::unique_lock<std::mutex> guard(lock);
        PlatformClock::WaitUntil(guard, never, PlatformClock::Now() + dwMilliseconds * PlatformClock::kPerMillisecond, [] { return false; });
        return;
    }
    // 1500 ms becomes 1 s and 500,000,000 ns; tv_nsec must stay below one second.
    timespec remaining{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000};
    // When a signal interrupts it, nanosleep writes back the unslept time, so the retry waits just
    // for the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

ULONGLONG GetTickCount64()
{
    return static_cast<ULONGLONG>(PlatformClock::Now() / PlatformClock::kPerMillisecond);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount)
        return FALSE;
    lpPerformanceCount->QuadPart = PlatformClock::Now();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency)
        return FALSE;
    lpFrequency->QuadPart = kCountsPerSecond;
    return TRUE;
}

namespace
{
    // The clock's time now, split into parts by localtime_r or gmtime_r.
    void Now(tm* (*split)(const time_t*, tm*), LPSYSTEMTIME lpSystemTime)
    {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        tm parts{};
        split(&now.tv_sec, &parts);
        ToSystemTime(parts, now.tv_nsec, lpSystemTime);
    }
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    Now(localtime_r, lpSystemTime);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    Now(gmtime_r, lpSystemTime);
}
