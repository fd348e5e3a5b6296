#pragma once

// CTime: a point in time in whole seconds since 1 January 1970 UTC (64-bit), read and built
// in the local time zone as in MFC; CTimeSpan: a signed duration in seconds.
// Ownership: values. Threads: [any] never blocks (no shared state).

#include "CString.h"

#include <compare>
#include <ctime>

class CTimeSpan
{
public:
    CTimeSpan() = default;
    CTimeSpan(LONGLONG time) : m_timeSpan(time) {}
    CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
        : m_timeSpan(((static_cast<LONGLONG>(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs)
    {
    }

    LONGLONG GetDays() const { return m_timeSpan / 86400; }
    LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const { return m_timeSpan; }
    LONG GetSeconds() const { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }
    LONGLONG GetTimeSpan() const { return m_timeSpan; }

    CTimeSpan operator+(CTimeSpan span) const { return CTimeSpan(m_timeSpan + span.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan span) const { return CTimeSpan(m_timeSpan - span.m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan span) { m_timeSpan += span.m_timeSpan; return *this; }
    CTimeSpan& operator-=(CTimeSpan span) { m_timeSpan -= span.m_timeSpan; return *this; }
    friend auto operator<=>(const CTimeSpan&, const CTimeSpan&) = default;

private:
    LONGLONG m_timeSpan = 0;
};

class CTime
{
public:
    CTime() = default;
    CTime(__int64 time) : m_time(time) {}
    // Local time. nDST: 0 standard time, >0 daylight time, <0 worked out from the date.
    // An impossible date gives -1.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);
    CTime(const FILETIME& ft, int nDST = -1);

    static CTime GetCurrentTime();
    // TRUE when the date and time exist (years 1970 to 3000, as MFC accepts them).
    static BOOL IsValidFILETIME(const FILETIME& ft);

    __int64 GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;      // 1..12
    int GetDay() const;        // 1..31
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    struct tm* GetLocalTm(struct tm* ptm) const;
    struct tm* GetGmtTm(struct tm* ptm) const;
    BOOL GetAsSystemTime(SYSTEMTIME& st) const;  // local time
    BOOL GetAsFileTime(FILETIME& ft) const;      // UTC

    // strftime conversions on the local time (or UTC for FormatGmt); "%#d" and the like drop
    // leading zeros as on Windows.
    CString Format(LPCTSTR pszFormat) const;
    CString FormatGmt(LPCTSTR pszFormat) const;

    CTimeSpan operator-(CTime time) const { return CTimeSpan(m_time - time.m_time); }
    CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTimeSpan()); }
    CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTimeSpan()); }
    CTime& operator+=(CTimeSpan span) { m_time += span.GetTimeSpan(); return *this; }
    CTime& operator-=(CTimeSpan span) { m_time -= span.GetTimeSpan(); return *this; }
    friend auto operator<=>(const CTime&, const CTime&) = default;

private:
    CString FormatTm(LPCTSTR pszFormat, const struct tm& t) const;

    __int64 m_time = 0;
};
