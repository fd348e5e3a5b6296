// The engine allocator: property rounding, the pool that never waits, block reuse, the
// deferred silence fill, and samples returning on another thread.

#include "CDxAllocator.h"
#include "CDeferZeroFillMediaSample.h"
#include "MixUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Gives each test a fresh allocator holding one reference of its own. A test must give back every
// extra reference it takes on the allocator, because the last Release is expected to return 0.
class AllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        m_pAllocator = new CDxAllocator(&hr);
        ASSERT_EQ(hr, S_OK);
        // The new object starts without a reference; this one is the fixture's and is dropped in
        // TearDown.
        m_pAllocator->AddRef();
    }
    void TearDown() override
    {
        m_pAllocator->DecommitBuffers();
        EXPECT_EQ(m_pAllocator->Release(), 0u);
    }
    void Commit(LONG count, LONG size)
    {
        // Alignment 16 and no prefix: a size of 100 is granted as 112, while multiples of 16 such
        // as 7056 stay as they are.
        ALLOCATOR_PROPERTIES request{count, size, 16, 0};
        ALLOCATOR_PROPERTIES actual{};
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(m_pAllocator->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(m_pAllocator->CommitBuffers(), S_OK);
    }
    // The caller owns the returned sample and must release it. A failure is recorded but does not
    // stop the test, so the result can then be null.
    IMediaSample* Get()
    {
        IMediaSample* pSample = nullptr;
        EXPECT_EQ(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
        return pSample;
    }

    CDxAllocator* m_pAllocator = nullptr;
};
} // namespace

TEST_F(AllocatorTest, SetPropertiesRoundsPrefixPlusSizeToTheAlignment)
{
    struct Case
    {
        LONG align;
        LONG prefix;
        LONG size;
        HRESULT hr;
        // Prefix plus size is rounded up to the alignment and the prefix taken off again. 3560
        // becomes 3568; with a prefix of 8 the sum is already 3568, so 3560 is granted; 10 at
        // alignment 3 becomes 12, so no power of two is required. Refused alignments leave the
        // granted size at 0.
        LONG granted;
    } cases[] = {
        {16, 0, 3560, S_OK, 3568},
        {16, 8, 3560, S_OK, 3560},
        {3, 0, 10, S_OK, 12},
        {0, 0, 3560, VFW_E_BADALIGN, 0},
        {131072, 0, 3560, VFW_E_BADALIGN, 0},
    };
    for (const Case& c : cases)
    {
        ALLOCATOR_PROPERTIES request{2, c.size, c.align, c.prefix};
        ALLOCATOR_PROPERTIES actual{};
        EXPECT_EQ(m_pAllocator->SetProperties(&request, &actual), c.hr) << c.align << "/" << c.prefix;
        EXPECT_EQ(actual.cbBuffer, c.granted);
    }
}

TEST_F(AllocatorTest, AnEmptyPoolFailsAtOnceAndAReleasedSampleComesBackFirst)
{
    IMediaSample* pSample = nullptr;
    // The interface's plain Commit reports success but does not open the pool, as the next call
    // shows; CommitBuffers does that.
    EXPECT_EQ(m_pAllocator->Commit(), S_OK);
    EXPECT_EQ(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);

    Commit(2, 3560);
    IMediaSample* a = Get();
    IMediaSample* b = Get();
    // Both samples are out, so the third request fails at once and leaves the pointer null.
    // Waiting here would hang the test, since this same thread holds them.
    EXPECT_EQ(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), E_OUTOFMEMORY);
    EXPECT_EQ(pSample, nullptr);
    a->Release();
    IMediaSample* c = Get();
    EXPECT_EQ(c, a);
    c->Release();
    b->Release();
    LONG cFree = 0;
    m_pAllocator->GetFreeCount(&cFree);
    EXPECT_EQ(cFree, 2);
}

