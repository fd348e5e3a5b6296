// The buffer matcher in the program's own graph: created by class id, connected between a
// source and the buffer renderer, run from the sink, and rewired through deferred edits while
// another thread renders.

#include "CBufMatcher.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "FilterHarness.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using FilterHarness::CConstantSource;

// Lives as a fixture member, so the reference counts are fixed answers and no Release can delete
// it. Time stands at 0 and the advise calls are refused, so nothing in these tests can depend on
// real time passing.
class FakeClock : public IReferenceClock
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override { *ppv = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTime(REFERENCE_TIME* pTime) override { *pTime = 0; return S_OK; }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

// Builds the fixed half of the graph, matcher into renderer, and leaves the sources to each test.
// A pass starts at a source, goes through the matcher and ends as a mix held by the renderer, from
// where the test reads it.
class MatcherGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class object must be registered before CoCreateInstance below can find the matcher
        // by its class id; the cookie is kept to revoke it in TearDown.
        ASSERT_EQ(RegisterBufMatcherClass(&m_dwCookie), S_OK);
        HRESULT hr = E_FAIL;
        m_pGraph = std::make_unique<CDxFilterGraph>(&hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(m_pGraph->SetSyncSource(&m_clock), S_OK);
        ASSERT_EQ(m_pGraph->CreateBufRenderer(&m_pRenderer), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&m_pMatcher)),
                  S_OK);
        // This is a second counted reference to the same matcher, so TearDown releases both
        // pointers.
        ASSERT_EQ(m_pMatcher->QueryInterface(IID_IBufMatcherControl, reinterpret_cast<void**>(&m_pControl)), S_OK);
        ASSERT_EQ(m_pGraph->AddFilter(m_pRenderer, u"Render"), S_OK);
        ASSERT_EQ(m_pGraph->AddFilter(m_pMatcher, u"MainBusBufMatcher"), S_OK);
        ASSERT_EQ(m_pGraph->ConnectFilters(m_pMatcher, 0, m_pRenderer, 0), S_OK);
    }
    void TearDown() override
    {
        // The graph is stopped before anything is taken apart. Filters are then retired, removed
        // and released in that order while the graph still exists, and the class registration goes
        // last.
        m_pGraph->Stop();
        for (CDxSource* pSource : m_sources)
        {
            m_pGraph->RetireFilter(pSource);
            pSource->Release();
        }
        m_pGraph->RetireFilter(m_pMatcher);
        m_pGraph->RetireFilter(m_pRenderer);
        m_pRenderer->TakeSample();
        m_pGraph->RemoveRetiredFilters();
        m_pGraph->ReleaseRetiredFilters();
        m_pControl->Release();
        m_pMatcher->Release();
        m_pRenderer->Release();
        m_pGraph.reset();
        CoRevokeClassObject(m_dwCookie);
    }
    CConstantSource* AddSource(float value, LPCWSTR pName)
    {
        // The fixture keeps the reference and TearDown releases it, so tests must not release the
        // returned pointer. The source is in the graph but not yet connected.
        auto* pSource = FilterHarness::CreateSource<CConstantSource>(m_pGraph.get(), value);
        m_sources.push_back(pSource);
        EXPECT_EQ(m_pGraph->AddFilter(pSource, pName), S_OK);
        return pSource;
    }
    void CommitAllocators()
    {
        // The buffer count is set before the commit, since an allocator's properties are not
        // changed while it is committed. Both tests call this after connecting their first source
        // and before Run.
        ASSERT_EQ(m_pGraph->SetSourceAllocatorCount(8), S_OK);
        ASSERT_EQ(m_pGraph->CommitSourceAllocator(), S_OK);
        ASSERT_EQ(m_pGraph->CommitRendererAllocator(), S_OK);
    }
    // One render pass: every connected source produces a buffer; the held mix is read.
    float RenderOnce(bool* pHeld)
    {
        // Unconnected sources are skipped, so with two sources in the graph only the one wired to
        // the matcher produces.
        for (CDxSource* pSource : m_sources)
            if (pSource->IsConnected())
                pSource->ProduceBuffer(0, nullptr, m_pGraph->GetBufferFrames(), FALSE);
        std::vector<float> held;
        *pHeld = FilterHarness::TakeHeld(m_pRenderer, &held);
        // The negative results cannot be mistaken for audio here, because the sources send 0.25
        // and 0.5: -1 means nothing was held, -2 that the samples differ.
        if (!*pHeld)
            return -1.0f;
        // A source sends one constant value, so any sample unlike the first means the buffer was
        // put together from different data.
        for (float sample : held)
            if (sample != held[0])
                return -2.0f; // a torn buffer
        return held[0];
    }

    FakeClock m_clock;
    DWORD m_dwCookie = 0;
    std::unique_ptr<CDxFilterGraph> m_pGraph;
    CDxBufRenderer* m_pRenderer = nullptr;
    IBaseFilter* m_pMatcher = nullptr;
    IBufMatcherControl* m_pControl = nullptr;
    std::vector<CDxSource*> m_sources;
};
} // namespace

