// The render pass, observed at the sound card: the device formats it writes, the silence it
// answers while its locks are held elsewhere, the halt after 100 windows, loop wraps inside one
// buffer and a count-in that ends inside one; no allocation and no blocking lock after warm-up;
// a thread waiting for the pass's locks ends the load throttle's wait.

#include "CAppConfig.h"
#include "CAudioRenderer.h"
#include "CCommandHistory.h"
#include "CDxFilterGraph.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "CoreShellHooks.h"
#include "CRenderSharedLock.h"
#include "CTimeKeeper.h"
#include "EngineTestSupport.h"
#include "ManualClock.h"
#include "PathApi.h"
#include "RenderChecks.h"
#include "TestEnvironment.h"
#include "Waits.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

using namespace enginetest;

namespace
{

    std::vector<BYTE> ReadFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The song's tempo (BPM x 100) from tick 0.
    void SetTempo(CMidiDoc* pDocument, int nTempo)
    {
        CTempoMap& map = pDocument->GetSongTempoMap();
        map[0].m_nTempo = nTempo;
        map.RecalcStartTimes(0);
    }

    // Holds a lock of the engine on another thread for the life of the scope.
    class CHeldElsewhere
    {
    public:
        explicit CHeldElsewhere(CCritSecPtr& lock)
            : m_thread([this, &lock] {
                  lock.Lock();
                  m_bHeld = true;
                  while (!m_bRelease)
                      std::this_thread::yield();
                  lock.Unlock();
              })
        {
            while (!m_bHeld)
                std::this_thread::yield();
        }
        ~CHeldElsewhere()
        {
            m_bRelease = true;
            m_thread.join();
        }

    private:
        std::atomic<bool> m_bHeld{false};
        std::atomic<bool> m_bRelease{false};
        std::thread m_thread;
    };
}

TEST(TransportRenderTest, AGraphPlaysIntoAWaveFileInEveryDeviceFormat)
{
    struct Case
    {
        int nBits;
        int nKind;
        unsigned uCaps;
        int nSampleBytes;
        int nShift;   // where the 24-bit value sits in a 32-bit word
    };
    const Case cases[] = {
        {16, 0, 0x100, 2, 0}, {24, 0, 0x200, 3, 0}, {24, 1, 0x400, 4, 0}, {24, 2, 0x400, 4, 8},
        {32, 3, 0x800, 4, 0}, {32, 4, 0x800, 4, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nBits << " bits, kind " << c.nKind);
        const std::string host = TestEnvironment::ScratchDir() + "/played-" + std::to_string(c.nBits) + "-" +
                                 std::to_string(c.nKind) + ".wav";
        {
            CEngineHarness engine;
            engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", c.uCaps));
            engine.ProfileWdm();
            GetAppConfig()->SetBitDepth(c.nBits);
            GetAppConfig()->Set24BitMode(c.nKind);
            ASSERT_EQ(S_OK, engine.Card(kDriverWdm).PlayIntoWaveFile(WindowsPathFromHost(host.c_str()).c_str()));
            engine.BringUpWithGraph();
            ASSERT_EQ(S_OK, engine.Transport()->Play());
            EXPECT_EQ(kWdmPrerollBuffers + 3, engine.RunBuffers(kWdmPrerollBuffers + 3));
            EXPECT_EQ(S_OK, engine.Transport()->Stop());
            engine.TearDown();
        }
        const std::vector<BYTE> file = ReadFileBytes(host);
        const size_t nPreroll = kWdmPrerollBuffers * 441;
        ASSERT_EQ(44u + (nPreroll + 3 * 441) * 2 * c.nSampleBytes, file.size());
        EXPECT_EQ(std::vector<BYTE>(nPreroll * 2 * c.nSampleBytes, 0),
                  std::vector<BYTE>(file.begin() + 44, file.begin() + 44 + static_cast<std::ptrdiff_t>(nPreroll * 2 * c.nSampleBytes)));
        for (size_t f = 0; f < 3 * 441; f += 37)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const size_t at = 44 + ((nPreroll + f) * 2 + ch) * c.nSampleBytes;
                const float v = (ch == 0 ? 1.0f : -1.0f) * CSignalSource::Value(static_cast<LONGLONG>(f));
                if (c.nBits == 16)
                {
                    const SHORT s = static_cast<SHORT>(file[at] | (file[at + 1] << 8));
                    EXPECT_NEAR(v * 32767.0f, s, 2.0) << f;  // dithered
                    continue;
                }
                INT32 x = 0;
                if (c.nSampleBytes == 3)
                    x = (static_cast<INT32>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16)) << 8) >> 8;
                else
                    std::memcpy(&x, &file[at], 4);
                EXPECT_EQ(static_cast<INT32>(static_cast<UINT32>(std::lrint(v * 8388607.0)) << c.nShift), x) << f;
            }
        }
    }
}

