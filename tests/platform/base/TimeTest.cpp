#include "SysTime.h"

#include <gtest/gtest.h>

#include <ctime>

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
    SYSTEMTIME utc, local;
    const time_t before = time(nullptr);
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const time_t after = time(nullptr);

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
