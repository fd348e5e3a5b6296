#pragma once

// Time: the tick count, the performance counter, the wall clock and Sleep.
// The tick count and the performance counter run on the monotonic clock (time since boot,
// never set back), or on a clock a test installed (PlatformClock.h), which Sleep then waits
// for too; GetLocalTime and GetSystemTime read the wall clock.
// [any] never block, never allocate (except Sleep, which blocks).

#include "WinTypes.h"
#include "WinError.h"

// [any] may block. Sleep(0) gives up the rest of the time slice; INFINITE never returns.
void Sleep(DWORD dwMilliseconds);

// Milliseconds since boot; wraps after about 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The performance counter: 10,000,000 counts per second (100 ns).
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// The wall clock as local time and as UTC.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