TEST(TransportRenderTest, LocksHeldElsewhereGiveCountedSilentBuffers)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, engine.RunBuffers(1));
    EXPECT_EQ(0, pTransport->GetSilentBufferCount());
    // Lock A, the graph lock, lock B: every buffer silent and counted.
    CCritSecPtr* locks[] = {&pTransport->GetLockA(), &engine.Document()->GetGraphLock(), &pTransport->GetLockB()};
    LONG lExpected = 0;
    for (CCritSecPtr* pLock : locks)
    {
        CHeldElsewhere held(*pLock);
        engine.Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(kWdmPrerollBuffers + 2, engine.RunBuffers(kWdmPrerollBuffers + 2));
        lExpected += kWdmPrerollBuffers + 2;
        EXPECT_EQ(lExpected, pTransport->GetSilentBufferCount());
        // The last two played are the first two rendered under the lock.
        const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
        const std::vector<BYTE> silent(played.end() - 2 * 441 * 4, played.end());
        EXPECT_EQ(std::vector<BYTE>(silent.size(), 0), silent);
    }
    // The renderer's lock: the three others were taken, so the earlier gap is over; the
    // buffer is silent and counted anew.
    {
        CHeldElsewhere held(pTransport->GetAudioRenderer()->GetLock());
        engine.Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(2, engine.RunBuffers(2));
        EXPECT_EQ(1, pTransport->GetSilentBufferCount());
        // Played two buffers later, after the silent ones of the graph lock's turn.
        engine.Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(kWdmPrerollBuffers, engine.RunBuffers(kWdmPrerollBuffers));
        const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(std::vector<BYTE>(played.size(), 0), played);
    }
    // The first rendered buffer ends the gap.
    EXPECT_EQ(1, engine.RunBuffers(1));
    EXPECT_EQ(0, pTransport->GetSilentBufferCount());
    EXPECT_EQ(S_OK, pTransport->Stop());
}

TEST(TransportRenderTest, AGraphThatStopsDeliveringHaltsTheEngineAfterNinetyNineWindows)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers();
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, engine.RunBuffers(1));
    const LONG lBefore = engine.Source()->GetDeliveries();
    engine.Source()->SetFailing(TRUE);
    EXPECT_EQ(1, engine.RunBuffers(1));
    EXPECT_EQ(99, engine.Source()->GetDeliveries() - lBefore);
    EXPECT_TRUE(pTransport->IsHalted());
    // Every later buffer is silent.
    EXPECT_EQ(kWdmPrerollBuffers, engine.RunBuffers(kWdmPrerollBuffers));
    engine.Card(kDriverWdm).PlayIntoMemory(1 << 20);
    EXPECT_EQ(2, engine.RunBuffers(2));
    const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
    EXPECT_EQ(std::vector<BYTE>(played.size(), 0), played);
    EXPECT_EQ(99, engine.Source()->GetDeliveries() - lBefore);
    // The message, once per run of the program.
    EXPECT_EQ(E_FAIL, pTransport->UpdateEngine());
    EXPECT_EQ(E_FAIL, pTransport->UpdateEngine());
    EXPECT_EQ(1, Ui().Count(IDS_ENGINE_HALTED));
}

