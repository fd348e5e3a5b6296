/*
 * Checks that HtmlHelp returns null for a missing file, an empty or null name, and a command other
 * than HH_DISPLAY_TOPIC.
 */
#include "HtmlHelp.h"

#include <gtest/gtest.h>

TEST(HtmlHelp, OnlyAnExistingFileIsOpened)
{
    EXPECT_EQ(HtmlHelp(nullptr, u"C:\\no\\such\\folder\\Vintaphase.chm", HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(HtmlHelp(nullptr, u"", HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(HtmlHelp(nullptr, nullptr, HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(HtmlHelp(nullptr, u"C:\\tmp", 0x0001, 0), nullptr); // other commands are not supported
}
