// The MIDI event block factory under concurrent use: one thread creates and frees blocks
// while another resolves, validates and reads their handles; the render-thread mode that
// never grows a pool.

#include "CNivoBufferFactory.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // The block a writer makes for entry i: its length follows from i, its bytes from its
    // handle, so a reader can tell a block of another handle from the one it asked for.
    ULONG LengthFor(int i)
    {
        return 5 + static_cast<ULONG>(i) % 36;
    }

    BYTE ByteFor(DWORD dwHandle, ULONG i)
    {
        return static_cast<BYTE>(dwHandle + i * 7);
    }

    // The reader reads a block that the writer may free and fill again for another handle
    // meanwhile (it finds out afterwards, from the handle): both sides touch the bytes
    // atomically, so that the optimistic read is not a data race.
    BYTE ReadByte(BYTE* p)
    {
        return std::atomic_ref<BYTE>(*p).load(std::memory_order_relaxed);
    }

    void WriteByte(BYTE* p, BYTE value)
    {
        std::atomic_ref<BYTE>(*p).store(value, std::memory_order_relaxed);
    }
}

TEST(NivoBufferHandles, ReadersNeverResolveAFreedHandleWhileAnotherThreadCreatesAndFrees)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    constexpr int kLive = 64;
    constexpr int kFreedRing = 256;
    // Fewer rounds than a slot's generations, so no freed handle can name a block again.
    constexpr int kRounds = 2000;
    std::atomic<DWORD> live[kLive] = {};
    std::atomic<BYTE*> livePointers[kLive] = {};
    std::atomic<DWORD> freed[kFreedRing] = {};
    std::atomic<bool> stop{false};
    std::atomic<long> falsePositives{0};
    std::atomic<long> wrongContents{0};
    std::atomic<long> resolved{0};

    std::thread reader([&] {
        while (!stop.load(std::memory_order_acquire))
        {
            for (int i = 0; i < kLive; i++)
            {
                DWORD h = live[i].load(std::memory_order_acquire);
                BYTE* pData = nullptr;
                ULONG cb = 0;
                if (h == 0 || factory.GetHandlePointer(h, &pData, &cb) != S_OK)
                    continue;
                // Read the bytes, then check that the block was not freed meanwhile.
                BYTE first = ReadByte(&pData[0]);
                BYTE last = ReadByte(&pData[cb - 1]);
                BYTE* pAgain = nullptr;
                ULONG cbAgain = 0;
                if (factory.GetHandlePointer(h, &pAgain, &cbAgain) != S_OK)
                    continue;
                ++resolved;
                if (cb != LengthFor(i) || cbAgain != cb || pAgain != pData || first != ByteFor(h, 0) || last != ByteFor(h, cb - 1))
                    ++wrongContents;
                // The pointer path agrees while the block lives; a stray pointer never crashes.
                factory.IsValidBlock(livePointers[i].load(std::memory_order_relaxed));
                factory.GetPointer(factory.FromHandle(h), &pAgain, &cbAgain);
            }
            for (int i = 0; i < kFreedRing; i++)
            {
                DWORD h = freed[i].load(std::memory_order_acquire);
                BYTE* pData = nullptr;
                ULONG cb = 0;
                if (h != 0 && (factory.GetHandlePointer(h, &pData, &cb) != E_INVALIDARG || factory.FromHandle(h) != nullptr))
                    ++falsePositives;
            }
        }
    });

    int nextFreed = 0;
    for (int round = 0; round < kRounds; round++)
    {
        for (int i = 0; i < kLive; i++)
        {
            DWORD h = 0;
            ASSERT_EQ(S_OK, factory.AllocHandle(LengthFor(i), &h));
            BYTE* pData = nullptr;
            ULONG cb = 0;
            ASSERT_EQ(S_OK, factory.GetHandlePointer(h, &pData, &cb));
            ASSERT_EQ(LengthFor(i), cb);
            for (ULONG j = 0; j < cb; j++)
                WriteByte(&pData[j], ByteFor(h, j));
            livePointers[i].store(factory.FromHandle(h), std::memory_order_relaxed);
            live[i].store(h, std::memory_order_release);
        }
        // The frees begin once the reader reads: started late on a busy machine, it could
        // otherwise find every round over.
        if (round == 0)
        {
            EXPECT_TRUE(Waits::Until([&] { return resolved.load() > 0; }));
        }
        for (int i = 0; i < kLive; i++)
        {
            DWORD h = live[i].exchange(0, std::memory_order_acq_rel);
            if (h == 0)
                continue;
            ASSERT_EQ(S_OK, factory.FreeHandle(h));
            EXPECT_EQ(E_INVALIDARG, factory.FreeHandle(h));
            freed[nextFreed++ % kFreedRing].store(h, std::memory_order_release);
        }
    }
    stop.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(0, falsePositives.load());
    EXPECT_EQ(0, wrongContents.load());
    EXPECT_GT(resolved.load(), 0);
}