// A halt is not for good: Play tries again at once, and a change of the topology (an edit) is
// rebuilt into a graph started afresh. Until then the engine stays silent, the update refuses
// and the message shows once for that halt; the next halt shows it again.
TEST(TransportRenderTest, AHaltEndsAtPlayOrAtTheNextTopologyChange)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    CSignalSource* pSource = engine.Source();
    auto halt = [&] {
        pSource->SetFailing(TRUE);
        EXPECT_EQ(1, engine.RunBuffers(1));
        ASSERT_TRUE(pTransport->IsHalted());
        pSource->SetFailing(FALSE);
        EXPECT_EQ(E_FAIL, pTransport->UpdateEngine());
        const LONG lBefore = pSource->GetDeliveries();
        EXPECT_EQ(3, engine.RunBuffers(3));
        EXPECT_EQ(lBefore, pSource->GetDeliveries());
    };
    // The card hears the source again: the last buffers it played are the signal.
    auto expectHeard = [&] {
        const LONG lBefore = pSource->GetDeliveries();
        engine.Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(kWdmPrerollBuffers + 2, engine.RunBuffers(kWdmPrerollBuffers + 2));
        EXPECT_FALSE(pTransport->IsHalted());
        EXPECT_EQ(kWdmPrerollBuffers + 2, pSource->GetDeliveries() - lBefore);
        const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
        int nPeak = 0;
        for (size_t f = kWdmPrerollBuffers * 441; f < played.size() / 4; ++f)
            nPeak = std::max(nPeak, std::abs(static_cast<int>(Sample16(played, f, 1, 0, 0))));
        EXPECT_GT(nPeak, 16000);
    };
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, engine.RunBuffers(1));

    ASSERT_NO_FATAL_FAILURE(halt());
    EXPECT_EQ(1, Ui().Count(IDS_ENGINE_HALTED));
    // Play: the engine renders again at once, and the graph is rebuilt afresh at the next
    // update.
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_FALSE(pTransport->IsHalted());
    expectHeard();
    EXPECT_TRUE(engine.Document()->IsTopologyDirty());
    pTransport->UpdateEngine();
    EXPECT_FALSE(engine.Document()->IsTopologyDirty());
    expectHeard();

    ASSERT_NO_FATAL_FAILURE(halt());
    EXPECT_EQ(2, Ui().Count(IDS_ENGINE_HALTED));
    // An update without a change refuses; with one it ends the halt.
    EXPECT_EQ(E_FAIL, pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, engine.Document()->InvalidateTopology());
    pTransport->UpdateEngine();
    EXPECT_FALSE(pTransport->IsHalted());
    expectHeard();
    EXPECT_EQ(2, Ui().Count(IDS_ENGINE_HALTED));
    EXPECT_EQ(S_OK, pTransport->Stop());
}

// A mix that is silence is a block like any other: its frames reach the card as silence (the
// dither's least bits at most), one window per buffer, and the song goes on under it.
TEST(TransportRenderTest, ASilentMixPlaysAsSilenceAndTheSongGoesOnUnderIt)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    engine.Card(kDriverWdm).TakePlayed();
    ASSERT_EQ(S_OK, pTransport->Play());
    // Engine buffers 0 to 2 sound, 3 to 5 are silent, 6 sounds again (the card plays each
    // buffer after its preroll).
    EXPECT_EQ(3, engine.RunBuffers(3));
    const LONG lBefore = engine.Source()->GetDeliveries();
    engine.Source()->SetSilent(TRUE);
    EXPECT_EQ(3, engine.RunBuffers(3));
    EXPECT_EQ(3, engine.Source()->GetDeliveries() - lBefore);
    EXPECT_FALSE(pTransport->IsHalted());
    engine.Source()->SetSilent(FALSE);
    EXPECT_EQ(kWdmPrerollBuffers + 1, engine.RunBuffers(kWdmPrerollBuffers + 1));
    EXPECT_FALSE(pTransport->IsHalted());
    EXPECT_EQ(S_OK, pTransport->Stop());

    const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
    const size_t nPreroll = kWdmPrerollBuffers * 441;
    ASSERT_GE(played.size() / 4, nPreroll + 7 * 441);
    for (size_t f = 0; f < 7 * 441; ++f)
    {
        const bool bSilent = f >= 3 * 441 && f < 6 * 441;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v = bSilent ? 0.0f : (ch == 0 ? 1.0f : -1.0f) * CSignalSource::Value(static_cast<LONGLONG>(f));
            ASSERT_NEAR(v * 32767.0f, Sample16(played, nPreroll + f, 1, 0, ch), 2.0) << "frame " << f;
        }
    }
}

