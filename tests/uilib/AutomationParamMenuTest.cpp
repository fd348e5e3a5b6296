// The automation-parameter menu's id decoder: each range gives its kind and index; 0 (nothing
// chosen) is refused.

#include "AutomationParamMenu.h"

#include <gtest/gtest.h>

TEST(AutomationParamMenu, EachIdRangeDecodesToItsKindAndIndex)
{
    // The index is the id less the start of its range less one: 0x2000000B gives 11 - 1 = 10. Kind
    // 4 counts from zero instead, so 0x10000080 gives 128. Kind 3 covers two ranges, and its index
    // starts again at 0x40000001.
    struct
    {
        UINT nId;
        LONG lKind;
        LONG lIndex;
    } cases[] = {
        {1, 1, 0},
        {0x0FFFFFFF, 1, 0x0FFFFFFE},
        {0x10000000, 4, 0},
        {0x10000080, 4, 128},         // Velocity
        {0x10000081, 4, 129},         // Wheel
        {0x20000001, 2, 0},
        {0x2000000B, 2, 10},
        {0x30000001, 3, 0},
        {0x30010001, 3, 0x10000},
        {0x40000001, 3, 0},
        {0x5FFFFFFF, 3, 0x1FFFFFFE},
        {0x60000201, 5, 512},         // Gain
        {0x60000202, 5, 513},         // Pan
        {0x60000203, 5, 514},         // Pitch
    };
    for (const auto& c : cases)
    {
        // No case expects -7, so an output left unwritten fails the comparison.
        LONG lIndex = -7;
        LONG lKind = -7;
        ASSERT_EQ(S_OK, DecodeParamMenuId(c.nId, &lIndex, &lKind)) << std::hex << c.nId;
        EXPECT_EQ(c.lKind, lKind) << std::hex << c.nId;
        EXPECT_EQ(c.lIndex, lIndex) << std::hex << c.nId;
    }
    LONG lIndex = -7;
    LONG lKind = -7;
    EXPECT_EQ(E_INVALIDARG, DecodeParamMenuId(0, &lIndex, &lKind));
    // The id is valid here, so the missing output pointer alone causes the refusal.
    EXPECT_EQ(E_POINTER, DecodeParamMenuId(1, nullptr, &lKind));
    EXPECT_EQ(E_POINTER, DecodeParamMenuId(1, &lIndex, nullptr));
}
