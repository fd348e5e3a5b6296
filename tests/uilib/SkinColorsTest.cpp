#include "SkinColors.h"

#include <gtest/gtest.h>

#include <set>

TEST(SkinColors, TableHasItsRecordsAndDefaults)
{
    ASSERT_EQ(235u, sizeof(SkinColorTable) / sizeof(SkinColorTable[0]));
    struct
    {
        int index;
        COLORREF colour;
        DWORD nameId;
        DWORD inUse;
    } records[] = {
        {0, RGB(89, 89, 89), 16410, 1},     {1, RGB(89, 89, 89), 16411, 1},   {2, RGB(64, 22, 64), 16412, 1},
        {3, RGB(128, 136, 150), 16413, 1},  {4, RGB(240, 240, 120), 16417, 1}, {5, RGB(120, 220, 120), 16418, 1},
        {6, RGB(64, 208, 64), 16435, 1},    {26, RGB(33, 32, 79), 16436, 1},  {29, RGB(69, 100, 236), 16436, 1},
        {30, RGB(87, 85, 138), 16436, 1},   {31, RGB(186, 201, 255), 16436, 1}, {32, RGB(195, 198, 211), 16436, 1},
        {33, RGB(30, 44, 158), 16436, 1},   {34, RGB(13, 22, 63), 16436, 1},  {87, RGB(223, 224, 228), 16436, 1},
        {121, RGB(174, 174, 174), 16436, 0}, {146, RGB(154, 158, 173), 16436, 1}, {153, RGB(125, 125, 255), 16436, 1},
        {168, RGB(218, 220, 224), 16436, 1}, {169, RGB(75, 81, 114), 16436, 1}, {183, RGB(75, 81, 114), 16436, 1},
        {197, RGB(168, 170, 202), 16436, 1}, {208, RGB(168, 170, 202), 16436, 1},
        // The pattern editor's: background, notes, lane bars, selected notes, frame.
        {85, RGB(188, 192, 210), 16436, 1}, {86, RGB(227, 228, 233), 16436, 1}, {89, RGB(0, 0, 55), 16436, 1},
        {91, RGB(147, 159, 228), 16436, 1}, {104, RGB(255, 55, 102), 16436, 1}, {108, RGB(0, 0, 55), 16436, 1},
    };
    for (const auto& r : records)
    {
        EXPECT_EQ(r.colour, GetSkinColor(r.index)) << r.index;
        EXPECT_EQ(r.nameId, SkinColorTable[r.index].nNameId) << r.index;
        EXPECT_EQ(r.inUse, SkinColorTable[r.index].bInUse) << r.index;
    }

    const std::set<int> empty{7, 12, 14, 37, 76, 120, 122, 129, 138, 141, 173, 191, 203, 210, 212, 234};
    for (int i = 7; i < SKIN_COLOR_COUNT; ++i)
    {
        if (empty.count(i))
        {
            EXPECT_EQ(SKIN_COLOR_NO_NAME, SkinColorTable[i].nNameId) << i;
            EXPECT_EQ(RGB(0, 0, 0), SkinColorTable[i].crColor) << i;
            EXPECT_EQ(0u, SkinColorTable[i].bInUse) << i;
        }
        else
        {
            EXPECT_EQ(16436u, SkinColorTable[i].nNameId) << i;
            EXPECT_EQ(i == 121 ? 0u : 1u, SkinColorTable[i].bInUse) << i;
        }
    }
}

TEST(SkinColors, IndexOutsideTheTableGivesBlack)
{
    for (int index : {-1, 235, 1000, -100000})
        EXPECT_EQ(RGB(0, 0, 0), GetSkinColor(index)) << index;
    EXPECT_EQ(RGB(223, 224, 228), GetSkinColor(87));
}

TEST(SkinColors, ScaleColorBrightnessTruncatesAndLimits)
{
    EXPECT_EQ(RGB(255, 150, 75), ScaleColorBrightness(RGB(200, 100, 50), 1.5));
    EXPECT_EQ(RGB(100, 50, 25), ScaleColorBrightness(RGB(200, 100, 50), 0.5));
    EXPECT_EQ(RGB(66, 33, 16), ScaleColorBrightness(RGB(200, 100, 50), 0.333));  // truncated, not rounded
    EXPECT_EQ(RGB(0, 0, 0), ScaleColorBrightness(RGB(200, 100, 50), -2.0));
    EXPECT_EQ(RGB(255, 255, 255), ScaleColorBrightness(RGB(1, 1, 1), 1e9));
}