// A new, empty project: only the document's lone source feeds the main bus, and it is silent.
// The device plays silence and the transport moves; the engine does not halt.
TEST(TransportRenderTest, AnEmptyProjectPlaysSilenceWithoutHalting)
{
    CEngineHarness engine;
    engine.UseSpeakers(1 << 20);
    ASSERT_EQ(S_OK, engine.BringUp());
    engine.MakeDocument();
    CTransport* pTransport = engine.Transport();
    BOOL bRanHere = FALSE;
    ASSERT_EQ(S_OK, pTransport->RequestRebuild(&bRanHere));
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    EXPECT_EQ(2, engine.RunBuffers(2));
    EXPECT_FALSE(pTransport->IsHalted());
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(10, engine.RunBuffers(10));
    EXPECT_FALSE(pTransport->IsHalted());
    EXPECT_GT(pTransport->GetCurrentTick(), 0);
    EXPECT_EQ(S_OK, pTransport->Stop());
    const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
    ASSERT_EQ(12u * 441 * 4, played.size());
    for (size_t f = 0; f < played.size() / 4; ++f)
        ASSERT_LE(std::abs(Sample16(played, f, 1, 0, 0)), 2) << "frame " << f;
    EXPECT_NE(E_FAIL, pTransport->UpdateEngine());
    EXPECT_EQ(0, Ui().Count(IDS_ENGINE_HALTED));
}

TEST(TransportRenderTest, ALoopShorterThanABufferWrapsSeveralTimesInIt)
{
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.Card(kDriverWdm).PlayIntoMemory(1 << 20);
    engine.ProfileWdm();
    GetAppConfig()->SetBufferMsec(200);   // 8820 frames
    ASSERT_EQ(S_OK, engine.BringUp());
    CMidiDoc* pDocument = engine.MakeDocument();
    SetTempo(pDocument, 100000);           // 1000 BPM: a quarter note is 2646 samples
    engine.Transport()->UpdateEngine();
    engine.BuildGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, 960, TRUE, FALSE));
    LONGLONG llEnd = 0;
    ASSERT_EQ(S_OK, pTransport->GetLoopSamples(nullptr, &llEnd));
    ASSERT_EQ(2646, llEnd);
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, engine.RunBuffers(1));
    // Three wraps in the buffer, each told to the MIDI recorder with the loop's ticks.
    ASSERT_NE(nullptr, FakeMidiRecorder());
    ASSERT_EQ(3u, FakeMidiRecorder()->m_wraps.size());
    EXPECT_EQ(std::make_pair(LONG{0}, LONG{960}), FakeMidiRecorder()->m_wraps[0]);
    // The audio repeats the loop's 2646 frames (played after the preroll).
    EXPECT_EQ(kWdmPrerollBuffers, engine.RunBuffers(kWdmPrerollBuffers));
    const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
    ASSERT_EQ((kWdmPrerollBuffers + 1) * 8820u * 4, played.size());
    const size_t nFirst = kWdmPrerollBuffers * 8820;
    for (size_t f : {size_t{0}, size_t{100}, size_t{2645}, size_t{2646}, size_t{2700}, size_t{5300}, size_t{8819}})
        EXPECT_NEAR(CSignalSource::Value(static_cast<LONGLONG>(f % 2646)) * 32767.0f, Sample16(played, nFirst + f, 1, 0, 0), 2.0) << f;
    // The windows' ticks never pass the loop end.
    for (LONG lStart : FakeMidiRecorder()->m_windowStarts)
        EXPECT_LT(lStart, 960);
    for (LONG lEnd : FakeMidiRecorder()->m_windowEnds)
        EXPECT_LE(lEnd, 960);
    EXPECT_EQ(S_OK, pTransport->Stop());
}

TEST(TransportRenderTest, ACountInEndsInsideABufferAndTheEventsStartAtTheCurrentTick)
{
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.ProfileWdm();
    GetAppConfig()->SetBufferMsec(7);      // 309 frames; one beat at 120 BPM is 22050 samples
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(309, pTransport->GetBufferFrames());
    ASSERT_NE(nullptr, FakeMidiRecorder());
    FakeMidiRecorder()->m_bRecording = TRUE;
    ASSERT_EQ(S_OK, pTransport->SetMetronomeMode(1));
    ASSERT_EQ(S_OK, pTransport->SetCountInBeats(1));
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_TRUE(pTransport->IsCountInPending());
    LONGLONG llEnd = 0;
    ASSERT_EQ(S_OK, pTransport->GetCountInEndSample(&llEnd));
    EXPECT_EQ(22050, llEnd);
    // 71 buffers (21939 frames) stay inside the count-in: no event window yet.
    EXPECT_EQ(71, engine.RunBuffers(71));
    EXPECT_TRUE(pTransport->IsCountInPending());
    EXPECT_TRUE(FakeMidiRecorder()->m_windowStarts.empty());
    // The 72nd ends it after 111 frames; the rest of that buffer plays the song from tick 0.
    EXPECT_EQ(1, engine.RunBuffers(1));
    EXPECT_FALSE(pTransport->IsCountInPending());
    ASSERT_FALSE(FakeMidiRecorder()->m_windowStarts.empty());
    EXPECT_EQ(0, FakeMidiRecorder()->m_windowStarts[0]);
    EXPECT_EQ(309 - 111, pTransport->GetAudioRenderer()->GetRenderedSamples());
    EXPECT_EQ(S_OK, pTransport->Stop());
}

