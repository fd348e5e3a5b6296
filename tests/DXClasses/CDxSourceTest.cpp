// Source filters and the buffer renderer: copy modes, deferred silence, held samples, and
// device frame counts larger than a graph buffer.

#include "CDxBufRenderer.h"
#include "CDxBufRendererInputPin.h"
#include "GraphTestFilters.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graphtest;

namespace
{
// Pushes device input through a source filter into the graph's buffer renderer and inspects what
// the renderer keeps. ProduceBuffer fills a buffer from the renderer's allocator according to the
// copy mode and delivers it; the test then reads it with GetHeldSample or GetSilentSample and
// drops it with TakeSample. Wire has to come before the first ProduceBuffer of a copying source,
// as it makes the connection and commits the allocator. Teardown drops any kept sample before the
// renderer and graph go away.
class SourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        m_pGraph = std::make_unique<CDxFilterGraph>(&hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(m_pGraph->CreateBufRenderer(&m_pRenderer), S_OK);
        ASSERT_EQ(m_pGraph->AddFilter(m_pRenderer, u"Render"), S_OK);
    }
    void TearDown() override
    {
        // A test sets at most one of the two sources, and either is removed and released in the
        // same way.
        CDxSource* pSource = m_pSource != nullptr ? m_pSource : m_pPlain;
        if (pSource != nullptr)
        {
            m_pGraph->RemoveFilter(pSource);
            EXPECT_EQ(pSource->Release(), 0u);
        }
        m_pRenderer->TakeSample();
        m_pGraph->RemoveFilter(m_pRenderer);
        EXPECT_EQ(m_pRenderer->Release(), 0u);
        m_pGraph.reset();
    }
    // A source of the given copy mode feeding the renderer: it draws from the renderer
    // allocator, which is committed.
    void Wire(int copyMode)
    {
        m_pSource = CCopySource::Create(m_pGraph.get(), copyMode);
        ASSERT_EQ(m_pGraph->AddFilter(m_pSource, u"Source"), S_OK);
        ASSERT_EQ(m_pGraph->ConnectFilters(m_pSource, 0, m_pRenderer, 0), S_OK);
        ASSERT_EQ(m_pGraph->CommitRendererAllocator(), S_OK);
    }

    std::unique_ptr<CDxFilterGraph> m_pGraph;
    CDxBufRenderer* m_pRenderer = nullptr;
    CCopySource* m_pSource = nullptr;
    CDxSource* m_pPlain = nullptr;
};
} // namespace

TEST_F(SourceTest, CopyModesPickTheChannelsOfTheDeviceInput)
{
    // Mode 1 copies the left input to both channels, mode 2 the right, and mode 3 keeps each in
    // its place. The input is 0.1 on the left and 0.7 on the right in every frame, so a swapped or
    // mixed channel shows at once.
    struct Case
    {
        int mode;
        float left;
        float right;
    } cases[] = {{1, 0.1f, 0.1f}, {2, 0.7f, 0.7f}, {3, 0.1f, 0.7f}};
    Wire(1);
    std::vector<float> input(441 * 2);
    for (size_t i = 0; i < input.size(); i += 2)
    {
        input[i] = 0.1f;
        input[i + 1] = 0.7f;
    }
    for (const Case& c : cases)
    {
        m_pSource->m_copyMode = c.mode;
        ASSERT_EQ(m_pSource->ProduceBuffer(0, input.data(), 441, FALSE), S_OK);
        ASSERT_TRUE(m_pRenderer->HasSample());
        BYTE* pData = nullptr;
        LONG frames = 0;
        ASSERT_EQ(m_pRenderer->GetHeldSample(&pData, &frames), S_OK);
        EXPECT_EQ(frames, 441);
        auto* pFloats = reinterpret_cast<const float*>(pData);
        for (LONG f = 0; f < frames; f++)
        {
            // Exact comparison is right here because the values are copied and not calculated.
            ASSERT_EQ(pFloats[f * 2], c.left) << "mode " << c.mode << " frame " << f;
            ASSERT_EQ(pFloats[f * 2 + 1], c.right) << "mode " << c.mode << " frame " << f;
        }
        // TakeSample answers FALSE when it dropped something and TRUE when there was nothing to
        // drop, as the call after the loop shows.
        EXPECT_FALSE(m_pRenderer->TakeSample());
        EXPECT_FALSE(m_pRenderer->HasSample());
    }
    EXPECT_TRUE(m_pRenderer->TakeSample());
}

TEST_F(SourceTest, SilenceStaysPendingAndTheRendererHoldsNothing)
{
    Wire(0);
    std::vector<float> input(441 * 2, 0.5f);
    // Mode 0 yields silence even from sounding input. Further down, a null input does the same in
    // mode 3.
    ASSERT_EQ(m_pSource->ProduceBuffer(0, input.data(), 441, FALSE), S_OK);
    EXPECT_FALSE(m_pRenderer->HasSample());
    m_pSource->m_copyMode = 3;
    ASSERT_EQ(m_pSource->ProduceBuffer(0, nullptr, 441, FALSE), S_OK);
    EXPECT_FALSE(m_pRenderer->HasSample());
    BYTE* pData = nullptr;
    LONG frames = 0;
    EXPECT_EQ(m_pRenderer->GetHeldSample(&pData, &frames), E_FAIL);
    // The silent buffer is kept aside: its frames, read as silence, are the mix's.
    ASSERT_TRUE(m_pRenderer->HasSilence());
    ASSERT_EQ(m_pRenderer->GetSilentSample(&pData, &frames), S_OK);
    EXPECT_EQ(frames, 441);
    auto* pFloats = reinterpret_cast<const float*>(pData);
    for (LONG i = 0; i < 2 * frames; i++)
        ASSERT_LT(std::fabs(pFloats[i]), 1e-6f) << i;
    // A sounding buffer replaces it; taking drops whichever is kept.
    ASSERT_EQ(m_pSource->ProduceBuffer(0, input.data(), 441, FALSE), S_OK);
    EXPECT_TRUE(m_pRenderer->HasSample());
    EXPECT_FALSE(m_pRenderer->HasSilence());
    m_pSource->m_copyMode = 0;
    ASSERT_EQ(m_pSource->ProduceBuffer(0, input.data(), 441, FALSE), S_OK);
    EXPECT_FALSE(m_pRenderer->HasSample());
    // FALSE although HasSample is false: the silent buffer was there to be dropped. The second
    // call finds neither kind and returns TRUE.
    EXPECT_FALSE(m_pRenderer->TakeSample());
    EXPECT_FALSE(m_pRenderer->HasSilence());
    EXPECT_TRUE(m_pRenderer->TakeSample());
}

