// MIDI clock out over JACK: the engine plays on the virtual card under the test's clock and its
// clock output is a JACK peer's input port. At 120 and 177 BPM, playing from the song start
// through a one-bar loop and on past its wrap reaches the peer as Song Position 0 and Start, one
// clock per 40 ticks with none missing or repeated around the wrap, and Stop; playing again from
// the third beat sends Song Position 8 and Continue first.
#include "CMidiDoc.h"
#include "CMidiSyncGen.h"
#include "CTempoMap.h"
#include "CTransport.h"
#include "JackEngine.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<BYTE>;

    constexpr LONG kTicksPerClock = 40;   // 24 clocks a quarter note of 960 ticks
    constexpr LONG kLoopEnd = 3840;       // one bar of 4/4

    // The clocks due at a song position: those whose time it has passed by half a clock.
    LONG ClocksAt(LONG lTicks)
    {
        return (lTicks + kTicksPerClock / 2) / kTicksPerClock;
    }

    // The bytes as text, a run of clocks as one entry: "FC F2 00 00 FA F8x144 FC".
    std::string Describe(const Bytes& bytes)
    {
        std::string text;
        for (size_t i = 0; i < bytes.size();)
        {
            size_t n = 1;
            while (bytes[i] == 0xF8 && i + n < bytes.size() && bytes[i + n] == 0xF8)
                ++n;
            char entry[32];
            if (n > 1)
                std::snprintf(entry, sizeof(entry), "%02Xx%zu", bytes[i], n);
            else
                std::snprintf(entry, sizeof(entry), "%02X", bytes[i]);
            text += (text.empty() ? "" : " ") + std::string(entry);
            i += n;
        }
        return text;
    }

    std::string Expected(const std::string& head, LONG lClocks, const std::string& tail)
    {
        return head + " F8x" + std::to_string(lClocks) + " " + tail;
    }

    class SyncOutJackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp("syncpeer");
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(m_engine.peer->AddInput("clock"));
            const int nDevice = jackengine::FindOutputDevice(m_engine.peer->ClientName() + ":clock");
            ASSERT_GE(nDevice, 0) << "the peer's input is an output device";
            GetAppConfig()->SetMidiSyncOutputPort(nDevice);
            GetAppConfig()->SetSendMidiSPP(1);
            GetAppConfig()->SetSendMidiStartNeverContinue(0);
            // From here the engine's threads and the multimedia timer run on the test's clock.
            m_pClock = std::make_unique<ManualClock>();
            m_harness.BringUpWithGraph();
            m_pDoc = m_harness.Document();
            ASSERT_NE(nullptr, m_pDoc);
            m_pTransport = m_harness.Transport();
            ASSERT_EQ(441, m_pTransport->GetBufferFrames()) << "a buffer is one timer period";
            ASSERT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(1));
            ASSERT_EQ(S_OK, m_pTransport->SetLoop(0, kLoopEnd, TRUE, FALSE));
        }
        void TearDown() override
        {
            if (m_pClock)
                m_engine.TearDownUnder(*m_pClock);
            else
                m_engine.TearDown();
            m_pClock.reset();
        }

        // [test] One buffer rendered, then the clock moved on by a buffer's length (one timer
        // period); returns once the threads the move woke wait on the clock again. The clock
        // output's tick saw a position between the two answers.
        std::pair<LONG, LONG> Step()
        {
            const size_t nWaits = m_pClock->PendingWaits();
            EXPECT_EQ(1, m_harness.RunBuffers(1));
            const LONG lFrom = m_pTransport->GetPlayPosition(TRUE);
            m_pClock->AdvanceBy(std::chrono::milliseconds(10));
            EXPECT_TRUE(m_pClock->WaitForWaits(nWaits));
            return {lFrom, m_pTransport->GetPlayPosition(TRUE)};
        }

        // [test] Plays from the tick until the song wrapped (when bWrap) and has reached lUntil,
        // stopping where the last tick's clock count is certain; stops. The clocks due at the
        // stop, and everything the peer read.
        std::pair<LONG, Bytes> Play(LONG lFrom, bool bWrap, LONG lUntil)
        {
            EXPECT_EQ(S_OK, m_pTransport->LocateAndRestart(lFrom, TRUE));
            EXPECT_EQ(S_OK, m_pTransport->Play());
            bool bWrapped = !bWrap;
            LONG lLast = lFrom;
            LONG lClocks = -1;
            for (int i = 0; i < 10000 && lClocks < 0; ++i)
            {
                const auto [lLow, lHigh] = Step();
                bWrapped = bWrapped || lHigh < lLast;
                lLast = lHigh;
                if (bWrapped && lLow >= lUntil && ClocksAt(lLow) == ClocksAt(lHigh))
                    lClocks = ClocksAt(lHigh);
                // A few JACK cycles now and then, so a cycle never carries more than its buffer.
                if (i % 8 == 7)
                {
                    EXPECT_TRUE(m_engine.peer->WaitCycles(1));
                }
            }
            EXPECT_GE(lClocks, 0) << "the song never got there";
            // The clock output's tick may run behind the steps (the waits a step counts are the
            // engine's threads' as well as the tick's): the clocks due have all arrived before the
            // stop, which ends what is owed.
            const std::ptrdiff_t nDue = (bWrap ? kLoopEnd / kTicksPerClock : 0) + lClocks - ClocksAt(lFrom);
            Bytes bytes;
            auto clocks = [&] { return std::count(bytes.begin(), bytes.end(), BYTE{0xF8}); };
            for (int nQuiet = 0; lClocks >= 0 && clocks() < nDue && nQuiet < 30;)
            {
                const std::vector<CMidiPeerProcess::Event> events = m_engine.peer->AwaitReceived(1000);
                nQuiet = events.empty() ? nQuiet + 1 : 0;
                for (const CMidiPeerProcess::Event& event : events)
                    bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
            }
            EXPECT_EQ(S_OK, m_pTransport->Stop());
            for (;;)
            {
                const std::vector<CMidiPeerProcess::Event> events = m_engine.peer->AwaitReceived(1000);
                if (events.empty())
                    break;
                for (const CMidiPeerProcess::Event& event : events)
                    bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
                if (!bytes.empty() && bytes.back() == 0xFC)
                    break;
            }
            return {lClocks, bytes};
        }

        jackengine::CJackEngine m_engine;
        enginetest::CEngineHarness& m_harness = m_engine.harness;
        std::unique_ptr<ManualClock> m_pClock;
        CMidiDoc* m_pDoc = nullptr;
        CTransport* m_pTransport = nullptr;
    };
}