TEST(TransportRenderTest, ThePassNeitherAllocatesNorBlocksAfterWarmUp)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 22);
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, 1920, TRUE, FALSE));
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(20, engine.RunBuffers(20));
    RenderChecks::Take();
    const LONG lThrottled = pTransport->GetThrottleSleeps();
    EXPECT_EQ(200, engine.RunBuffers(200));   // 2 s: the loop wraps
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    // The one wait the pass may make is the load throttle's sleep, when the loaded machine made
    // buffers take longer than their period.
    EXPECT_EQ(pTransport->GetThrottleSleeps() - lThrottled, counts.llBlockingWaits);
    EXPECT_EQ(0, pTransport->GetSilentBufferCount());
    EXPECT_EQ(S_OK, pTransport->Stop());
}

TEST(TransportRenderTest, ATempoSetWhilePlayingReachesTheLiveMapAfterTheNextBuffer)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    CMidiDoc* pDocument = engine.Document();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(2, engine.RunBuffers(2));
    const LONG lBefore = pTransport->GetRenderTick();
    ASSERT_GT(lBefore, 0);
    // Handed over, not applied: the song map and the live map keep 120 BPM until a buffer ran.
    ASSERT_EQ(S_OK, pDocument->SetTempoFromUi(lBefore, 24000));
    EXPECT_EQ(12000, pDocument->GetLiveTempoMap().TempoAtTick(lBefore + 1));
    EXPECT_EQ(1, engine.RunBuffers(1));
    const LONG lAt = pTransport->GetRenderTick();
    EXPECT_EQ(24000, pDocument->GetLiveTempoMap().TempoAtTick(lAt));
    EXPECT_EQ(12000, pDocument->GetLiveTempoMap().TempoAtTick(0));
    EXPECT_EQ(12000, pDocument->GetSongTempoMap().TempoAtTick(lAt));
    // The next buffer advances twice as many ticks as one at the old tempo.
    const LONG lSpanBefore = lAt - lBefore;
    EXPECT_EQ(1, engine.RunBuffers(1));
    EXPECT_NEAR(2 * lSpanBefore, pTransport->GetRenderTick() - lAt, 4);
    EXPECT_EQ(S_OK, pTransport->Stop());
}

// A tempo dragged just before Stop, with no buffer between: the stop takes it at its tick as the
// next buffer would have, so the song keeps it, and the next run plays the song's tempo from its
// first buffer and commits nothing of its own. (Run 1 sets 200 BPM; run 2 drags to 90 and
// stops at once; run 3 plays.)
TEST(TransportRenderTest, ATempoDraggedJustBeforeStopIsTheSongsAndNotTheNextRunsLeftover)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    CMidiDoc* pDocument = engine.Document();
    CCommandHistory* pHistory = GetCommandHistory();
    // Run 1: a change that a buffer took, committed at the stop.
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(2, engine.RunBuffers(2));
    ASSERT_EQ(S_OK, pDocument->SetTempoFromUi(pTransport->GetRenderTick(), 20000));
    EXPECT_EQ(1, engine.RunBuffers(1));
    ASSERT_EQ(S_OK, pTransport->Stop());
    ASSERT_EQ(20000, pDocument->GetSongTempoMap().TempoAtTick(0));
    // Run 2: dragged to 90 BPM, stopped before a buffer ran.
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(2, engine.RunBuffers(2));
    const int nCommands = pHistory->GetPosition();
    ASSERT_EQ(S_OK, pDocument->SetTempoFromUi(pTransport->GetRenderTick(), 9000));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_EQ(9000, pDocument->GetSongTempoMap().TempoAtTick(0));
    EXPECT_EQ(nCommands + 1, pHistory->GetPosition());
    EXPECT_EQ(9000, pDocument->GetLiveTempoMap().TempoAtTick(pTransport->GetCurrentTick()));
    // Run 3: the song's tempo from the first buffer on, and no change of its own to commit.
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, engine.RunBuffers(1));
    EXPECT_EQ(pDocument->GetSongTempoMap().TempoAtTick(0), pDocument->GetLiveTempoMap().TempoAtTick(pTransport->GetRenderTick()));
    EXPECT_TRUE(pDocument->GetRecordedTempoChanges().empty());
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_EQ(nCommands + 1, pHistory->GetPosition());
    EXPECT_EQ(9000, pDocument->GetSongTempoMap().TempoAtTick(0));
    pHistory->Clear();
}

