// The dense table of a menu's command ids: blocks of any length take the ids after the block
// before them, so that many outputs, ports or instruments never reach another block's ids.

#include "CMenuCommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
struct Block
{
    int nKind;
    int nCount;
};

// The counts at which the strip menu's fixed ranges ran into each other: 71 outputs reached the
// ids of the bypass commands, the bypass items met the port items, 49 ports reached the
// instruments, 4,250 instruments reached the ReWire devices.
TEST(MenuCommandTable, LongBlocksKeepEveryIdToItsOwnAction)
{
    const std::vector<std::vector<Block>> cases = {
        {{1, 71}, {2, 1}, {3, 1}, {4, 71}},
        {{4, 71}, {5, 17 * 49}, {6, 4250}, {7, 30}},
        {{6, 4250}, {7, 1}, {8, 0}, {9, 5}},
        {{2, 1}},
    };
    for (const auto& blocks : cases)
    {
        CMenuCommandTable table(1, 30000);
        struct Given
        {
            UINT nFirst;
            Block block;
        };
        std::vector<Given> given;
        for (const Block& b : blocks)
        {
            // Blocks of one come one by one, as single items do.
            const UINT nFirst = b.nCount == 1 ? table.Add(b.nKind, 0) : table.AddBlock(b.nKind, b.nCount);
            if (b.nCount <= 0)
            {
                EXPECT_EQ(0u, nFirst);
                continue;
            }
            ASSERT_NE(0u, nFirst);
            given.push_back({nFirst, b});
        }
        std::set<UINT> seen;
        for (const Given& g : given)
            for (int i = 0; i < g.block.nCount; ++i)
            {
                const UINT nId = g.nFirst + static_cast<UINT>(i);
                EXPECT_TRUE(seen.insert(nId).second) << nId;
                const CMenuCommandTable::CAction* pAction = table.Find(nId);
                ASSERT_NE(nullptr, pAction) << nId;
                EXPECT_EQ(g.block.nKind, pAction->nKind);
                EXPECT_EQ(i, pAction->nIndex);
            }
        // Dense: the ids are exactly first .. next - 1.
        EXPECT_EQ(table.GetNextId() - 1, seen.size());
        EXPECT_EQ(nullptr, table.Find(0));
        EXPECT_EQ(nullptr, table.Find(table.GetNextId()));
    }
}

TEST(MenuCommandTable, AFullTableGivesNoIdAndTakesNothing)
{
    CMenuCommandTable table(100, 110);
    EXPECT_EQ(100u, table.AddBlock(1, 8));
    EXPECT_EQ(0u, table.AddBlock(2, 3));   // would end at 111
    EXPECT_EQ(108u, table.Add(3, 0));
    EXPECT_EQ(109u, table.Add(3, 1));
    EXPECT_EQ(0u, table.Add(3, 2));
    EXPECT_EQ(110u, table.GetNextId());
    ASSERT_NE(nullptr, table.Find(109));
    EXPECT_EQ(3, table.Find(109)->nKind);
    table.Reset();
    EXPECT_EQ(nullptr, table.Find(100));
    EXPECT_EQ(100u, table.Add(4, 0));
}
}
