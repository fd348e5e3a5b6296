// The engine update asked for by an edit while the device is open (`RequestRebuild`): the next
// render pass wakes the worker, which runs the update while the caller waits; with no buffer
// coming (the card stopped), the wait times out and the update runs on the caller.

#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "InstrumentClassIds.h"
#include "ManualClock.h"
#include "RenderThrottleWake.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace enginetest;

namespace
{
    // An open device over an on-demand card (buffers come only when the test runs them) and a
    // document with its graph.
    class TransportRebuildTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.UseSpeakers(1 << 20);
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDocument = m_engine.MakeDocument();
            BOOL bRanHere = FALSE;
            ASSERT_EQ(S_OK, Transport()->RequestRebuild(&bRanHere));
            ASSERT_TRUE(Transport()->IsDeviceOpen());
        }

        CTransport* Transport() const { return m_engine.Transport(); }

        // A track without an instrument, added: the topology waits for the update.
        CTrack* AddTrack()
        {
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_NullSynth, u"", &pTrack));
            EXPECT_EQ(S_OK, m_pDocument->AddTrack(pTrack, nullptr));
            EXPECT_TRUE(SUCCEEDED(m_pDocument->InvalidateTopology()));
            EXPECT_TRUE(m_pDocument->IsTopologyDirty());
            EXPECT_EQ(nullptr, m_pDocument->FindSourceFilter(pTrack));
            return pTrack;
        }

        // The request on a thread of its own (the main window's tick); done once it returned.
        void StartRequest()
        {
            // A request while the worker is still busy (the play's own update, say) is refused
            // at once: the test's request comes once the worker is idle.
            ASSERT_TRUE(Waits::Until([&] { return Transport()->IsBusy() == 0; }));
            m_bDone = false;
            m_requester = std::thread([this] {
                m_hr = Transport()->RequestRebuild(&m_bRanHere);
                m_bDone = true;
            });
        }
        // True once the request returned; until then nudge (a buffer, the clock moved on) is
        // done again every 20 ms of real time. Other threads wait on the manual clock too, so
        // the wait a test saw counted need not be the caller's.
        template <typename TNudge>
        bool UntilDone(TNudge nudge)
        {
            auto next = std::chrono::steady_clock::now();
            return Waits::Until([&] {
                if (m_bDone.load())
                    return true;
                if (std::chrono::steady_clock::now() >= next)
                {
                    nudge();
                    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                }
                return false;
            });
        }
        void JoinRequest()
        {
            if (m_requester.joinable())
                m_requester.join();
        }
        void TearDown() override { JoinRequest(); }

        CEngineHarness m_engine;
        CMidiDoc* m_pDocument = nullptr;
        std::thread m_requester;
        std::atomic<bool> m_bDone{false};
        HRESULT m_hr = E_FAIL;
        BOOL m_bRanHere = TRUE;
    };
}

TEST_F(TransportRebuildTest, WhileBuffersRunTheWorkerUpdatesAndTheCallerWaitsForIt)
{
    ManualClock clock;  // the caller's wait for the worker is seen on it
    ASSERT_EQ(S_OK, Transport()->Play());
    EXPECT_EQ(2, m_engine.RunBuffers(2));
    CTrack* pTrack = AddTrack();
    const size_t nWaits = clock.PendingWaits();
    StartRequest();
    ASSERT_TRUE(clock.WaitForWaits(nWaits + 1));
    // The next buffer hands the update to the worker, which runs it while the caller waits.
    // Other threads wait on the clock too, so the caller's wait may not be the one counted:
    // buffers come until the caller is done.
    ASSERT_TRUE(UntilDone([&] { m_engine.RunBuffers(1); }));
    JoinRequest();
    EXPECT_EQ(S_OK, m_hr);
    EXPECT_FALSE(m_bRanHere);
    EXPECT_FALSE(m_pDocument->IsTopologyDirty());
    EXPECT_NE(nullptr, m_pDocument->FindSourceFilter(pTrack));
    EXPECT_TRUE(Transport()->IsPlaying());
    EXPECT_EQ(10, m_engine.RunBuffers(10));
    EXPECT_FALSE(Transport()->IsHalted());
    EXPECT_EQ(S_OK, Transport()->Stop());
}

TEST_F(TransportRebuildTest, WithTheCardStoppedTheWaitTimesOutAndTheCallerUpdates)
{
    ManualClock clock;
    CTrack* pTrack = AddTrack();
    size_t nWaits = clock.PendingWaits();
    StartRequest();
    ASSERT_TRUE(clock.WaitForWaits(nWaits + 1));
    // No buffer comes: the caller's wait for the worker runs out, and the caller updates. Other
    // threads wait on the clock too, so the caller's wait may not be the one counted: the time
    // moves on until the caller is done.
    ASSERT_TRUE(UntilDone([&] { clock.AdvanceBy(std::chrono::milliseconds(5001)); }));
    JoinRequest();
    EXPECT_EQ(S_OK, m_hr);
    EXPECT_TRUE(m_bRanHere);
    EXPECT_FALSE(m_pDocument->IsTopologyDirty());
    EXPECT_NE(nullptr, m_pDocument->FindSourceFilter(pTrack));

    // The buffers come again: the request that timed out does not wake the worker, and the next
    // request waits for its own update, not for a stale one.
    EXPECT_EQ(3, m_engine.RunBuffers(3));
    CTrack* pSecond = AddTrack();
    nWaits = clock.PendingWaits();
    StartRequest();
    ASSERT_TRUE(clock.WaitForWaits(nWaits + 1));
    ASSERT_TRUE(UntilDone([&] { m_engine.RunBuffers(1); }));
    JoinRequest();
    EXPECT_EQ(S_OK, m_hr);
    EXPECT_FALSE(m_bRanHere);
    EXPECT_FALSE(m_pDocument->IsTopologyDirty());
    EXPECT_NE(nullptr, m_pDocument->FindSourceFilter(pSecond));
}

// A change marked from the UI thread while the engine's worker rebuilds (an edit that takes no
// graph lock, as a send switched) may be one the rebuild did not see: the topology stays dirty
// for the next update, which rebuilds it. The rebuild here waits for lock B, which the test holds,
// halfway (its stop of the rendering), so the change comes while it runs.
TEST_F(TransportRebuildTest, AChangeMarkedWhileTheWorkerRebuildsIsRebuiltAtTheNextUpdate)
{
    ASSERT_EQ(S_OK, m_pDocument->InvalidateTopologyAndStop());
    CCritSecPtr& lockB = Transport()->GetLockB();
    lockB.Lock();
    HRESULT hrRebuild = E_FAIL;
    std::thread worker([&] { hrRebuild = m_pDocument->RebuildTopology(); });
    ASSERT_TRUE(Waits::Until([] { return GetRenderSharedLockWaiters() > 0; }));
    const LONG lInvalidations = m_pDocument->GetTopologyInvalidationCount();
    EXPECT_EQ(S_FALSE, m_pDocument->InvalidateTopology());   // marked dirty already
    lockB.Unlock();
    worker.join();
    EXPECT_EQ(S_OK, hrRebuild);
    EXPECT_TRUE(m_pDocument->IsTopologyDirty());
    EXPECT_EQ(lInvalidations, m_pDocument->GetTopologyInvalidationCount());
    EXPECT_EQ(S_OK, Transport()->UpdateEngine());
    EXPECT_FALSE(m_pDocument->IsTopologyDirty());
}