TEST_F(AllocatorTest, RecommitWithoutChangesReusesTheBlockAndASizeChangeReplacesIt)
{
    Commit(2, 3560);
    BYTE* pBlock = m_pAllocator->GetBlock();
    IMediaSample* pSample = Get();
    ASSERT_EQ(m_pAllocator->DecommitBuffers(), S_OK);
    // Decommit waits for the outstanding sample; a commit meanwhile cancels it.
    ASSERT_EQ(m_pAllocator->CommitBuffers(), S_OK);
    EXPECT_EQ(m_pAllocator->GetBlock(), pBlock);
    // With the sample back, nothing is outstanding and this decommit can finish; the block must
    // still survive it because count and size are unchanged.
    pSample->Release();
    ASSERT_EQ(m_pAllocator->DecommitBuffers(), S_OK);
    ASSERT_EQ(m_pAllocator->CommitBuffers(), S_OK);
    EXPECT_EQ(m_pAllocator->GetBlock(), pBlock);
    m_pAllocator->DecommitBuffers();

    // The pool was decommitted first, so the new count and size take effect in this commit instead
    // of waiting for a later one.
    Commit(4, 100);
    EXPECT_EQ(m_pAllocator->GetCount(), 4);
    pSample = Get();
    EXPECT_EQ(pSample->GetSize(), 112);
    pSample->Release();
}

TEST_F(AllocatorTest, ASizeAskedForWhileCommittedWaitsForTheNextCommitAndSamplesKeepTheirSlot)
{
    Commit(2, 100);
    IMediaSample* pSample = Get();
    BYTE* pSlot = nullptr;
    ASSERT_EQ(pSample->GetPointer(&pSlot), S_OK);
    // A holder may point the sample elsewhere; it comes back with its own slot.
    static BYTE s_elsewhere[16];
    // SetPointer belongs to the sample class, not to IMediaSample, hence the cast.
    ASSERT_EQ(static_cast<CMediaSample*>(pSample)->SetPointer(s_elsewhere, sizeof(s_elsewhere)), S_OK);
    pSample->Release();

    // A larger size while committed: the samples handed out still describe the committed block,
    // never more bytes than their slot holds.
    ALLOCATOR_PROPERTIES request{2, 4000, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(m_pAllocator->SetProperties(&request, &actual), S_OK);
    // Each round takes both samples of the pool, so the redirected one is among them, and the
    // second round checks them again after they have been returned.
    for (int i = 0; i < 2; ++i)
    {
        IMediaSample* a = Get();
        IMediaSample* b = Get();
        for (IMediaSample* p : {a, b})
        {
            EXPECT_EQ(p->GetSize(), 112);
            BYTE* pData = nullptr;
            ASSERT_EQ(p->GetPointer(&pData), S_OK);
            // The committed block is two slots of 112 bytes, 224 in all; each sample has to lie
            // wholly inside it.
            EXPECT_TRUE(pData >= m_pAllocator->GetBlock() && pData + 112 <= m_pAllocator->GetBlock() + 2 * 112);
        }
        a->Release();
        b->Release();
    }

    // The next commit makes the new size.
    ASSERT_EQ(m_pAllocator->DecommitBuffers(), S_OK);
    ASSERT_EQ(m_pAllocator->CommitBuffers(), S_OK);
    pSample = Get();
    // 4000 is 250 times 16, so it is granted without rounding.
    EXPECT_EQ(pSample->GetSize(), 4000);
    pSample->Release();
}

TEST_F(AllocatorTest, ASizeOrCountSetAloneIsMadeAtTheNextCommit)
{
    // The graph's shared allocators follow its buffer's length by SetBufferSize and SetCount
    // alone (an export's longer block, then the device's again), with no connection asking anew.
    Commit(2, 7056);
    IMediaSample* pSample = Get();
    EXPECT_EQ(pSample->GetSize(), 7056);
    pSample->Release();
    struct Step
    {
        LONG size;
        // The steps grow the size, shrink it, grow size and count together, then lower the count
        // alone. Both sizes are multiples of 16, so samples must report them exactly.
        LONG count;
    } steps[] = {{16384, 2}, {7056, 2}, {16384, 8}, {16384, 3}};
    for (const Step& step : steps)
    {
        ASSERT_EQ(m_pAllocator->DecommitBuffers(), S_OK);
        ASSERT_EQ(m_pAllocator->SetBufferSize(step.size), S_OK);
        ASSERT_EQ(m_pAllocator->SetCount(step.count), S_OK);
        ASSERT_EQ(m_pAllocator->CommitBuffers(), S_OK);
        EXPECT_EQ(m_pAllocator->GetCount(), step.count) << step.size << "/" << step.count;
        // All samples are held at once before any is checked; taking and releasing them one by one
        // could return the same sample each time and hide a wrong one.
        std::vector<IMediaSample*> samples;
        for (LONG i = 0; i < step.count; ++i)
            samples.push_back(Get());
        for (IMediaSample* p : samples)
        {
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(p->GetSize(), step.size) << step.size << "/" << step.count;
            p->Release();
        }
    }
}

TEST_F(AllocatorTest, PendingSilenceIsWrittenWhenReadAndDroppedWhenOverwritten)
{
    // A pool of one sample: the later Get has to return this same object, with whatever state it
    // was released in. Its 64 bytes hold 16 floats.
    Commit(1, 64);
    IMediaSample* pSample = Get();
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    auto* pFloats = reinterpret_cast<float*>(pData);
    for (int i = 0; i < 16; i++)
        pFloats[i] = 5.0f;
    // 32 bytes are 8 floats, so the silence may cover indexes 0 to 7 and must leave index 8 alone.
    pSample->SetActualDataLength(32);

    IDeferZeroFill* pDefer = nullptr;
    ASSERT_EQ(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer)), S_OK);
    pDefer->SetNeedsZeroFill(TRUE);
    EXPECT_TRUE(pDefer->GetNeedsZeroFill());
    BYTE* pNoFill = nullptr;
    // This access is for a caller that overwrites the data: it drops the pending fill without
    // writing, so the old 5.0 is still there.
    ASSERT_EQ(pDefer->GetPointerNoFill(&pNoFill), S_OK);
    EXPECT_FALSE(pDefer->GetNeedsZeroFill());
    EXPECT_EQ(pFloats[0], 5.0f);

    pDefer->SetNeedsZeroFill(TRUE);
    ASSERT_EQ(pSample->GetPointer(&pData), S_OK);
    EXPECT_FALSE(pDefer->GetNeedsZeroFill());
    // The expected values come from the silence routine itself, so the test does not assume that
    // silence means plain zeros.
    std::vector<float> expected(8);
    FillSilenceFloor(expected.data(), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(pFloats[i], expected[i]) << i;
    EXPECT_EQ(pFloats[8], 5.0f); // past the actual length
    pDefer->Release();

    // A sample handed out again has no pending silence.
    pDefer = nullptr;
    pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer));
    // The sample is released with its fill still pending; handing it out again has to clear the
    // flag.
    pDefer->SetNeedsZeroFill(TRUE);
    pDefer->Release();
    pSample->Release();
    pSample = Get();
    pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer));
    EXPECT_FALSE(pDefer->GetNeedsZeroFill());
    pDefer->Release();
    pSample->Release();
}