// A stereo float frame takes 8 bytes, so a buffer has 441 * 8 + 32 = 3560 bytes. 445 frames need
// exactly 3560 and fit, while 446 need 3568 and are refused.
TEST_F(SourceTest, DeviceFrameCountsBeyondTheGraphBufferAreRefusedUnwritten)
{
    Wire(3);
    std::vector<float> input(4096 * 2, 0.25f);
    // A graph buffer holds 441 frames and 32 bytes: 445 frames fit, 446 do not.
    EXPECT_EQ(m_pSource->ProduceBuffer(0, input.data(), 446, FALSE), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(m_pSource->ProduceBuffer(0, input.data(), 4096, FALSE), VFW_E_BUFFER_OVERFLOW);
    // A negative count is rejected as a bad argument and not as an overflow.
    EXPECT_EQ(m_pSource->ProduceBuffer(0, input.data(), -1, FALSE), E_INVALIDARG);
    EXPECT_FALSE(m_pRenderer->HasSample());
    // Every sample went back to the pool.
    IMemAllocator* pAllocator = nullptr;
    m_pGraph->GetRendererAllocator(&pAllocator);
    LONG cFree = 0;
    static_cast<IMemAllocatorCallbackTemp*>(pAllocator)->GetFreeCount(&cFree);
    // A refused call that kept its buffer would leave the free count below the total, and repeated
    // refusals would drain the pool.
    EXPECT_EQ(cFree, m_pGraph->GetRendererBufferCount());
    pAllocator->Release();
    // The largest request that fits is delivered.
    EXPECT_EQ(m_pSource->ProduceBuffer(0, input.data(), 445, FALSE), S_OK);
    EXPECT_TRUE(m_pRenderer->HasSample());
}

TEST_F(SourceTest, APlainSourceNeverDeliversAndKeepsOnlyEngineAllocators)
{
    ASSERT_EQ(CDxSource::Create(m_pGraph.get(), &m_pPlain), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(m_pPlain, u"Source"), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(m_pPlain, 0, m_pRenderer, 0), S_OK);
    m_pGraph->CommitRendererAllocator();
    EXPECT_TRUE(m_pPlain->IsConnected());
    EXPECT_EQ(m_pPlain->ProduceBuffer(0, nullptr, 441, FALSE), E_NOTIMPL);

    IMemAllocator* pKit = nullptr;
    ASSERT_EQ(CreateMemoryAllocator(&pKit), S_OK);
    IMemAllocator* pKept = nullptr;
    // S_FALSE means the offered allocator was not taken. The source keeps the one it had, which
    // GetAllocator returns as a counted reference that must be released.
    EXPECT_EQ(m_pPlain->SetAllocator(pKit), S_FALSE);
    m_pPlain->GetAllocator(&pKept);
    EXPECT_NE(pKept, pKit);
    pKept->Release();
    pKit->Release();
}

TEST_F(SourceTest, HeldSampleFrameCountFollowsTheDataLength)
{
    Wire(3);
    std::vector<float> input(441 * 2, 0.5f);
    ASSERT_EQ(m_pSource->ProduceBuffer(0, input.data(), 441, FALSE), S_OK);
    BYTE* pData = nullptr;
    LONG frames = 0;
    // The count comes from the bytes in the sample and not from the buffer's size: 3528 / 8 = 441,
    // where the whole 3560-byte buffer would give 445.
    ASSERT_EQ(m_pRenderer->GetHeldSample(&pData, &frames), S_OK);
    EXPECT_EQ(frames, 441); // 3528 bytes of stereo float
}

TEST_F(SourceTest, AWarmedUpRenderPassNeitherAllocatesNorWaits)
{
    Wire(3);
    std::vector<float> input(441 * 2, 0.25f);
    // A failed ASSERT leaves only this lambda, not the test, and needs it to return void. Each
    // pass ends with TakeSample so that its buffer can be used again.
    auto pass = [&](REFERENCE_TIME t) {
        ASSERT_EQ(m_pSource->ProduceBuffer(t, input.data(), 441, FALSE), S_OK);
        BYTE* pData = nullptr;
        LONG frames = 0;
        ASSERT_EQ(m_pRenderer->GetHeldSample(&pData, &frames), S_OK);
        m_pRenderer->TakeSample();
    };
    // Four passes run first, so that anything set up on first use is done before counting. Times
    // advance by 100000 units of 100 ns, or 10 ms a pass.
    for (int i = 0; i < 4; ++i)
        pass(i * 100000);
    // Discards the counts of the warm-up, leaving the sixty passes that follow as the ones
    // measured.
    RenderChecks::Take();
    for (int i = 4; i < 64; ++i)
        pass(i * 100000);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
}
