// The kit's memory allocator: a waiting GetBuffer, the no-wait flag, and decommit with
// buffers outstanding.

#include "DShow.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The kit's allocator behind an interface (it is the plain memory allocator).
LONG WaitingIn(IMemAllocator* pAllocator)
{
    // The cast is unchecked, so pass only an allocator made by CreateMemoryAllocator, as Committed
    // does. The count lets a test see that another thread is already blocked in GetBuffer.
    return static_cast<CBaseAllocator*>(pAllocator)->GetWaitingCount();
}

// Hands back a committed allocator of count buffers, holding one reference that the caller must
// release. The checks are EXPECT rather than ASSERT because a gtest ASSERT can't be used in a
// function that returns a value.
IMemAllocator* Committed(LONG count)
{
    IMemAllocator* pAllocator = nullptr;
    EXPECT_EQ(CreateMemoryAllocator(&pAllocator), S_OK);
    ALLOCATOR_PROPERTIES request{count, 100, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(pAllocator->SetProperties(&request, &actual), S_OK);
    // The 100 bytes asked for are rounded up to the alignment of 16: 7 * 16 = 112.
    EXPECT_EQ(actual.cbBuffer, 112);
    EXPECT_EQ(pAllocator->Commit(), S_OK);
    return pAllocator;
}
} // namespace

TEST(KitMemAllocator, GetBufferWaitsForARelease)
{
    IMemAllocator* pAllocator = Committed(1);
    IMediaSample* pFirst = nullptr;
    ASSERT_EQ(pAllocator->GetBuffer(&pFirst, nullptr, nullptr, 0), S_OK);
    IMediaSample* pSecond = nullptr;
    // pFirst holds the one buffer, so the flag has to turn the wait into an immediate timeout. A
    // wait here would never end, as nothing else releases pFirst.
    EXPECT_EQ(pAllocator->GetBuffer(&pSecond, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        IMediaSample* pSample = nullptr;
        if (pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0) == S_OK)
        {
            got = true;
            pSample->Release();
        }
    });
    // Waiting for the count first gives the next check its meaning: got is false because the
    // thread is blocked, not because it has yet to start.
    EXPECT_TRUE(Waits::Until([&] { return WaitingIn(pAllocator) == 1; }));
    EXPECT_FALSE(got.load());
    // This release has to come before the join, since the waiter can finish only once the single
    // buffer is free.
    pFirst->Release();
    waiter.join();
    EXPECT_TRUE(got.load());
    pAllocator->Decommit();
    EXPECT_EQ(pAllocator->Release(), 0u);
}

TEST(KitMemAllocator, DecommitWakesWaitersAndCompletesWithTheLastRelease)
{
    IMemAllocator* pAllocator = Committed(1);
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    // Starts as S_OK, so the check after the join passes only if the waiter stored the failure.
    std::atomic<HRESULT> waitResult{S_OK};
    std::thread waiter([&] {
        IMediaSample* pOther = nullptr;
        waitResult = pAllocator->GetBuffer(&pOther, nullptr, nullptr, 0);
        if (pOther != nullptr)
            pOther->Release();
    });
    EXPECT_TRUE(Waits::Until([&] { return WaitingIn(pAllocator) == 1; }));
    // Returns at once although pSample is still out. The blocked GetBuffer gives up with
    // VFW_E_NOT_COMMITTED and leaves pOther null.
    EXPECT_EQ(pAllocator->Decommit(), S_OK);
    waiter.join();
    EXPECT_EQ(waitResult.load(), VFW_E_NOT_COMMITTED);
    ALLOCATOR_PROPERTIES request{2, 100, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    // The decommit is still pending while pSample is out, so the buffers can't be laid out anew.
    // The same request succeeds once the sample is back.
    EXPECT_EQ(pAllocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    pSample->Release();
    EXPECT_EQ(pAllocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(pAllocator->Release(), 0u);
}

TEST(KitMediaSample, PropertiesTimesAndTheTypeChangedFlag)
{
    IMemAllocator* pAllocator = Committed(1);
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    EXPECT_EQ(pSample->GetTime(&tStart, &tStop), VFW_E_SAMPLE_TIME_NOT_SET);
    tStart = 100;
    pSample->SetTime(&tStart, nullptr);
    // With a start of 100 and no stop time, GetTime still fills in a stop one unit later, 101, and
    // says so through its success code.
    EXPECT_EQ(pSample->GetTime(&tStart, &tStop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(tStop, 101);
    // The limit is the rounded buffer size of 112, not the 100 bytes asked for in Committed.
    EXPECT_EQ(pSample->SetActualDataLength(113), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(pSample->SetActualDataLength(112), S_OK);

    CMediaType mt(&MEDIATYPE_Audio);
    EXPECT_EQ(pSample->SetMediaType(&mt), S_OK);
    IMediaSample2* pSample2 = nullptr;
    ASSERT_EQ(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)), S_OK);
    AM_SAMPLE2_PROPERTIES props{};
    ASSERT_EQ(pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
    // SetMediaType alone raised this flag; the test never sets it. The length and start time
    // stored earlier come back in the same structure.
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
    EXPECT_EQ(props.lActual, 112);
    EXPECT_EQ(props.tStart, 100);
    // QueryInterface added a reference, so both pointers must be released before the buffer
    // returns. With one buffer in the allocator, a forgotten release would make the next GetBuffer
    // wait for ever.
    pSample2->Release();
    pSample->Release();

    // A sample handed out again carries no type and no flags.
    ASSERT_EQ(pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    AM_MEDIA_TYPE* pmt = nullptr;
    EXPECT_EQ(pSample->GetMediaType(&pmt), S_FALSE);
    EXPECT_EQ(pSample->IsDiscontinuity(), S_FALSE);
    pSample->Release();
    pAllocator->Decommit();
    EXPECT_EQ(pAllocator->Release(), 0u);
}

TEST(KitMediaType, EqualityAndPartialMatching)
{
    CMediaType full(&MEDIATYPE_Audio);
    full.SetSubtype(&MEDIASUBTYPE_PCM);
    full.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 352800, 8, 32, 0};
    ASSERT_TRUE(full.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx)));
    CMediaType copy(full);
    EXPECT_TRUE(copy == full);
    // Edits the copy's own format block. The types now differ in that block alone, so equality has
    // to compare its bytes, and full must not share them.
    reinterpret_cast<WAVEFORMATEX*>(copy.Format())->nChannels = 1;
    EXPECT_FALSE(copy == full);

    CMediaType partial(&MEDIATYPE_Audio);
    // Only the major type is set. The missing subtype and format type make it partial, and
    // MatchesPartial lets them match anything.
    EXPECT_TRUE(partial.IsPartiallySpecified());
    EXPECT_TRUE(full.MatchesPartial(&partial));
    // A subtype that is set must agree. full says PCM, and the float tag inside its format block
    // doesn't count here.
    partial.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    EXPECT_FALSE(full.MatchesPartial(&partial));
    EXPECT_FALSE(full.IsPartiallySpecified());
}
