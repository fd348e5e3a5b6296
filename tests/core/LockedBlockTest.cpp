/*
 * Takes one block through allocation, lookup by address, touching, copying and two frees, checking
 * address and size along the way.
 */
#include "CLockedBlock.h"

#include <gtest/gtest.h>

TEST(LockedBlock, AllocFindFreeAndTouch)
{
    CLockedBlock block;
    ASSERT_TRUE(block.Alloc(10000));
    ASSERT_NE(nullptr, block.GetAddress());
    EXPECT_EQ(10000u, block.GetSize());
    const BYTE* p = static_cast<const BYTE*>(block.GetAddress());
    for (SIZE_T i = 0; i < 10000; ++i)
        ASSERT_EQ(0, p[i]);
    EXPECT_EQ(&block, CLockedBlock::FindLockedBlock(block.GetAddress()));

    CLockedBlock::TouchLockedBlocks();
    // 10000 bytes span at least three 4096-byte pages, hence the lower bound; a second pass
    // straight after counts nothing.
    EXPECT_GE(CLockedBlock::GetLastTouchCount(), 3u);
    CLockedBlock::TouchLockedBlocks();
    EXPECT_EQ(0u, CLockedBlock::GetLastTouchCount());

    CLockedBlock copy(block);
    EXPECT_NE(copy.GetAddress(), block.GetAddress());
    EXPECT_EQ(10000u, copy.GetSize());

    // Kept because Free clears the stored address.
    void* address = block.GetAddress();
    block.Free();
    EXPECT_EQ(nullptr, CLockedBlock::FindLockedBlock(address));
    EXPECT_EQ(nullptr, block.GetAddress());
    EXPECT_EQ(0u, block.GetSize());
    block.Free();
    EXPECT_EQ(0u, block.GetSize());
}