TEST_F(AllocatorTest, SamplesReturnedOnAnotherThreadKeepThePoolConsistent)
{
    Commit(8, 256);
    // Each slot passes ownership of one sample. This thread fills a slot only when it is null, and
    // the releaser empties it with an exchange, so a sample is never released twice.
    std::atomic<IMediaSample*> handoff[4] = {};
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        while (!done.load())
        {
            for (auto& slot : handoff)
            {
                IMediaSample* pSample = slot.exchange(nullptr);
                if (pSample != nullptr)
                    pSample->Release();
            }
        }
    });
    int taken = 0;
    for (int i = 0; i < 20000; i++)
    {
        IMediaSample* pSample = nullptr;
        if (m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0) != S_OK)
            continue;
        ++taken;
        auto& slot = handoff[i % 4];
        IMediaSample* pExpected = nullptr;
        // The slot is still full, so this thread releases the sample itself. Returns therefore
        // come from both threads.
        if (!slot.compare_exchange_strong(pExpected, pSample))
            pSample->Release();
    }
    done = true;
    // The releaser may stop with samples still in the slots. It has to be joined first and the
    // slots drained next, or the free count would fall short of 8.
    releaser.join();
    for (auto& slot : handoff)
        if (IMediaSample* pSample = slot.exchange(nullptr))
            pSample->Release();
    LONG cFree = 0;
    m_pAllocator->GetFreeCount(&cFree);
    EXPECT_EQ(cFree, 8);
    EXPECT_GT(taken, 0);
    // Every buffer is distinct after all that traffic.
    std::vector<IMediaSample*> all;
    for (int i = 0; i < 8; i++)
        all.push_back(Get());
    // Sorting brings equal pointers together, which unique needs in order to find a sample handed
    // out twice.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    for (IMediaSample* p : all)
        p->Release();
}