// While the engine is overloaded the pass waits a little before a window, holding its locks. A
// thread that needs one of them (a locate from the transport bar, an edit of the document, the
// project's load) ends that wait: it returns on a clock that never moves, and the pass renders
// the next buffer as usual.
TEST(TransportRenderTest, AThreadWaitingForThePassLocksEndsTheThrottlesWait)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    CMidiDoc* pDocument = engine.Document();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(4, engine.RunBuffers(4));
    ManualClock clock;
    CTimeKeeper* pKeeper = pTransport->GetTimeKeeper();
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a locate", [&] { EXPECT_EQ(S_OK, pTransport->Locate(1920)); },
         [&] { EXPECT_EQ(1920, pTransport->GetCurrentTick()); }},
        {"an edit under the document's graph lock", [&] { EXPECT_EQ(S_OK, pDocument->InvalidateInstancesOfPattern(-1)); }, [] {}},
        {"the audio renderer's lock", [&] { CRenderSharedLock lock(pTransport->GetAudioRenderer()->GetLock().GetSection()); }, [] {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Buffers that took four periods each: the pass throttles.
        for (int i = 0; i < 20; ++i)
        {
            pKeeper->OnBufferStart();
            clock.AdvanceBy(std::chrono::milliseconds(40));
            pKeeper->OnBufferEnd();
        }
        ASSERT_GT(pKeeper->GetLoad() - pKeeper->GetSecondLoad(), 3.0f);
        const ULONGLONG ullNow = clock.ElapsedMs();
        const LONG lWaits = pTransport->GetThrottleSleeps();
        // The render thread renders until the buffer in which the throttle waited is done.
        std::atomic<bool> stop{false};
        std::thread render([&] {
            while (!stop && pTransport->GetThrottleSleeps() == lWaits && engine.RunBuffers(1) == 1)
            {
            }
        });
        if (!Waits::Until([&] { return pTransport->GetThrottleSleeps() != lWaits; }))
        {
            stop = true;
            render.join();
            break;
        }
        std::atomic<bool> done{false};
        std::thread caller([&] {
            c.call();
            done = true;
        });
        if (!Waits::Until([&] { return done.load(); }))
            clock.AdvanceBy(std::chrono::seconds(1));   // the wait ends on its own: the threads can go
        caller.join();
        render.join();
        EXPECT_EQ(ullNow, clock.ElapsedMs());
        c.check();
        // Buffers that took no time: the load falls, and the pass renders sound as usual.
        for (int i = 0; i < 60; ++i)
        {
            pKeeper->OnBufferStart();
            pKeeper->OnBufferEnd();
        }
        EXPECT_EQ(1, engine.RunBuffers(1));
        EXPECT_EQ(0, pTransport->GetSilentBufferCount());
    }
    EXPECT_EQ(S_OK, pTransport->Stop());
}

namespace
{
    // Runs the calling thread on one processor only; with bIdle, only when that processor has
    // nothing else to run.
    void RunOnProcessor(int nProcessor, bool bIdle)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(nProcessor, &set);
        EXPECT_EQ(0, pthread_setaffinity_np(pthread_self(), sizeof(set), &set));
        if (bIdle)
        {
            sched_param param{};
            EXPECT_EQ(0, pthread_setschedparam(pthread_self(), SCHED_IDLE, &param));
        }
    }

    int FirstAllowedProcessor()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            for (int n = 0; n < CPU_SETSIZE; ++n)
                if (CPU_ISSET(n, &set))
                    return n;
        return 0;
    }
}

