// The MIDI event payload blocks: copies, validity, and 32-bit handles.

#include "CNivoBufferFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// A copy has the length asked for, while the bytes taken from the source stop at the shorter of
// the two lengths.
TEST(NivoBufferFactory, CopyTakesTheShorterOfTheTwoLengths)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    BYTE* pSource = nullptr;
    ASSERT_EQ(factory.Alloc(10, &pSource), S_OK);
    BYTE* pData = nullptr;
    ULONG cb = 0;
    ASSERT_EQ(factory.GetPointer(pSource, &pData, &cb), S_OK);
    EXPECT_EQ(cb, 10u);
    // The block pointer is not the address of the payload: that lies 20 bytes further on, so
    // callers have to go through GetPointer.
    EXPECT_EQ(pData, pSource + 20);
    std::memcpy(pData, "0123456789", 10);

    BYTE* pShort = nullptr;
    ASSERT_EQ(factory.Copy(pSource, 4, &pShort), S_OK);
    factory.GetPointer(pShort, &pData, &cb);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(std::memcmp(pData, "0123", 4), 0);

    BYTE* pLong = nullptr;
    ASSERT_EQ(factory.Copy(pSource, 16, &pLong), S_OK);
    factory.GetPointer(pLong, &pData, &cb);
    // The length reported is the 16 asked for, though the source holds only 10 bytes. Only those
    // 10 are compared; nothing is claimed here about the last six.
    EXPECT_EQ(cb, 16u);
    EXPECT_EQ(std::memcmp(pData, "0123456789", 10), 0);

    // The factory is one instance shared by these tests, so each test gives back its own blocks.
    for (BYTE* p : {pSource, pShort, pLong})
        EXPECT_EQ(factory.Free(p), S_OK);
}

TEST(NivoBufferFactory, FreedForeignAndNullBlocksAreRefusedWithoutBeingRead)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    BYTE* pBlock = nullptr;
    ASSERT_EQ(factory.Alloc(8, &pBlock), S_OK);
    // The handle is taken while the block is live, to be tried again after Free.
    DWORD handle = factory.GetHandle(pBlock);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(factory.FromHandle(handle), pBlock);
    ASSERT_EQ(factory.Free(pBlock), S_OK);

    BYTE foreign[64] = {};
    BYTE* pData = nullptr;
    ULONG cb = 0;
    EXPECT_EQ(factory.GetPointer(pBlock, &pData, &cb), E_INVALIDARG);
    EXPECT_EQ(factory.GetPointer(nullptr, &pData, &cb), E_INVALIDARG);
    EXPECT_EQ(factory.GetPointer(foreign, &pData, &cb), E_INVALIDARG);
    // The output pointer is checked before the block: a foreign block with a null output gives
    // E_POINTER, not E_INVALIDARG.
    EXPECT_EQ(factory.GetPointer(foreign, nullptr, &cb), E_POINTER);
    EXPECT_EQ(factory.Free(pBlock), E_INVALIDARG);
    EXPECT_EQ(factory.FromHandle(handle), nullptr);

    // The slot is reused under a new handle; the old one stays dead.
    BYTE* pNext = nullptr;
    ASSERT_EQ(factory.Alloc(8, &pNext), S_OK);
    EXPECT_NE(factory.GetHandle(pNext), handle);
    EXPECT_EQ(factory.FromHandle(handle), nullptr);
    factory.Free(pNext);

    INivoBufferFactory* pInterface = nullptr;
    EXPECT_EQ(factory.QueryInterface(IID_INivoBufferFactory, reinterpret_cast<void**>(&pInterface)), S_OK);
    pInterface->Release();
    EXPECT_EQ(factory.QueryInterface(IID_IStream, reinterpret_cast<void**>(&pInterface)), E_NOINTERFACE);
}

// The kept blocks stay live for the whole run, so each lookup by the reader must succeed, however
// the table grows or its slots are reused meanwhile.
TEST(NivoBufferFactory, ReadersValidateWhileAnotherThreadAllocatesAndFrees)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    // Enough live blocks to make the table grow several times.
    std::vector<BYTE*> kept(5000);
    for (BYTE*& p : kept)
        ASSERT_EQ(factory.Alloc(4, &p), S_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!stop.load())
        {
            for (BYTE* p : kept)
            {
                BYTE* pData = nullptr;
                ULONG cb = 0;
                // Kept blocks are 4 bytes long and the churned ones 8, so a lookup that landed on
                // the wrong entry would show in cb.
                if (factory.GetPointer(p, &pData, &cb) != S_OK || cb != 4 || factory.FromHandle(factory.GetHandle(p)) != p)
                    ++misses;
            }
        }
    });
    // Each round takes the table from 5000 live blocks to 8000 and back, 60000 allocations in all.
    for (int round = 0; round < 20; round++)
    {
        std::vector<BYTE*> churn(3000);
        for (BYTE*& p : churn)
            ASSERT_EQ(factory.Alloc(8, &p), S_OK);
        for (BYTE* p : churn)
            ASSERT_EQ(factory.Free(p), S_OK);
    }
    // The flag must be set before the join, or the reader would loop for ever. After the join the
    // count of misses is final.
    stop = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
    for (BYTE* p : kept)
        EXPECT_EQ(factory.Free(p), S_OK);
}