TEST_F(MatcherGraphTest, PassesTheSourceThroughToTheRendererWhenRunFromTheSink)
{
    CConstantSource* pSource = AddSource(0.25f, u"Src");
    ASSERT_EQ(m_pGraph->ConnectFilters(pSource, 0, m_pMatcher, 0), S_OK);
    CommitAllocators();
    ASSERT_EQ(m_pGraph->Run(), S_OK);
    FILTER_STATE state = State_Stopped;
    // Only the graph was told to run; the matcher and the source upstream of it must both have
    // followed.
    m_pMatcher->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    pSource->GetState(0, &state);
    EXPECT_EQ(state, State_Running);

    // The engine's calls on the control interface.
    EXPECT_EQ(m_pControl->SetBlockBytes(441 * 8), S_OK);
    EXPECT_EQ(m_pControl->SetLatencyBlocks(0), S_OK);
    EXPECT_EQ(m_pControl->Reset(), S_OK);
    EXPECT_EQ(m_pControl->Flush(), S_OK);

    for (int i = 0; i < 100; i++)
    {
        bool held = false;
        // 0.25 has an exact float form, so equality is enough. A hundred passes on eight source
        // buffers also need the buffers to be reused.
        ASSERT_EQ(RenderOnce(&held), 0.25f) << i;
        ASSERT_TRUE(held);
    }
    // The matcher can be restarted: removed and added again under its name (the renderer's
    // pin connects only while the graph is stopped).
    ASSERT_EQ(m_pGraph->Stop(), S_OK);
    // The fixture's own references keep the matcher alive while it is out of the graph. Both of
    // its connections have to be made again afterwards, input and output.
    ASSERT_EQ(m_pGraph->RemoveFilter(m_pMatcher), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(m_pMatcher, u"MainBusBufMatcher"), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(pSource, 0, m_pMatcher, 0), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(m_pMatcher, 0, m_pRenderer, 0), S_OK);
    ASSERT_EQ(m_pGraph->Run(), S_OK);
    bool held = false;
    EXPECT_EQ(RenderOnce(&held), 0.25f);
}

TEST_F(MatcherGraphTest, DeferredRewiringWhileAnotherThreadRendersDeliversWholeBuffers)
{
    CConstantSource* pFirst = AddSource(0.25f, u"First");
    CConstantSource* pSecond = AddSource(0.5f, u"Second");
    ASSERT_EQ(m_pGraph->ConnectFilters(pFirst, 0, m_pMatcher, 0), S_OK);
    CommitAllocators();
    ASSERT_EQ(m_pGraph->Run(), S_OK);

    // The document's graph lock: the render thread only tries it and renders silence while
    // the rebuild holds it.
    CCritSec csDocGraph;
    // The render thread writes the counters while the test thread polls them, hence atomics.
    // Silence covers both a missed lock and a pass that left nothing held.
    std::atomic<bool> stop{false};
    std::atomic<int> firstCount{0}, secondCount{0}, silentCount{0}, badCount{0};
    std::thread render([&] {
        while (!stop.load())
        {
            // The lock is held for the whole pass, so a rebuild falls between two passes and never
            // inside one. Trying instead of waiting keeps the render thread from blocking on a
            // rebuild.
            if (!csDocGraph.TryLock())
            {
                ++silentCount;
                std::this_thread::yield();
                continue;
            }
            bool held = false;
            float value = RenderOnce(&held);
            csDocGraph.Unlock();
            if (!held)
                ++silentCount;
            else if (value == 0.25f)
                ++firstCount;
            else if (value == 0.5f)
                ++secondCount;
            else
                ++badCount;
        }
    });

    // The wait reports a timeout with EXPECT, so the test carries on to the point where the thread
    // is joined.
    auto waitFor = [](std::atomic<int>& counter, int atLeast) { EXPECT_TRUE(Waits::Until([&] { return counter.load() >= atLeast; })); };
    for (int round = 0; round < 20; round++)
    {
        // Each round waits until the connected source has been heard again before replacing it.
        // The totals rise by 5 per turn: round 0 wants 5 from the first, round 1 wants 5 from the
        // second, round 2 wants 10 from the first, and round 19 wants 50 from the second.
        waitFor(round % 2 == 0 ? firstCount : secondCount, (round / 2 + 1) * 5);
        CConstantSource* pFrom = round % 2 == 0 ? pFirst : pSecond;
        CConstantSource* pTo = round % 2 == 0 ? pSecond : pFirst;
        // The change is handed to the graph while audio runs ...
        ASSERT_EQ(m_pGraph->DeferDisconnect(GetOutputPin(pFrom, 0), pFrom), S_OK);
        // ... and worked off by the rebuild under the document's graph lock.
        csDocGraph.Lock();
        // The old connection has to be gone before the next line, because both sources use the
        // matcher's input pin 0.
        m_pGraph->FlushDeferredDisconnects();
        ASSERT_EQ(m_pGraph->ConnectFilters(pTo, 0, m_pMatcher, 0), S_OK);
        // The allocator is decommitted so that its count can be set for the new wiring, then
        // committed again before the lock is let go and rendering resumes.
        m_pGraph->DecommitSourceAllocator();
        m_pGraph->SetSourceAllocatorCount(8);
        ASSERT_EQ(m_pGraph->CommitSourceAllocator(), S_OK);
        csDocGraph.Unlock();
    }
    // Twenty swaps, an even number, leave the first source connected. Round 18 already waited for
    // 50 of its buffers, so 55 needs fresh ones after the last swap.
    waitFor(firstCount, 55);
    stop = true;
    // Joining before the checks means the counters are final and no pass can run into TearDown.
    render.join();

    // Torn buffers, returned as -2, and any value other than 0.25 or 0.5 were counted here.
    EXPECT_EQ(badCount.load(), 0);
    EXPECT_GE(firstCount.load(), 50);
    EXPECT_GE(secondCount.load(), 50);
    EXPECT_TRUE(IsPinConnected(GetOutputPin(pFirst, 0)));
    EXPECT_FALSE(IsPinConnected(GetOutputPin(pSecond, 0)));
}
