/*
 * Checks the skin colour table and the two functions that serve it: the lookup by index and the
 * brightness scaling. The table tests read records both through GetSkinColor and straight from
 * SkinColorTable, so the lookup and the stored fields are checked against the same numbers.
 * Literal colours are repeated here on purpose, which means a changed table entry has to be
 * changed in these lists too. The tests share no state beyond the table, which they only read, and
 * can run in any order.
 */
#include "SkinColors.h"

#include <gtest/gtest.h>

#include <set>

TEST(SkinColors, TableHasItsRecordsAndDefaults)
{
    // An ASSERT, because the code below indexes SkinColorTable directly and a shorter table would
    // be read past its end.
    ASSERT_EQ(235u, sizeof(SkinColorTable) / sizeof(SkinColorTable[0]));
    struct
    {
        // Position in the table, printed with each failure because many records share the same
        // name id and even the same colour.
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
    // The colour goes through GetSkinColor, which checks the index; the other two fields are read
    // from the array itself, which does not.
    for (const auto& r : records)
    {
        EXPECT_EQ(r.colour, GetSkinColor(r.index)) << r.index;
        EXPECT_EQ(r.nameId, SkinColorTable[r.index].nNameId) << r.index;
        EXPECT_EQ(r.inUse, SkinColorTable[r.index].bInUse) << r.index;
    }

    // Records that hold nothing. The last one, 234, is also the table's last index, so the table's
    // length cannot be found by looking for the last filled record.
    const std::set<int> empty{7, 12, 14, 37, 76, 120, 122, 129, 138, 141, 173, 191, 203, 210, 212, 234};
    // Starts at 7 because records 0 to 6 have name ids of their own, checked in the list above;
    // from 7 on a record has either the shared id 16436 or none.
    for (int i = 7; i < SKIN_COLOR_COUNT; ++i)
    {
        if (empty.count(i))
        {
            EXPECT_EQ(SKIN_COLOR_NO_NAME, SkinColorTable[i].nNameId) << i;
            // Black alone does not mark an empty record: 42, 58 and 118 are black and in use. The
            // name id and the in-use flag tell them apart.
            EXPECT_EQ(RGB(0, 0, 0), SkinColorTable[i].crColor) << i;
            EXPECT_EQ(0u, SkinColorTable[i].bInUse) << i;
        }
        else
        {
            EXPECT_EQ(16436u, SkinColorTable[i].nNameId) << i;
            // Record 121 is the one exception: it has the shared name and a colour, RGB(174, 174,
            // 174), but is not marked as in use.
            EXPECT_EQ(i == 121 ? 0u : 1u, SkinColorTable[i].bInUse) << i;
        }
    }
}

// Every record a view names together with its colour, against the table: a record left at the
// shared blue-grey paints text and fills the views were drawn to show, unreadable or wrong.
TEST(SkinColors, EveryRecordTheViewsNameWithAColourHoldsIt)
{
    // Equal colours in neighbouring rows are still separate records, such as 99 and 100; changing
    // one must not move the other.
    const struct
    {
        int index;
        COLORREF colour;
    } records[] = {
        {0, RGB(89, 89, 89)}, {1, RGB(89, 89, 89)}, {2, RGB(64, 22, 64)}, {3, RGB(128, 136, 150)},
        {4, RGB(240, 240, 120)}, {5, RGB(120, 220, 120)}, {6, RGB(64, 208, 64)}, {8, RGB(76, 83, 113)},
        {13, RGB(220, 220, 220)}, {17, RGB(39, 69, 203)}, {18, RGB(105, 131, 243)}, {19, RGB(255, 3, 3)},
        {20, RGB(39, 69, 203)}, {21, RGB(38, 45, 80)}, {22, RGB(140, 155, 196)}, {23, RGB(255, 3, 3)},
        {24, RGB(66, 72, 101)}, {26, RGB(33, 32, 79)}, {29, RGB(69, 100, 236)}, {30, RGB(87, 85, 138)},
        {31, RGB(186, 201, 255)}, {32, RGB(195, 198, 211)}, {33, RGB(30, 44, 158)}, {34, RGB(13, 22, 63)},
        {38, RGB(188, 192, 210)}, {39, RGB(219, 221, 231)}, {40, RGB(227, 228, 233)}, {41, RGB(255, 255, 255)},
        {42, RGB(0, 0, 0)}, {43, RGB(150, 156, 185)}, {44, RGB(173, 175, 187)}, {45, RGB(0, 0, 200)},
        {46, RGB(255, 0, 0)}, {47, RGB(16, 21, 71)}, {48, RGB(0, 0, 55)}, {50, RGB(0, 0, 204)},
        {51, RGB(234, 235, 238)}, {52, RGB(138, 144, 157)}, {53, RGB(71, 88, 124)}, {54, RGB(255, 134, 174)},
        {56, RGB(255, 255, 255)}, {58, RGB(0, 0, 0)}, {59, RGB(255, 255, 255)}, {77, RGB(239, 240, 246)},
        {78, RGB(13, 22, 63)}, {79, RGB(44, 56, 96)}, {80, RGB(172, 187, 221)}, {81, RGB(44, 56, 96)},
        {82, RGB(100, 110, 169)}, {83, RGB(202, 205, 218)}, {84, RGB(227, 228, 233)}, {85, RGB(188, 192, 210)},
        {86, RGB(227, 228, 233)}, {87, RGB(223, 224, 228)}, {88, RGB(172, 188, 255)}, {89, RGB(0, 0, 55)},
        {91, RGB(147, 159, 228)}, {92, RGB(193, 158, 158)}, {93, RGB(67, 78, 102)}, {94, RGB(138, 149, 175)},
        {95, RGB(171, 179, 197)}, {96, RGB(202, 205, 218)}, {97, RGB(44, 64, 108)}, {98, RGB(227, 228, 233)},
        {99, RGB(113, 255, 5)}, {100, RGB(113, 255, 5)}, {103, RGB(16, 21, 71)}, {104, RGB(255, 55, 102)},
        {106, RGB(44, 56, 96)}, {107, RGB(13, 22, 63)}, {108, RGB(0, 0, 55)}, {109, RGB(221, 223, 228)},
        {110, RGB(233, 234, 239)}, {111, RGB(13, 22, 63)}, {112, RGB(172, 188, 255)}, {113, RGB(17, 40, 145)},
        {118, RGB(0, 0, 0)}, {119, RGB(170, 170, 170)}, {121, RGB(174, 174, 174)}, {130, RGB(143, 149, 182)},
        {131, RGB(42, 52, 144)}, {132, RGB(141, 70, 70)}, {133, RGB(96, 108, 153)}, {134, RGB(255, 255, 255)},
        {135, RGB(13, 22, 63)}, {136, RGB(233, 234, 239)}, {137, RGB(0, 0, 55)}, {145, RGB(94, 94, 94)},
        {146, RGB(154, 158, 173)}, {147, RGB(192, 195, 205)}, {148, RGB(111, 111, 111)},
        {149, RGB(102, 102, 102)}, {150, RGB(52, 52, 52)}, {151, RGB(83, 83, 83)}, {153, RGB(125, 125, 255)},
        {157, RGB(255, 255, 0)}, {159, RGB(255, 25, 41)}, {160, RGB(200, 200, 96)}, {161, RGB(146, 238, 124)},
        {162, RGB(17, 136, 255)}, {163, RGB(211, 211, 211)}, {168, RGB(218, 220, 224)},
        {169, RGB(75, 81, 114)}, {170, RGB(195, 197, 206)}, {174, RGB(223, 224, 228)},
        {175, RGB(187, 189, 202)}, {180, RGB(20, 26, 31)}, {182, RGB(218, 220, 224)}, {183, RGB(75, 81, 114)},
        {185, RGB(187, 189, 202)}, {186, RGB(223, 224, 228)}, {187, RGB(71, 81, 114)},
        {188, RGB(172, 178, 192)}, {189, RGB(201, 204, 212)}, {190, RGB(71, 80, 100)}, {193, RGB(13, 12, 63)},
        {194, RGB(195, 197, 206)}, {195, RGB(104, 117, 147)}, {197, RGB(168, 170, 202)},
        {205, RGB(60, 70, 101)}, {206, RGB(69, 75, 136)}, {207, RGB(255, 255, 255)}, {208, RGB(168, 170, 202)},
        {209, RGB(49, 56, 96)}, {213, RGB(56, 56, 56)}, {214, RGB(122, 126, 147)}, {217, RGB(230, 255, 213)},
        {218, RGB(245, 194, 195)}, {219, RGB(208, 208, 208)}, {220, RGB(214, 215, 221)},
        {221, RGB(159, 162, 176)}, {222, RGB(184, 186, 202)}, {224, RGB(60, 174, 0)}, {225, RGB(197, 5, 0)},
        {226, RGB(57, 72, 113)}, {227, RGB(0, 255, 65)}, {229, RGB(102, 255, 0)}, {230, RGB(225, 225, 225)},
        {231, RGB(199, 219, 185)}, {232, RGB(181, 181, 181)}, {233, RGB(211, 170, 170)},
    };
    // EXPECT rather than ASSERT, so one run reports every record that differs. The values print as
    // plain numbers with red in the lowest byte: RGB(255, 3, 3) shows as 197631.
    for (const auto& r : records)
        EXPECT_EQ(r.colour, GetSkinColor(r.index)) << "record " << r.index;
}

TEST(SkinColors, IndexOutsideTheTableGivesBlack)
{
    // -1 and 235 are the first indexes beyond either end of 0 to 234; the other two are far
    // outside.
    for (int index : {-1, 235, 1000, -100000})
        EXPECT_EQ(RGB(0, 0, 0), GetSkinColor(index)) << index;
    // An index inside the table still gets its own colour, so the black above comes from the range
    // check.
    EXPECT_EQ(RGB(223, 224, 228), GetSkinColor(87));
}

TEST(SkinColors, ScaleColorBrightnessTruncatesAndLimits)
{
    // Each channel is scaled by itself: 200 * 1.5 = 300 is limited to 255, while 100 and 50 become
    // 150 and 75. Cut to a byte without the limit, 300 would wrap to 44.
    EXPECT_EQ(RGB(255, 150, 75), ScaleColorBrightness(RGB(200, 100, 50), 1.5));
    EXPECT_EQ(RGB(100, 50, 25), ScaleColorBrightness(RGB(200, 100, 50), 0.5));
    // 66.6, 33.3 and 16.65 lose their fractions; rounding would give 67, 33 and 17.
    EXPECT_EQ(RGB(66, 33, 16), ScaleColorBrightness(RGB(200, 100, 50), 0.333));  // truncated, not rounded
    // A negative factor gives negative channels, such as 200 * -2 = -400, which stop at 0.
    EXPECT_EQ(RGB(0, 0, 0), ScaleColorBrightness(RGB(200, 100, 50), -2.0));
    // The limit has to come before the cut to a byte: the low byte of 1000000000 is 0, which would
    // turn white into black.
    EXPECT_EQ(RGB(255, 255, 255), ScaleColorBrightness(RGB(1, 1, 1), 1e9));
}
