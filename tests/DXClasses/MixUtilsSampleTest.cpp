// Silence, pointers and channel conversion on media samples, with the engine allocator's samples
// (deferred fill) and with plain kit samples; creating and recognising the engine allocator.

#include "CDxAllocator.h"
#include "MixUtils.h"
#include "PlainSample.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class SampleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CreateDxAllocator(&m_pAllocator));
        // Gives a second pointer to the same allocator, typed as its own class. It carries no
        // reference of its own, as the single Release in TearDown shows.
        ASSERT_TRUE(IsOwnAllocator(m_pAllocator, &m_pOwner));
        ASSERT_NE(nullptr, m_pOwner);
        ALLOCATOR_PROPERTIES request{2, 64, 16, 0};
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(S_OK, m_pOwner->SetProperties(&request, &actual));
        // Buffers must be committed before a test calls GetBuffer.
        ASSERT_EQ(S_OK, m_pOwner->CommitBuffers());
    }
    void TearDown() override
    {
        m_pOwner->DecommitBuffers();
        // Zero proves that no reference to the allocator is left, so a test must release its
        // samples before it ends.
        EXPECT_EQ(0u, m_pAllocator->Release());
    }

    IMemAllocator* m_pAllocator = nullptr;
    CDxAllocator* m_pOwner = nullptr;
};

TEST_F(SampleTest, EngineSamplesDeferTheFillUntilTheirDataIsRead)
{
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    ASSERT_EQ(S_OK, GetSamplePointer(pSample, &p));
    float* data = reinterpret_cast<float*>(p);
    data[0] = 0.5f;
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(pSample->GetSize()));
    EXPECT_FALSE(IsZeroFillPending(pSample));
    ASSERT_EQ(S_OK, ZeroFillSample(pSample));
    EXPECT_TRUE(IsZeroFillPending(pSample));
    // Reads through the old pointer on purpose: asking for the pointer again would carry out the
    // pending fill.
    EXPECT_EQ(0.5f, data[0]); // not written yet
    ASSERT_EQ(S_OK, GetSamplePointer(pSample, &p));
    EXPECT_FALSE(IsZeroFillPending(pSample));
    // At 64 bytes the buffer has 16 floats, a multiple of eight, so the pattern starts with 0
    // rather than with the floor value. The test only asks that the old data is gone.
    EXPECT_NE(0.5f, data[0]); // the silence floor is there now
    EXPECT_EQ(E_POINTER, GetSamplePointer(pSample, nullptr));
    pSample->Release();
}

TEST_F(SampleTest, ChannelConversionInPlaceAndItsLimits)
{
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    ASSERT_EQ(S_OK, pSample->GetPointer(&p));
    float* data = reinterpret_cast<float*>(p);
    const float stereo[] = {1.0f, 3.0f, -2.0f, 0.0f};
    std::copy(stereo, stereo + 4, data);
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(16));
    ASSERT_EQ(S_OK, ConvertSampleChannels(pSample, 2, 1));
    EXPECT_EQ(8, pSample->GetActualDataLength());
    // Folding averages each pair: (1 + 3) / 2 = 2 and (-2 + 0) / 2 = -1.
    EXPECT_EQ(2.0f, data[0]);
    EXPECT_EQ(-1.0f, data[1]);
    ASSERT_EQ(S_OK, ConvertSampleChannels(pSample, 1, 2));
    EXPECT_EQ(16, pSample->GetActualDataLength());
    const float back[] = {2.0f, 2.0f, -1.0f, -1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back[i], data[i]);

    // Mono data filling more than half the buffer cannot become stereo.
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(pSample->GetSize()));
    // A full 64 bytes of mono would need 128 as stereo. The refusal must leave the length alone,
    // or it would no longer describe the data.
    EXPECT_EQ(E_INVALIDARG, ConvertSampleChannels(pSample, 1, 2));
    EXPECT_EQ(pSample->GetSize(), pSample->GetActualDataLength());
    EXPECT_EQ(E_INVALIDARG, ConvertSampleChannels(pSample, 2, 6));
    // Equal channel counts and a null sample both count as nothing to do, not as errors.
    EXPECT_EQ(S_OK, ConvertSampleChannels(pSample, 2, 2));
    EXPECT_EQ(S_OK, ConvertSampleChannels(nullptr, 2, 1));

    // A sample with a pending fill keeps its data; only the length follows.
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(16));
    ASSERT_EQ(S_OK, ZeroFillSample(pSample));
    ASSERT_EQ(S_OK, ConvertSampleChannels(pSample, 2, 1));
    EXPECT_EQ(8, pSample->GetActualDataLength());
    // Still pending after the length went from 16 to 8: converting must not trigger the fill,
    // which will cover the new length.
    EXPECT_TRUE(IsZeroFillPending(pSample));
    pSample->Release();
}

TEST(SampleWithoutDeferredFill, ZeroFillWritesTheSilenceFloorAtOnce)
{
    std::vector<float> buffer(10, 7.0f);
    // The sample works on the vector's own memory, so the result can be read from the vector. 40
    // bytes are its ten floats.
    CPlainSample sample(reinterpret_cast<BYTE*>(buffer.data()), 40);
    EXPECT_FALSE(IsZeroFillPending(&sample));
    ASSERT_EQ(S_OK, ZeroFillSample(&sample));
    const float f = 1e-20f;
    const float expected[] = {f, f, 0, 0, f, f, 0, 0, f, f};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], buffer[i]) << i;
}

TEST(EngineAllocator, CreationAndRecognition)
{
    EXPECT_EQ(E_POINTER, CreateDxAllocator(nullptr));
    // Starts as a non-null dummy, so the null afterwards proves that the out pointer is cleared
    // even when the answer is FALSE.
    CDxAllocator* pOwner = reinterpret_cast<CDxAllocator*>(1);
    EXPECT_FALSE(IsOwnAllocator(nullptr, &pOwner));
    EXPECT_EQ(nullptr, pOwner);
}

} // namespace
