/*
 * Exercises the page-level allocator (reserve, commit, decommit, release) and the handle-based
 * global heap. The steps within a test build on each other: lock counts, sizes and contents carry
 * over from one call to the next. Memory is filled with a nonzero pattern before a decommit or a
 * resize, so that zeros found afterwards must come from the call under test.
 */
#include "Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace
{
    bool AllZero(const void* memory, SIZE_T size)
    {
        const BYTE* bytes = static_cast<const BYTE*>(memory);
        for (SIZE_T i = 0; i < size; ++i)
        {
            if (bytes[i])
                return false;
        }
        return true;
    }
}

TEST(VirtualMemory, SystemInfoHasThePageSizeAndTheWindowsGranularity)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(static_cast<DWORD>(sysconf(_SC_PAGESIZE)), info.dwPageSize);
    EXPECT_EQ(65536u, info.dwAllocationGranularity);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

TEST(VirtualMemory, CommittedBlocksAreAlignedZeroedAndReleasedOnce)
{
    const SIZE_T size = 10000;
    auto* block = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 65536);
    EXPECT_TRUE(AllZero(block, size));
    std::memset(block, 0x5A, size);

    // A refused page lock is reported, never fatal.
    if (VirtualLock(block, size))
        EXPECT_TRUE(VirtualUnlock(block, size));
    else
        EXPECT_EQ(static_cast<DWORD>(ERROR_WORKING_SET_QUOTA), GetLastError());

    // The refused release leaves the block allocated, so the next call can still free it; the one
    // after that finds nothing to release.
    EXPECT_FALSE(VirtualFree(block, size, MEM_RELEASE));  // the size must be 0
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 4096, 0, PAGE_READWRITE));
}

TEST(VirtualMemory, ReservedPagesCommitDecommitAndCommitAgainZeroed)
{
    const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    auto* region = static_cast<BYTE*>(VirtualAlloc(nullptr, 8 * page, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(nullptr, region);
    BYTE* second = region + page;
    ASSERT_EQ(second, VirtualAlloc(second, 2 * page, MEM_COMMIT, PAGE_READWRITE));
    // The pages must hold something other than zero before the decommit; otherwise the check after
    // the second commit would pass even if the old contents survived.
    std::memset(second, 7, 2 * page);
    EXPECT_TRUE(VirtualFree(second, 2 * page, MEM_DECOMMIT));
    ASSERT_EQ(second, VirtualAlloc(second, 2 * page, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_TRUE(AllZero(second, 2 * page));
    EXPECT_EQ(nullptr, VirtualAlloc(region + 8 * page, page, MEM_COMMIT, PAGE_READWRITE));  // outside
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

TEST(GlobalMemory, MoveableZeroInitBlocksLockResizeAndFree)
{
    const SIZE_T sizes[] = {1, 100, 70000};
    for (SIZE_T size : sizes)
    {
        SCOPED_TRACE(size);
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_NE(nullptr, handle);
        EXPECT_EQ(size, GlobalSize(handle));
        auto* data = static_cast<BYTE*>(GlobalLock(handle));
        ASSERT_NE(nullptr, data);
        EXPECT_NE(static_cast<void*>(data), handle);
        EXPECT_TRUE(AllZero(data, size));
        std::memset(data, 0xAB, size);
        // The second lock gives the same address and raises the count to 2. The unlocks then take
        // it to 1 (TRUE), to 0 (FALSE with NO_ERROR), and last meet an unlocked block (FALSE with
        // ERROR_NOT_LOCKED), so FALSE alone doesn't mean failure.
        EXPECT_EQ(data, GlobalLock(handle));
        EXPECT_TRUE(GlobalUnlock(handle));  // still locked once
        EXPECT_FALSE(GlobalUnlock(handle));
        EXPECT_EQ(static_cast<DWORD>(NO_ERROR), GetLastError());
        EXPECT_FALSE(GlobalUnlock(handle));
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_LOCKED), GetLastError());

        // The block is unlocked here, so its memory may move while the handle stays the same. For
        // size 100 it grows to 300 bytes: bytes 0 to 99 keep 0xAB, and 100 to 299 are zero.
        ASSERT_EQ(handle, GlobalReAlloc(handle, size * 3, GMEM_MOVEABLE | GMEM_ZEROINIT));
        EXPECT_EQ(size * 3, GlobalSize(handle));
        // The old pointer may be stale after the resize, so the address is fetched again.
        data = static_cast<BYTE*>(GlobalLock(handle));
        EXPECT_EQ(0xAB, data[0]);
        EXPECT_EQ(0xAB, data[size - 1]);
        EXPECT_TRUE(AllZero(data + size, size * 2));
        GlobalUnlock(handle);
        EXPECT_EQ(nullptr, GlobalFree(handle));
    }

    HGLOBAL empty = GlobalAlloc(GHND, 0);  // discarded: no memory to lock
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, GlobalSize(empty));
    EXPECT_EQ(nullptr, GlobalLock(empty));
    EXPECT_EQ(nullptr, GlobalFree(empty));
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnPointer)
{
    HGLOBAL handle = GlobalAlloc(GPTR, 64);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(handle, GlobalLock(handle));
    EXPECT_TRUE(AllZero(handle, 64));
    EXPECT_EQ(64u, GlobalSize(handle));
    EXPECT_EQ(nullptr, GlobalReAlloc(handle, 1 << 20, 0));  // would have to move
    EXPECT_EQ(64u, GlobalSize(handle));
    // The flag allows the block to move, so the result may differ from the old handle; from here
    // on only the new one is used.
    HGLOBAL moved = GlobalReAlloc(handle, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(static_cast<SIZE_T>(1 << 20), GlobalSize(moved));
    EXPECT_EQ(nullptr, GlobalFree(moved));
    // An empty block has size 0 too, so it takes the last error to tell a bad handle apart.
    EXPECT_EQ(0u, GlobalSize(nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(GlobalMemory, StatusIsConsistent)
{
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    // The structure starts zeroed and the caller doesn't set its length, so the call must fill it
    // in.
    EXPECT_EQ(sizeof(MEMORYSTATUS), status.dwLength);
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}