TEST(NivoBufferHandles, TwoThreadsFreeingOneBlockFreeItOnce)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    for (int round = 0; round < 2000; round++)
    {
        BYTE* pBlock = nullptr;
        ASSERT_EQ(S_OK, factory.Alloc(16, &pBlock));
        DWORD h = factory.GetHandle(pBlock);
        std::atomic<int> freedBy{0};
        std::thread other([&] {
            if (factory.FreeHandle(h) == S_OK)
                ++freedBy;
        });
        if (factory.Free(pBlock) == S_OK)
            ++freedBy;
        other.join();
        ASSERT_EQ(1, freedBy.load());
    }
}

TEST(NivoBufferHandles, WithoutGrowthAnEmptyPoolFailsAtOnceUntilReserved)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    // A size class nothing else in this program uses (blocks of 4 MiB).
    constexpr ULONG kLarge = 3 * 1024 * 1024;
    CNivoBufferFactory::AllowGrowthOnThisThread(FALSE);
    BYTE* pBlocks[3] = {};
    EXPECT_EQ(E_OUTOFMEMORY, factory.Alloc(kLarge, &pBlocks[0]));
    EXPECT_EQ(nullptr, pBlocks[0]);

    ASSERT_EQ(S_OK, factory.Reserve(kLarge, 2));
    ASSERT_EQ(S_OK, factory.Alloc(kLarge, &pBlocks[0]));
    ASSERT_EQ(S_OK, factory.Alloc(kLarge - 100, &pBlocks[1]));
    EXPECT_EQ(E_OUTOFMEMORY, factory.Alloc(kLarge, &pBlocks[2]));
    // A freed block is at once available again.
    ASSERT_EQ(S_OK, factory.Free(pBlocks[1]));
    ASSERT_EQ(S_OK, factory.Alloc(kLarge, &pBlocks[1]));
    CNivoBufferFactory::AllowGrowthOnThisThread(TRUE);

    ASSERT_EQ(S_OK, factory.Alloc(kLarge, &pBlocks[2]));
    for (BYTE* p : pBlocks)
        EXPECT_EQ(S_OK, factory.Free(p));
    EXPECT_EQ(E_OUTOFMEMORY, factory.Reserve(0x7FFFFFFF, 1));
}

// A block freed and made again many thousand times never gets a handle it had before: a stale
// handle cannot name the block after its generations are spent.
TEST(NivoBufferHandles, NoHandleIsIssuedTwiceEvenAfterTheGenerationsAreSpent)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    constexpr ULONG kLength = 700;   // a size class the other tests here do not use
    constexpr int kRounds = 3 * 4096 + 10;
    std::vector<DWORD> handles;
    handles.reserve(kRounds);
    for (int i = 0; i < kRounds; ++i)
    {
        DWORD dwHandle = 0;
        ASSERT_EQ(S_OK, factory.AllocHandle(kLength, &dwHandle));
        handles.push_back(dwHandle);
        ASSERT_EQ(S_OK, factory.FreeHandle(dwHandle));
    }
    std::vector<DWORD> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
    BYTE* pData = nullptr;
    ULONG cb = 0;
    EXPECT_EQ(E_INVALIDARG, factory.GetHandlePointer(handles.front(), &pData, &cb));
    EXPECT_EQ(nullptr, factory.FromHandle(handles.front()));
}
