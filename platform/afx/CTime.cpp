/*
 * Converts between whole seconds since 1970 in UTC and calendar fields, SYSTEMTIME, FILETIME and
 * text. Field values go in through FromLocal and come out through GetLocalTm or GetGmtTm, which
 * refill a caller's struct tm on each call, so nothing is cached. Both formatting members fill
 * such a struct and hand it to FormatTm.
 */
#include "CTime.h"

#include "TextApi.h"

#include <cstring>

namespace
{

constexpr __int64 kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

// struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. mktime
// carries fields that are out of range into the next ones, turning 31 April into 1 May, and
// returns -1 when it cannot represent the time.
__int64 FromLocal(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    struct tm t = {};
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    t.tm_isdst = nDST;
    return static_cast<__int64>(std::mktime(&t));
}

}  // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
    : m_time(FromLocal(nYear, nMonth, nDay, nHour, nMin, nSec, nDST))
{
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : m_time(FromLocal(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST))
{
}

CTime::CTime(const FILETIME& ft, int nDST)
{
    (void)nDST;
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
    // Dividing by 10000000 drops the part below a second: 15000000 ticks after the epoch become 1.
    // nDST plays no part because no local time is involved.
    __int64 ticks = static_cast<__int64>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    m_time = (ticks - kFileTimeUnixEpoch) / 10000000;
}

CTime CTime::GetCurrentTime()
{
    return CTime(static_cast<__int64>(std::time(nullptr)));
}

BOOL CTime::IsValidFILETIME(const FILETIME& ft)
{
    ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // The upper bound is the last second of the year 3000 in UTC, and both bounds are accepted.
    // Staying unsigned makes a value with the top bit set too large instead of negative.
    constexpr ULONGLONG kYear3001 = 32535215999ULL * 10000000ULL + kFileTimeUnixEpoch;
    return ticks >= static_cast<ULONGLONG>(kFileTimeUnixEpoch) && ticks <= kYear3001;
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const
{
    if (ptm == nullptr)
        return nullptr;
    time_t t = static_cast<time_t>(m_time);
    // Fills the caller's struct rather than the C library's shared one, so threads do not
    // overwrite each other's result. Returns ptm, or null when the time cannot be broken down.
    return localtime_r(&t, ptm);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const
{
    if (ptm == nullptr)
        return nullptr;
    time_t t = static_cast<time_t>(m_time);
    return gmtime_r(&t, ptm);
}

// Like the other field getters, returns 0 when the conversion fails.
int CTime::GetYear() const
{
    struct tm t = {};
    return GetLocalTm(&t) != nullptr ? t.tm_year + 1900 : 0;
}

int CTime::GetMonth() const
{
    struct tm t = {};
    return GetLocalTm(&t) != nullptr ? t.tm_mon + 1 : 0;
}

int CTime::GetDay() const
{
    struct tm t = {};
    return GetLocalTm(&t) != nullptr ? t.tm_mday : 0;
}

int CTime::GetHour() const
{
    struct tm t = {};
    return GetLocalTm(&t) != nullptr ? t.tm_hour : 0;
}

int CTime::GetMinute() const
{
    struct tm t = {};
    return GetLocalTm(&t) != nullptr ? t.tm_min : 0;
}

int CTime::GetSecond() const
{
    struct tm t = {};
    return GetLocalTm(&t) != nullptr ? t.tm_sec : 0;
}

int CTime::GetDayOfWeek() const
{
    struct tm t = {};
    // tm_wday is 0 for Sunday, so the result runs from 1 to 7.
    return GetLocalTm(&t) != nullptr ? t.tm_wday + 1 : 0;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    struct tm t = {};
    if (GetLocalTm(&t) == nullptr)
        return FALSE;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    // SYSTEMTIME also counts from Sunday as 0, so there is no added 1 here as in GetDayOfWeek.
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = 0;
    return TRUE;
}

BOOL CTime::GetAsFileTime(FILETIME& ft) const
{
    ULONGLONG ticks = static_cast<ULONGLONG>(m_time * 10000000 + kFileTimeUnixEpoch);
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

CString CTime::Format(LPCTSTR pszFormat) const
{
    struct tm t = {};
    if (GetLocalTm(&t) == nullptr)
        return CString();
    return FormatTm(pszFormat, t);
}

CString CTime::FormatGmt(LPCTSTR pszFormat) const
{
    struct tm t = {};
    if (GetGmtTm(&t) == nullptr)
        return CString();
    return FormatTm(pszFormat, t);
}

CString CTime::FormatTm(LPCTSTR pszFormat, const struct tm& t) const
{
    if (pszFormat == nullptr)
        return CString();
    std::string format = ToUtf8(pszFormat);
    // Windows writes "%#d" for a day without its leading zero; the C library here writes "%-d".
    for (size_t i = 0; i + 1 < format.size(); ++i)
    {
        // Skips "%%" as a pair, so the second percent sign of "%%#d" is not taken for the start of
        // "%#".
        if (format[i] == '%' && format[i + 1] == '#')
            format[i + 1] = '-';
        else if (format[i] == '%' && format[i + 1] == '%')
            ++i;
    }
    if (format.empty())
        return CString();
    std::string out(128, '\0');
    for (;;)
    {
        // strftime returns 0 both when the buffer is too small and when the result is empty, so
        // the size limit is what ends the loop in the second case. The buffer grows from 128 by
        // fours to 131072 bytes, and a 0 at that size gives empty text.
        size_t n = std::strftime(out.data(), out.size(), format.c_str(), &t);
        if (n > 0 || out.size() > 64 * 1024)
        {
            out.resize(n);
            break;
        }
        out.resize(out.size() * 4);
    }
    return CString(FromUtf8(out));
}