// An overloaded engine renders its buffers back to back, and the lock lets in whichever thread
// comes first. A locate woke the pass from its throttle, but the next pass took the locks again
// before the locate's thread ran, and waited in its throttle on a clock that never moves, with
// nobody left to wake it. Here the locate's thread runs only when the render thread waits, on the
// same processor, so the next pass always comes first. A waiting thread now goes first: the
// passes give their buffers up until it holds the locks, and render as usual once it has left them.
TEST(TransportRenderTest, PassesBackToBackGiveWayToAThreadWaitingForTheirLocks)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers(1 << 20);
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(4, engine.RunBuffers(4));
    ManualClock clock;
    CTimeKeeper* pKeeper = pTransport->GetTimeKeeper();
    for (int i = 0; i < 20; ++i)
    {
        pKeeper->OnBufferStart();
        clock.AdvanceBy(std::chrono::milliseconds(40));
        pKeeper->OnBufferEnd();
    }
    ASSERT_GT(pKeeper->GetLoad() - pKeeper->GetSecondLoad(), 3.0f);
    const LONG lWaits = pTransport->GetThrottleSleeps();
    const int nProcessor = FirstAllowedProcessor();
    std::atomic<bool> done{false};
    std::atomic<LONG> lBuffers{0};
    // Every buffer takes four periods: each pass throttles. The clock moves between the passes,
    // never while one waits.
    std::thread render([&] {
        RunOnProcessor(nProcessor, false);
        while (!done)
        {
            pKeeper->OnBufferStart();
            clock.AdvanceBy(std::chrono::milliseconds(40));
            pKeeper->OnBufferEnd();
            if (engine.RunBuffers(1) != 1)
                break;
            ++lBuffers;
        }
    });
    ASSERT_TRUE(Waits::Until([&] { return pTransport->GetThrottleSleeps() != lWaits; }));
    std::thread caller([&] {
        RunOnProcessor(nProcessor, true);
        for (LONG lTick : {1920, 3840, 960})
            EXPECT_EQ(S_OK, pTransport->Locate(lTick));
        done = true;
    });
    const bool bLocated = Waits::Until([&] { return done.load(); });
    if (!bLocated)
    {
        done = true;
        clock.AdvanceBy(std::chrono::seconds(60));   // frees the threads of a failed run
    }
    caller.join();
    render.join();
    EXPECT_TRUE(bLocated);
    // The last locate held: the passes after it played on from there.
    EXPECT_GE(pTransport->GetCurrentTick(), 960);
    EXPECT_LT(pTransport->GetCurrentTick(), 1920);
    EXPECT_GT(lBuffers.load(), 0);
    EXPECT_EQ(S_OK, pTransport->Stop());
}

namespace
{
    // The views' tempo hint (WM_APP + 7, hint 4096), by where it came from.
    std::atomic<LONG> g_lHintsInRender{0};
    std::atomic<LONG> g_lHints{0};
    BOOL NoteHint(UINT uMessage, WPARAM wParam, LPARAM)
    {
        if (uMessage == 0x8007 && wParam == 4096)
            (IsInRender() ? g_lHintsInRender : g_lHints).fetch_add(1);
        return TRUE;
    }
}

