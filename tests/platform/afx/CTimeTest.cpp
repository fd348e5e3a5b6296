/*
 * Checks that CTime and CTimeSpan convert between local fields, text, system and file times and
 * seconds without loss.
 */
#include "Afx.h"

#include <gtest/gtest.h>

namespace
{

TEST(CTime, LocalFieldsFormatAndFileTime)
{
    // A leap day, so the date only survives if February 2024 has 29 days.
    CTime t(2024, 2, 29, 13, 5, 9);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 5);
    EXPECT_EQ(t.GetSecond(), 9);
    // Days count from Sunday as 1.
    EXPECT_EQ(t.GetDayOfWeek(), 5);  // a Thursday
    EXPECT_EQ(t.Format(u"%Y-%m-%d %H:%M:%S"), u"2024-02-29 13:05:09");
    // The # flag drops the leading zeros, so 05 prints as 5.
    EXPECT_EQ(CTime(2024, 3, 5, 0, 0, 0).Format(u"%#d.%#m. 100%%"), u"5.3. 100%");
    // 86400 seconds are one day after the epoch; GMT formatting keeps the local zone out.
    EXPECT_EQ(CTime(86400).FormatGmt(u"%d/%m/%Y %H"), u"02/01/1970 00");

    SYSTEMTIME st = {};
    EXPECT_TRUE(t.GetAsSystemTime(st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(CTime(st), t);

    FILETIME ft = {};
    EXPECT_TRUE(CTime(86400).GetAsFileTime(ft));
    EXPECT_EQ(CTime(ft).GetTime(), 86400);
    EXPECT_TRUE(CTime::IsValidFILETIME(ft));

    CTime later = t + CTimeSpan(1, 1, 1, 1);
    CTimeSpan span = later - t;
    // 86400 + 3600 + 60 + 1 = 90061.
    EXPECT_EQ(span.GetTotalSeconds(), 90061);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 1);
    EXPECT_EQ(span.GetMinutes(), 1);
    EXPECT_EQ(span.GetSeconds(), 1);
    EXPECT_TRUE(t < later);
    EXPECT_GT(CTime::GetCurrentTime().GetTime(), t.GetTime());
}

}  // namespace