TEST_F(SyncOutJackTest, ClocksThroughALoopWrapAndTheSystemMessagesReachThePeerInOrder)
{
    for (int nTempo : {12000, 17700})
    {
        SCOPED_TRACE(nTempo);
        CTempoMap& tempo = m_pDoc->GetSongTempoMap();
        tempo[0].m_nTempo = nTempo;
        tempo.RecalcStartTimes(0);
        ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(kTicksPerClock * 6, TRUE));
        ASSERT_EQ(nTempo, m_pDoc->GetLiveTempoMap().TempoAtTick(0));
        // That locate's Song Position is read before the passes begin, so that it is not taken
        // for a pass's, and each pass's own locate is a move that sends its own.
        for (bool bSeen = false; !bSeen;)
        {
            const std::vector<CMidiPeerProcess::Event> events = m_engine.peer->AwaitReceived(1000);
            if (events.empty())
                break;
            for (const CMidiPeerProcess::Event& event : events)
                bSeen = bSeen || (!event.bytes.empty() && event.bytes.front() == 0xF2);
        }
        m_engine.peer->Received();
        // A pass that an xrun of the server disturbed (what a late cycle carried may be lost)
        // is played again: on a loaded machine under the sanitizers several passes in a row
        // can be disturbed.
        constexpr int kTries = 20;
        for (int nTry = 0;; ++nTry)
        {
            const int nXruns = m_engine.peer->Xruns();
            const auto [lClocks, bytes] = Play(0, true, kLoopEnd / 2);
            const auto [lContinued, continued] = Play(1920, false, 2880);
            // The locate sends the Song Position, the start only Start.
            const std::string wrapped = Expected("F2 00 00 FA", kLoopEnd / kTicksPerClock + lClocks, "FC");
            const std::string again = Expected("F2 08 00 FB", lContinued - ClocksAt(1920), "FC");
            if ((Describe(bytes) != wrapped || Describe(continued) != again) && m_engine.peer->Xruns() != nXruns && nTry + 1 < kTries)
                continue;
            EXPECT_EQ(wrapped, Describe(bytes));
            EXPECT_EQ(again, Describe(continued));
            break;
        }
    }
}