// The transport bar's tempo dragged while playing, far more changes than the live map holds
// room for at the start: every pass that takes one changes only the live map; the disk reader's
// new plan and the window's messages come from the engine's worker, never the render path;
// no change is lost when the room runs out (the value waits while the worker grows the map,
// the latest one wins); and the passes neither allocate nor block.
TEST(TransportRenderTest, ATempoDraggedWhilePlayingKeepsTheRenderRulesAndLosesNoChange)
{
    g_lHintsInRender = 0;
    g_lHints = 0;
    const CoreShellHooks hooks = {nullptr, nullptr, &NoteHint, nullptr, nullptr, nullptr};
    SetCoreShellHooks(&hooks);
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CMidiDoc* pDocument = engine.Document();
        ASSERT_EQ(S_OK, pTransport->Play());
        EXPECT_EQ(20, engine.RunBuffers(20));
        RenderChecks::Take();
        const LONG lThrottled = pTransport->GetThrottleSleeps();
        // One change a buffer, each at a later tick: each adds a change to the live map.
        const int nChanges = static_cast<int>(CLiveTempoMap::kHeadroom) + 600;
        int nTempo = 6000;
        for (int i = 0; i < nChanges; ++i)
        {
            nTempo = 6000 + i * 10;
            ASSERT_EQ(S_OK, pDocument->SetTempoFromUi(pTransport->GetRenderTick(), nTempo));
            ASSERT_EQ(1, engine.RunBuffers(1));
        }
        // The last value is applied once the worker made room (it may still be growing).
        ASSERT_TRUE(Waits::Until([&] {
            engine.RunBuffers(1);
            return pDocument->GetLiveTempoMap().TempoAtTick(pTransport->GetRenderTick()) == nTempo;
        }));
        const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
        EXPECT_EQ(0, counts.llAllocations);
        EXPECT_EQ(pTransport->GetThrottleSleeps() - lThrottled, counts.llBlockingWaits);
        EXPECT_EQ(0, pTransport->GetSilentBufferCount());

        // Beyond the first room, in the order given: a value only ever gives way to a later one.
        const CLiveTempoMap& live = pDocument->GetLiveTempoMap();
        EXPECT_GT(live.GetCount(), static_cast<int>(CLiveTempoMap::kHeadroom) + 1);
        CTempo previous;
        ASSERT_EQ(S_OK, live.GetAt(0, &previous));
        for (int i = 1; i < live.GetCount(); ++i)
        {
            CTempo tempo;
            ASSERT_EQ(S_OK, live.GetAt(i, &tempo));
            EXPECT_LT(previous.m_nTick, tempo.m_nTick);
            if (i > 1)
            {
                EXPECT_LT(previous.m_nTempo, tempo.m_nTempo);
            }
            previous = tempo;
        }
        EXPECT_EQ(S_OK, pTransport->Stop());

        // The window and the views were told, from the worker.
        EXPECT_TRUE(Waits::Until([] {
            const auto posts = Posts();
            return g_lHints.load() > 0 && std::count(posts.begin(), posts.end(), std::make_pair(32775u, WPARAM(4096))) > 0;
        }));
        EXPECT_EQ(0, g_lHintsInRender.load());
    }
    SetCoreShellHooks(nullptr);
}

namespace
{
    // Holds the worker inside its post of the tempo hint until the test lets it go.
    std::mutex g_hintGate;
    std::condition_variable g_hintChanged;
    bool g_bHintHeld = false;
    bool g_bHintReleased = false;
    BOOL HoldHint(UINT uMessage, WPARAM wParam, LPARAM)
    {
        if (uMessage != 0x8007 || wParam != 4096 || IsInRender())
            return TRUE;
        std::unique_lock<std::mutex> lock(g_hintGate);
        g_bHintHeld = true;
        g_hintChanged.notify_all();
        g_hintChanged.wait(lock, [] { return g_bHintReleased; });
        return TRUE;
    }
}

// While the worker carries out what a tempo change left for it (here it is held up in the
// window's tempo hint), it holds no lock the render pass needs: the passes meanwhile sound.
TEST(TransportRenderTest, PassesWhileTheWorkerPostsATempoChangeAreNotSilenced)
{
    g_bHintHeld = false;
    g_bHintReleased = false;
    const CoreShellHooks hooks = {nullptr, nullptr, &HoldHint, nullptr, nullptr, nullptr};
    SetCoreShellHooks(&hooks);
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        ASSERT_EQ(S_OK, pTransport->Play());
        EXPECT_EQ(10, engine.RunBuffers(10));
        ASSERT_EQ(S_OK, engine.Document()->SetTempoFromUi(pTransport->GetRenderTick(), 9000));
        EXPECT_EQ(1, engine.RunBuffers(1));
        {
            std::unique_lock<std::mutex> lock(g_hintGate);
            ASSERT_TRUE(g_hintChanged.wait_for(lock, std::chrono::seconds(30), [] { return g_bHintHeld; }));
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(1, engine.RunBuffers(1));
            EXPECT_EQ(0, pTransport->GetSilentBufferCount()) << "pass " << i;
        }
        {
            std::lock_guard<std::mutex> lock(g_hintGate);
            g_bHintReleased = true;
        }
        g_hintChanged.notify_all();
        EXPECT_EQ(S_OK, pTransport->Stop());
    }
    SetCoreShellHooks(nullptr);
}
