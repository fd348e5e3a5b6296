// The disk reader's passes: the window, planning the cache's columns, and the frames of an
// event played from what the passes read into the disk cache.

#include "AudioEventTestSupport.h"
#include "CDiskReader.h"
#include "CDiskReaderDriver.h"
#include "EventObject.h"
#include "Waits.h"
#include "CDosFileSys.h"
#include "CFileRef.h"
#include "CRiffWaveFile.h"
#include "WaveFormats.h"
#include "DiskCache.h"
#include "CTransport.h"
#include "CAppConfig.h"
#include "FullDisk.h"
#include "ManualClock.h"
#include "ManualTimer.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    // An engine of tracks, each one list of audio events at their instance starts.
    class CFakeHost : public IDiskReaderHost
    {
    public:
        struct SClip
        {
            CAudEvent* event;
            LONGLONG start;
        };
        BOOL IsRunning() override { return running.load(); }
        BOOL IsDocumentRateCurrent() override
        {
            ++rateQueries;
            return TRUE;
        }
        LONG GetBufferFrames() override { return 512; }
        LONG GetSampleRate() override { return 44100; }
        int GetBitDepth() override { return 16; }
        BOOL GetLoop(LONGLONG* pllStart, LONGLONG* pllEnd) override
        {
            *pllStart = loopStart;
            *pllEnd = loopEnd;
            return loop;
        }
        HANDLE GetDiskEvent() override { return diskEvent; }
        // The driver's thread asks once each time round, before it waits.
        BOOL IsRecordingAudio() override
        {
            ++looks;
            return FALSE;
        }
        void SetDiskReadError() override { ++readErrors; }
        void SetDiskWriteError() override { ++writeErrors; }
        int GetAudioTrackCount() override { return static_cast<int>(tracks.size()); }
        void PrepareTrack(int, LONGLONG, BOOL) override {}
        void EnumTrackRegions(int nTrack, LONGLONG llPosition, LONGLONG llFrames, LONG lChunk, PFN_DISK_REGION pfn,
                              void* pContext) override
        {
            for (const SClip& clip : tracks[static_cast<size_t>(nTrack)])
            {
                const LONGLONG a = std::max(llPosition, clip.start);
                const LONGLONG b = std::min(llPosition + llFrames + lChunk, clip.start + clip.event->GetLength());
                if (a >= b)
                    continue;
                clip.event->GetData()->ForEachRegion(static_cast<LONG>(a - clip.start), static_cast<LONG>(b - clip.start),
                                                     clip.event->GetLength(), pfn, pContext);
            }
        }
        void EnumTrackClips(int nTrack, PFN_DISK_CLIP pfn, void* pContext) override
        {
            for (const SClip& clip : tracks[static_cast<size_t>(nTrack)])
            {
                for (int i = 0; i < clip.event->GetSegmentCount(); ++i)
                {
                    const CAudSegment* s = clip.event->GetSegment(i);
                    if (s->pFile)
                        pfn(pContext, s->pFile->GetWaveFile(), s->lOffset, clip.start + s->lStart, s->lLength);
                }
            }
        }
        void ResetTrackPlayers() override {}

        std::vector<std::vector<SClip>> tracks;
        BOOL loop = FALSE;
        LONGLONG loopStart = 0;
        LONGLONG loopEnd = 0;
        int readErrors = 0;
        int writeErrors = 0;
        HANDLE diskEvent = nullptr;
        std::atomic<BOOL> running{TRUE};
        std::atomic<int> rateQueries{0};
        std::atomic<int> looks{0};
    };

    // A host whose next pass on its own thread stays in the track's regions until let go.
    class CHeldHost : public CFakeHost
    {
    public:
        void EnumTrackRegions(int nTrack, LONGLONG llPosition, LONGLONG llFrames, LONG lChunk, PFN_DISK_REGION pfn,
                              void* pContext) override
        {
            std::unique_lock lock(mutex);
            if (hold)
            {
                inPass = true;
                changed.notify_all();
                changed.wait(lock, [&] { return !hold; });
            }
            lock.unlock();
            CFakeHost::EnumTrackRegions(nTrack, llPosition, llFrames, lChunk, pfn, pContext);
        }
        // Marks the engine running and owes the driver's thread a pass, which it holds inside:
        // true once the thread is in it.
        bool HoldThePassOwed(CDiskReaderDriver& driver)
        {
            {
                std::lock_guard lock(mutex);
                hold = true;
            }
            running = TRUE;
            if (driver.OnRenderWindow(driver.GetReader()->GetWindowFrames()) != S_OK)  // the thread woken
                return false;
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::milliseconds(Waits::kDefaultMs), [&] { return inPass; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        bool inPass = false;
    };

    // A host whose next enumeration of one track, of its regions (a pass) or of its clips
    // (planning), or whose next count of the tracks (kAtTrackCount), stays inside until let go;
    // other calls meanwhile go on.
    class CTrackHeldHost : public CFakeHost
    {
    public:
        static constexpr int kAtTrackCount = -2;
        explicit CTrackHeldHost(int nHeldTrack) : m_nHeldTrack(nHeldTrack) {}
        int GetAudioTrackCount() override
        {
            Stay(kAtTrackCount);
            return CFakeHost::GetAudioTrackCount();
        }
        void EnumTrackRegions(int nTrack, LONGLONG llPosition, LONGLONG llFrames, LONG lChunk, PFN_DISK_REGION pfn,
                              void* pContext) override
        {
            Stay(nTrack);
            CFakeHost::EnumTrackRegions(nTrack, llPosition, llFrames, lChunk, pfn, pContext);
        }
        void EnumTrackClips(int nTrack, PFN_DISK_CLIP pfn, void* pContext) override
        {
            Stay(nTrack);
            CFakeHost::EnumTrackClips(nTrack, pfn, pContext);
        }
        void Hold()
        {
            std::lock_guard lock(m_mutex);
            m_bHold = true;
            m_bInside = false;
        }
        // True once an enumeration of the held track is inside.
        bool WaitInside()
        {
            std::unique_lock lock(m_mutex);
            return m_changed.wait_for(lock, std::chrono::milliseconds(Waits::kDefaultMs), [&] { return m_bInside; });
        }
        void LetGo()
        {
            {
                std::lock_guard lock(m_mutex);
                m_bHold = false;
            }
            m_changed.notify_all();
        }

    private:
        void Stay(int nTrack)
        {
            std::unique_lock lock(m_mutex);
            if (!m_bHold || m_bInside || nTrack != m_nHeldTrack)
                return;
            m_bInside = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_bHold; });
        }
        const int m_nHeldTrack;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_bHold = false;
        bool m_bInside = false;
    };

    // Renders an event's frames [start, end) from the disk cache as stereo floats.
    std::vector<float> Play(CAudEvent* pEvent, LONG start, LONG end, int channels = 2)
    {
        std::vector<float> out(static_cast<size_t>(end - start) * channels);
        AudMixContext context{};
        context.nOutputChannels = channels;
        context.fGain = 1.0f;
        EXPECT_EQ(1, pEvent->GetData()->MixInto(start, end, out.data(), nullptr, 0, MixPieceIntoOutput, &context, 0,
                                                pEvent->GetLength(), -1));
        return out;
    }
}

TEST(DiskReaderTest, PlanningCountsTheChannelsPlayingAtOnce)
{
    GetFileSys();
    ASSERT_TRUE(ResizeDiskCache(4));
    const std::string folder = Folder();
    const std::string wav = IndexWave(folder, "plan", 10000, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 10000}});
    CFakeHost host;
    CDiskReader reader(&host);
    EXPECT_EQ(65536, reader.GetWindowFrames());  // 128 KB columns of 16-bit samples
    const LONG extra = GetTransport()->GetExtraDiskBuffers();
    host.tracks = {{{pEvent, 0}}, {{pEvent, 0}}};
    EXPECT_EQ(extra + 2, reader.PlanReads());  // one region of one stereo file
    host.tracks = {{{pEvent, 0}}, {{pEvent, 5000}}};
    EXPECT_EQ(extra + 4, reader.PlanReads());  // two regions of it
    host.tracks = {{{pEvent, 0}}, {{pEvent, 500000}}};
    EXPECT_EQ(extra + 2, reader.PlanReads());  // far apart
    CAudEvent::Delete(pEvent);

    // While looping, a pass at the wrap reads the loop's last window and its first: a long
    // stereo clip needs two columns for each (65 pages of 4 bytes a frame, reads of 33 pages).
    const std::string longWav = IndexWave(folder, "long", 200000, 2, 2);
    CAudEvent* pLong = MakeEvent({{longWav, 0, 200000}});
    host.tracks = {{{pLong, 0}}};
    EXPECT_EQ(extra + 2, reader.PlanReads());
    host.loop = TRUE;
    host.loopStart = 10000;
    host.loopEnd = 150000;
    EXPECT_EQ(extra + 4, reader.PlanReads());
    host.loopEnd = 10100;  // a short loop: one read in each window
    EXPECT_EQ(extra + 2, reader.PlanReads());
    host.loop = FALSE;
    CAudEvent::Delete(pLong);
}

// Prefetched windows and the passes after them put every frame of two clips in the cache
// before it plays.
TEST(DiskReaderTest, PassesFillTheCacheAheadOfPlay)
{
    GetFileSys();
    const std::string folder = Folder();
    const std::string a = IndexWave(folder, "a", 200000, 2, 2);
    const std::string b = IndexWave(folder, "b", 100000, 1, 3);
    CAudEvent* pA = MakeEvent({{a, 0, 200000}});
    CAudEvent* pB = MakeEvent({{b, 1000, 90000}});
    const std::string c = IndexWave(folder, "c", 200000, 2, 3);
    CAudEvent* pC = MakeEvent({{c, 0, 200000}});
    CFakeHost host;
    host.tracks = {{{pA, 0}}, {{pB, 30000}}, {{pC, 0}}};
    CDiskReader reader(&host);
    ASSERT_EQ(S_OK, reader.Prefetch(0));
    EXPECT_GT(reader.GetReadCount(), 0);
    ResetMissingStreamFrames();
    const LONG W = reader.GetWindowFrames();
    LONG position = 0;
    // Engine buffers of 512 frames: a window flips one buffer before its end.
    while (position < 190000)
    {
        const LONG end = position + 512;
        const std::vector<float> out = Play(pA, position, end);
        for (LONG f = position; f < end; f += 97)
        {
            ASSERT_FLOAT_EQ(IndexSample(f, 0, 2) / 32768.0f, out[static_cast<size_t>(f - position) * 2]) << f;
            ASSERT_FLOAT_EQ(IndexSample(f, 1, 2) / 32768.0f, out[static_cast<size_t>(f - position) * 2 + 1]) << f;
        }
        if (position >= 30000 && end <= 30000 + 90000)
        {
            const std::vector<float> outB = Play(pB, position - 30000, end - 30000);
            const LONG f = position - 30000 + 1000;
            ASSERT_NEAR(IndexSample(f, 0, 3) / 8388608.0f, outB[0], 1e-6) << f;
        }
        // 24-bit stereo into a mono output: the channels' mean.
        const std::vector<float> outC = Play(pC, position, end, 1);
        ASSERT_NEAR((IndexSample(position, 0, 3) + IndexSample(position, 1, 3)) / 2 / 8388608.0, outC[0], 1e-6) << position;
        const std::vector<float> outC2 = Play(pC, position, end, 2);  // and into stereo: as it is
        ASSERT_NEAR(IndexSample(position + 1, 0, 3) / 8388608.0, outC2[2], 1e-6) << position;
        ASSERT_NEAR(IndexSample(position + 1, 1, 3) / 8388608.0, outC2[3], 1e-6) << position;
        reader.OnRenderWindow(512);
        ASSERT_EQ(S_OK, reader.ServeReads());
        position = end;
    }
    EXPECT_EQ(0, GetMissingStreamFrames());
    EXPECT_EQ(0, host.readErrors);
    EXPECT_GE(reader.GetPassCount(), 190000 / W);
    CAudEvent::Delete(pA);
    CAudEvent::Delete(pB);
    CAudEvent::Delete(pC);
}

// While the disk reader's timer is fast (after an edit or a tempo change while playing) a refresh
// comes before every pass. Each reads the window being filled again, with the clips where they
// are now, and leaves the window being played and the flips' schedule alone: every frame of a
// long clip plays from the cache, and a clip moved while playing plays from its new place.
TEST(DiskReaderTest, ARefreshBeforeEveryPassKeepsThePlayedWindowAndFollowsAMovedClip)
{
    GetFileSys();
    const std::string folder = Folder();
    const std::string a = IndexWave(folder, "refreshed-a", 200000, 2, 2);
    const std::string b = IndexWave(folder, "refreshed-b", 60000, 2, 2);
    CAudEvent* pA = MakeEvent({{a, 0, 200000}});
    CAudEvent* pB = MakeEvent({{b, 0, 60000}});
    CFakeHost host;
    host.tracks = {{{pA, 0}}, {{pB, 150000}}};
    CDiskReader reader(&host);
    ASSERT_EQ(S_OK, reader.Prefetch(0));
    ResetMissingStreamFrames();
    constexpr LONG kMovedAt = 40 * 512;
    constexpr LONG kMovedTo = 80000;   // into the window filled while the move is made
    for (LONG position = 0; position < 190000; position += 512)
    {
        const LONG end = position + 512;
        if (position == kMovedAt)
            host.tracks[1][0].start = kMovedTo;
        const std::vector<float> out = Play(pA, position, end);
        ASSERT_FLOAT_EQ(IndexSample(position, 0, 2) / 32768.0f, out[0]) << position;
        ASSERT_FLOAT_EQ(IndexSample(end - 1, 1, 2) / 32768.0f, out.back()) << position;
        if (position >= kMovedTo && end <= kMovedTo + 60000)
        {
            const std::vector<float> outB = Play(pB, position - kMovedTo, end - kMovedTo);
            ASSERT_FLOAT_EQ(IndexSample(position - kMovedTo, 0, 2) / 32768.0f, outB[0]) << position;
        }
        reader.OnRenderWindow(512);
        reader.Seek(0, CDiskReader::kNoTarget);
        ASSERT_EQ(S_OK, reader.ServeReads());
        ASSERT_EQ(0, GetMissingStreamFrames()) << position;
    }
    EXPECT_EQ(0, host.readErrors);
    CAudEvent::Delete(pA);
    CAudEvent::Delete(pB);
}

// The timer's refreshes while nothing changed read nothing again: the refresh pass and the pass
// that follows it take every chunk from the cache (the filling window would otherwise be read
// from the disk every millisecond while the timer is fast).
TEST(DiskReaderTest, RefreshesOfAnUnchangedWindowReadNothingAgain)
{
    GetFileSys();
    const std::string folder = Folder();
    const std::string a = IndexWave(folder, "unchanged-a", 200000, 2, 3);  // frames across chunks
    CAudEvent* pA = MakeEvent({{a, 0, 200000}});
    CFakeHost host;
    host.tracks = {{{pA, 0}}};
    CDiskReader reader(&host);
    ASSERT_EQ(S_OK, reader.Prefetch(0));
    const LONGLONG llReads = reader.GetReadCount();
    const LONG lPasses = reader.GetPassCount();
    for (int i = 0; i < 5; ++i)
    {
        reader.Seek(0, CDiskReader::kNoTarget);
        ASSERT_EQ(S_OK, reader.ServeReads());
    }
    EXPECT_EQ(lPasses + 10, reader.GetPassCount());
    EXPECT_EQ(llReads, reader.GetReadCount());
    // What the refreshes kept plays as the file holds it, both windows through.
    ResetMissingStreamFrames();
    for (LONG position = 0; position < 120000; position += 512)
    {
        const std::vector<float> out = Play(pA, position, position + 512);
        for (LONG f = position; f < position + 512; f += 37)
            ASSERT_NEAR(IndexSample(f, 1, 3) / 8388608.0, out[static_cast<size_t>(f - position) * 2 + 1], 1e-6) << f;
        reader.OnRenderWindow(512);
        reader.Seek(0, CDiskReader::kNoTarget);
        ASSERT_EQ(S_OK, reader.ServeReads());
    }
    EXPECT_EQ(0, GetMissingStreamFrames());
    CAudEvent::Delete(pA);
}

// 24-bit stereo frames are 6 bytes and reads are whole pages of 4,096 bytes. A clip from frame
// 700 of its file (byte 4,244 of the file, in its second page) is read in chunks of 33 or 32
// pages whose first ends 2 bytes into a frame. That chunk reads the page after its end too:
// every frame, each looked up on its own, plays as the source holds it and none goes missing.
TEST(DiskReaderTest, AFrameAcrossAChunksEndPlaysWhole)
{
    GetFileSys();
    const int kFrames = 100000;  // 600,000 bytes
    const LONG kFrom = 700;
    const std::string wav = IndexWave(Folder(), "across", kFrames, 2, 3);
    ASSERT_EQ(4096, GetDiskCacheAlignment());
    CAudEvent* pEvent = MakeEvent({{wav, kFrom, kFrames - kFrom}});
    ASSERT_EQ(44, pEvent->GetSegment(0)->pFile->GetWaveFile()->GetDataOffset());
    CFakeHost host;
    host.tracks = {{{pEvent, 0}}};
    CDiskReader reader(&host);
    ASSERT_EQ(S_OK, reader.Prefetch(0));
    EXPECT_GE(reader.GetReadCount(), 2);  // chunk ends inside what is played below
    const LONG W = std::min<LONG>(reader.GetWindowFrames(), kFrames - kFrom);
    ResetMissingStreamFrames();
    for (LONG f = 0; f < W; ++f)
    {
        const std::vector<float> out = Play(pEvent, f, f + 1);
        ASSERT_NEAR(IndexSample(kFrom + f, 0, 3) / 8388608.0, out[0], 1e-6) << f;
        ASSERT_NEAR(IndexSample(kFrom + f, 1, 3) / 8388608.0, out[1], 1e-6) << f;
    }
    EXPECT_EQ(0, GetMissingStreamFrames());
    EXPECT_EQ(0, host.readErrors);
    CAudEvent::Delete(pEvent);
}

// The driver's thread serves the pass a rendered window owes once the engine's disk event wakes
// it, and stops when asked.
TEST(DiskReaderTest, TheDriversThreadServesOwedPasses)
{
    GetFileSys();
    const std::string folder = Folder();
    const std::string wav = IndexWave(folder, "driven", 300000, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 300000}});
    CFakeHost host;
    host.tracks = {{{pEvent, 0}}};
    host.diskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    {
        host.running = FALSE;  // the engine prefetches before it plays
        CDiskReaderDriver driver(nullptr, &host);
        EXPECT_EQ(E_UNEXPECTED, driver.Prefetch());  // no reader yet
        ASSERT_EQ(S_OK, driver.Start());
        EXPECT_TRUE(driver.IsThreadRunning());
        driver.SetRange(0);
        ASSERT_EQ(S_OK, driver.Prefetch());
        CDiskReader* pReader = driver.GetReader();
        const LONG passes = pReader->GetPassCount();
        host.running = TRUE;
        // Playback leaves the first window: a flip, a pass owed, the thread woken.
        ASSERT_EQ(S_OK, driver.OnRenderWindow(pReader->GetWindowFrames()));
        EXPECT_EQ(pReader->GetWindowFrames(), driver.GetStartPosition());
        EXPECT_TRUE(Waits::Until([&] { return pReader->GetPassCount() > passes && pReader->GetOwedPasses() == 0; }));
        EXPECT_EQ(E_UNEXPECTED, driver.SetTimerFast(TRUE));  // no timer
        EXPECT_EQ(S_OK, driver.Stop());
        EXPECT_FALSE(driver.IsThreadRunning());
    }
    CloseHandle(host.diskEvent);
    CAudEvent::Delete(pEvent);
}

// Not woken, the driver's thread looks again after one window's time: 65,536 frames of 16-bit
// audio at 44.1 kHz are 1,486 ms.
TEST(DiskReaderTest, TheIdleThreadWaitsOneWindowBetweenLooks)
{
    GetFileSys();
    ASSERT_TRUE(ResizeDiskCache(4));
    const std::string wav = IndexWave(Folder(), "idle", 100000, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 100000}});
    CFakeHost host;
    host.tracks = {{{pEvent, 0}}};
    host.diskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    host.running = FALSE;
    {
        ManualClock clock;
        auto pDriver = std::make_unique<CDiskReaderDriver>(nullptr, &host);
        CDiskReaderDriver& driver = *pDriver;
        ASSERT_EQ(S_OK, driver.Start());
        ASSERT_EQ(65536, driver.GetReader()->GetWindowFrames());
        for (int look = 0; look < 2; ++look)
        {
            ASSERT_TRUE(clock.WaitForWaits(1));
            LONGLONG next = 0;
            EXPECT_EQ(1u, PlatformClock::PendingWaits(&next));
            EXPECT_EQ(clock.Now() + 1486 * PlatformClock::kPerMillisecond, next) << "look " << look;
            clock.AdvanceTo(next);
        }
        EXPECT_EQ(S_OK, driver.Stop());
    }
    CloseHandle(host.diskEvent);
    CAudEvent::Delete(pEvent);
}

// A stop while the thread is inside a pass waits 5000 ms for it, then reports it, lets go of
// the timer (whose ticks use the reader) and leaves the reader and the thread's handle to the
// thread; the driver may go meanwhile, and the thread frees what it kept when the pass ends
// (the test closes the handle).
TEST(DiskReaderTest, AStopDuringAPassWaitsItsBoundThenReportsIt)
{
    GetFileSys();
    GetTransport()->ClearErrorList();
    const std::string wav = IndexWave(Folder(), "held", 300000, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 300000}});
    CHeldHost host;
    host.tracks = {{{pEvent, 0}}};
    host.diskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    host.running = FALSE;
    {
        ManualClock clock;
        CManualTimer timer(1);
        auto pDriver = std::make_unique<CDiskReaderDriver>(&timer, &host);
        CDiskReaderDriver& driver = *pDriver;
        ASSERT_EQ(S_OK, driver.Start());
        driver.SetRange(0);
        ASSERT_EQ(S_OK, driver.Prefetch());
        ASSERT_EQ(S_OK, driver.SetTimerFast(TRUE));
        const HANDLE hThread = driver.GetThreadHandle();
        ASSERT_NE(nullptr, hThread);
        const std::weak_ptr<void> held = driver.GetThreadShare();
        ASSERT_FALSE(held.expired());
        ASSERT_TRUE(host.HoldThePassOwed(driver));

        std::atomic<HRESULT> hrStop{S_FALSE};
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            hrStop = driver.Stop();
            stopped = true;
        });
        ASSERT_TRUE(clock.WaitForWaits(1));
        LONGLONG due = 0;
        EXPECT_EQ(1u, PlatformClock::PendingWaits(&due));
        EXPECT_EQ(clock.Now() + 5000 * PlatformClock::kPerMillisecond, due);
        clock.AdvanceTo(due - 1);
        EXPECT_EQ(1u, PlatformClock::PendingWaits());  // still waiting just before its bound
        EXPECT_FALSE(stopped.load());
        clock.AdvanceTo(due);
        stopper.join();
        EXPECT_EQ(E_FAIL, hrStop.load());
        EXPECT_FALSE(driver.IsThreadRunning());
        EXPECT_EQ(nullptr, driver.GetReader());
        // The timer's ticks, which use the reader, ended before it was let go.
        EXPECT_FALSE(driver.IsRegistered());
        std::vector<CString> errors;
        ASSERT_EQ(S_OK, GetTransport()->GetErrorList(&errors));
        ASSERT_EQ(1u, errors.size());
        EXPECT_NE(-1, errors[0].Find(u"The disk reader did not stop."));

        EXPECT_EQ(S_OK, driver.Stop());  // nothing left to stop
        // The driver goes while the thread is still in its pass: the thread keeps the reader
        // and what it reads, and touches nothing of the driver.
        pDriver.reset();
        EXPECT_FALSE(held.expired());

        // The pass ends: the thread finds the stop, ends and frees what it kept.
        host.running = FALSE;
        {
            std::lock_guard lock(host.mutex);
            host.hold = false;
        }
        host.changed.notify_all();
        EXPECT_TRUE(Waits::Signalled(hThread));
        EXPECT_TRUE(held.expired());
        CloseHandle(hThread);
    }
    GetTransport()->ClearErrorList();
    CloseHandle(host.diskEvent);
    CAudEvent::Delete(pEvent);
}

// A document detached while the driver's thread is inside a pass: the detach returns once that
// pass has ended; detached, the thread woken again and again with a refresh asked for runs no
// pass, nor do a prefetch or the engine's serving; a document attached again is served.
TEST(DiskReaderTest, ADetachWaitsForThePassInFlightAndNoPassRunsUntilAnAttach)
{
    GetFileSys();
    const std::string wav = IndexWave(Folder(), "detached", 300000, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 300000}});
    CHeldHost host;
    host.tracks = {{{pEvent, 0}}};
    host.diskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    host.running = FALSE;
    {
        CDiskReaderDriver driver(nullptr, &host);
        ASSERT_EQ(S_OK, driver.Start());
        driver.SetRange(0);
        ASSERT_EQ(S_OK, driver.Prefetch());
        CDiskReader* pReader = driver.GetReader();
        ASSERT_TRUE(host.HoldThePassOwed(driver));

        std::atomic<bool> detaching{false};
        std::atomic<BOOL> passRunningAtReturn{TRUE};
        std::thread detacher([&] {
            detaching = true;
            EXPECT_EQ(S_OK, driver.SetDocument(nullptr));
            passRunningAtReturn = pReader->IsPassRunning();
        });
        EXPECT_TRUE(Waits::Until([&] { return detaching.load(); }));
        {
            std::lock_guard lock(host.mutex);
            host.hold = false;
        }
        host.changed.notify_all();
        detacher.join();
        EXPECT_FALSE(passRunningAtReturn.load());

        const LONG passes = pReader->GetPassCount();
        pReader->Seek(0, CDiskReader::kNoTarget);
        const int looks = host.looks.load();
        EXPECT_TRUE(Waits::Until([&] {
            SetEvent(host.diskEvent);
            return host.looks.load() >= looks + 2;  // once round whole after the refresh was asked for
        }));
        EXPECT_EQ(S_FALSE, driver.ServeReads());
        EXPECT_EQ(S_FALSE, driver.Prefetch());
        EXPECT_EQ(passes, pReader->GetPassCount());
        EXPECT_TRUE(pReader->IsRefreshPending());

        // With the test's host the driver only hands the document on: a stand-in address will do.
        alignas(8) static char s_document[8];
        ASSERT_EQ(S_OK, driver.SetDocument(reinterpret_cast<CMidiDoc*>(s_document)));
        SetEvent(host.diskEvent);
        EXPECT_TRUE(Waits::Until([&] { return pReader->GetPassCount() > passes && !pReader->IsRefreshPending(); }));
        EXPECT_EQ(S_OK, driver.Stop());
    }
    CloseHandle(host.diskEvent);
    CAudEvent::Delete(pEvent);
}

// A clip deleted by an edit while a pass or planning is under way: the first track's clip was
// enumerated (its file taken into the pass, or counted), the second's is being enumerated when
// the clip goes with its file reference. The pass still reads that file and planning still
// counts it, from the file they hold; the file goes when they let go of it (a leak otherwise).
TEST(DiskReaderTest, AClipDeletedDuringAPassOrPlanningKeepsItsFileUntilTheyEnd)
{
    GetFileSys();
    ASSERT_TRUE(ResizeDiskCache(4));
    const std::string folder = Folder();
    const std::string a = IndexWave(folder, "deleted", 20000, 2, 2);
    const std::string b = IndexWave(folder, "staying", 20000, 2, 2);
    CAudEvent* pB = MakeEvent({{b, 0, 20000}});
    CTrackHeldHost host(1);
    CDiskReader reader(&host);
    const LONG extra = GetTransport()->GetExtraDiskBuffers();
    for (const bool bPass : {true, false})
    {
        SCOPED_TRACE(bPass ? "pass" : "planning");
        CAudEvent* pA = MakeEvent({{a, 0, 20000}});
        host.tracks = {{{pA, 0}}, {{pB, 0}}};
        const LONGLONG reads = reader.GetReadCount();
        host.Hold();
        HRESULT hr = E_FAIL;
        int columns = 0;
        std::thread worker([&] {
            if (bPass)
                hr = reader.ServeQueues(TRUE);
            else
                columns = reader.PlanReads();
        });
        ASSERT_TRUE(host.WaitInside());
        host.tracks[0].clear();
        CAudEvent::Delete(pA);
        host.LetGo();
        worker.join();
        if (bPass)
        {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(reads + 2, reader.GetReadCount());  // one read of each file
        }
        else
        {
            EXPECT_EQ(extra + 4, columns);  // two stereo files at once
        }
    }
    CAudEvent::Delete(pB);
}

// The timer's tick plans (and asks for a refresh) on its own thread while a prefetch plans on
// the engine's: planning fills every file's region counts, so the two take turns and each
// counts every column (ThreadSanitizer sees the counts shared otherwise).
TEST(DiskReaderTest, ATickDuringAPrefetchPlansInTurn)
{
    GetFileSys();
    ASSERT_TRUE(ResizeDiskCache(4));  // windows of 65,536 frames: regions planned 32,768 early and late
    const std::string folder = Folder();
    const std::string a = IndexWave(folder, "tick-a", 20000, 2, 2);
    const std::string b = IndexWave(folder, "tick-b", 20000, 1, 2);
    CAudEvent* pA = MakeEvent({{a, 0, 20000}});
    CAudEvent* pB = MakeEvent({{b, 0, 20000}});
    CFakeHost host;
    host.tracks = {{{pA, 0}, {pB, 0}}, {{pA, 5000}}, {{pB, 40000}}};
    host.running = FALSE;  // the driver's thread serves nothing
    {
        CDiskReaderDriver driver(nullptr, &host);
        ASSERT_EQ(S_OK, driver.Start());
        const int expected = driver.GetReader()->PlanReads();
        EXPECT_EQ(GetTransport()->GetExtraDiskBuffers() + 6, expected);  // four regions at once: 2 + 1 + 2 + 1 channels
        std::atomic<bool> go{false};
        std::thread ticks([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 20; ++i)
                driver.OnTimer();
        });
        go = true;
        for (int i = 0; i < 20; ++i)
        {
            driver.SetRange(i * 1000);
            ASSERT_EQ(S_OK, driver.Prefetch());
        }
        ticks.join();
        EXPECT_EQ(expected, driver.GetReader()->PlanReads());
        EXPECT_EQ(0, host.readErrors);
        EXPECT_EQ(S_OK, driver.Stop());
    }
    CAudEvent::Delete(pA);
    CAudEvent::Delete(pB);
}

// A tick asks for more columns while the driver's thread is inside a pass that took the
// column size before the setting of it changed: the cache is not rebuilt under the pass (whose
// reads are sized for the columns it began with) but at the first tick after it.
TEST(DiskReaderTest, ATickResizesTheCacheOnlyBetweenPasses)
{
    GetFileSys();
    ASSERT_TRUE(ResizeDiskCache(0));  // three columns of 128 KB
    const std::string wav = IndexWave(Folder(), "resized", 300000, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 300000}});
    CTrackHeldHost host(CTrackHeldHost::kAtTrackCount);
    host.tracks = {{{pEvent, 0}}};
    host.diskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    {
        CDiskReaderDriver driver(nullptr, &host);
        ASSERT_EQ(S_OK, driver.Start());
        CDiskReader* pReader = driver.GetReader();
        const LONG passes = pReader->GetPassCount();
        host.Hold();
        ASSERT_EQ(S_OK, driver.OnRenderWindow(pReader->GetWindowFrames()));  // a pass owed
        ASSERT_TRUE(host.WaitInside());

        GetAppConfig()->SetDiskBufKBytes(8);
        driver.OnTimer();  // one stereo clip needs more than three columns
        EXPECT_EQ(128 * 1024, GetDiskCacheColumnSize());
        host.LetGo();
        EXPECT_TRUE(Waits::Until([&] { return pReader->GetPassCount() > passes && !pReader->IsPassRunning(); }));
        EXPECT_EQ(0, host.readErrors);

        host.running = FALSE;
        EXPECT_TRUE(Waits::Until([&] {
            driver.OnTimer();
            return GetDiskCacheColumnSize() == 8 * 1024;
        }));
        EXPECT_EQ(S_OK, driver.Stop());
    }
    GetAppConfig()->SetDiskBufKBytes(128);
    EXPECT_TRUE(ResizeDiskCache(0));  // columns of 128 KB again
    CloseHandle(host.diskEvent);
    CAudEvent::Delete(pEvent);
}

// A loop shorter than one window: the pass reads the loop's end and then its start; a window
// past the loop end wraps to its start.
TEST(DiskReaderTest, ALoopShorterThanAWindowReadsItsEndThenItsStart)
{
    GetFileSys();
    ASSERT_TRUE(ResizeDiskCache(4));
    const std::string folder = Folder();
    const std::string wav = IndexWave(folder, "looped", 100000, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 100000}});
    CFakeHost host;
    host.tracks = {{{pEvent, 0}}};
    host.loop = TRUE;
    host.loopStart = 20000;
    host.loopEnd = 24000;
    CDiskReader reader(&host);
    auto* pFile = pEvent->GetSegment(0)->pFile->GetWaveFile();
    const LONGLONG page = GetDiskCacheAlignment();
    auto pageOf = [&](LONG frame) { return static_cast<LONG>((pFile->GetDataOffset() + 2LL * frame) / page); };
    LONGLONG end = 0;
    ASSERT_EQ(pFile, reader.ReadClipRegion(22000, reader.GetWindowFrames(), 0, &end));
    const CRangeSet& pages = pFile->m_readPages;
    ASSERT_EQ(1, pages.GetCount());  // the loop's end and its start: one range of the loop
    EXPECT_LE(pages.GetAt(0).lStart, pageOf(20000));
    EXPECT_GE(pages.GetAt(0).lEnd, pageOf(23999) + 1);
    EXPECT_GT(pages.GetAt(0).lStart, pageOf(17000));  // nothing well before the loop
    EXPECT_LT(end, host.loopEnd);                     // the window ended inside the loop
    // A window that starts at the loop end begins at its start.
    ASSERT_EQ(pFile, reader.ReadClipRegion(24000, 1000, 0, &end));
    EXPECT_EQ(21000, end);
    EXPECT_EQ(pageOf(20000), pFile->m_readPages.GetAt(0).lStart);
    // A loop of no length reads nothing.
    host.loopEnd = host.loopStart;
    EXPECT_EQ(nullptr, reader.ReadClipRegion(22000, 1000, 0, &end));
    CAudEvent::Delete(pEvent);
}

// A take recorded onto a disk that fills up: the disk reader's flush of the recorded half
// fails, the error is reported once (later passes find nothing to flush: the take's writes
// overrun), the disk-write-error flag is set, and what reached the disk stays a readable file.
TEST(DiskReaderTest, AFullDiskWhileRecordingIsReportedOnce)
{
    GetAppConfig()->SetDiskBufKBytes(8);  // halves of 8 KB
    GetAppConfig()->SetFlushMultiple(0);
    GetTransport()->ClearErrorList();
    const std::string path = Folder() + "/full-take.wav";
    CRiffWaveFile* pFile = new CRiffWaveFile;
    pFile->AddRef();
    const WAVEFORMATEX wfx = MakePcmFormat(1, 48000, 16);
    ASSERT_EQ(S_OK, pFile->Open(Win(path).c_str(), 12, 2, 0));
    ASSERT_EQ(S_OK, pFile->WriteHeader(&wfx));
    pFile->SetCacheLock(TRUE);
    const std::string raw = IndexFrames(4096, 1, 2);
    CFakeHost host;
    CDiskReader reader(&host);
    FullDisk::WithFileSizeLimit(4096 + 1000, [&] {
        ASSERT_EQ(4096, pFile->WriteFrames(raw.data(), 4096));
        ASSERT_EQ(1, CRiffWaveFile::GetPendingHalfCount());
        EXPECT_EQ(S_OK, reader.ServeReads());
        EXPECT_EQ(0, pFile->WriteFrames(raw.data(), 4096));  // overrun
        EXPECT_EQ(S_OK, reader.ServeReads());
    });
    EXPECT_EQ(1, host.writeErrors);
    std::vector<CString> errors;
    ASSERT_EQ(S_OK, GetTransport()->GetErrorList(&errors));
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0, errors[0].Find(u"Disk overrun error while recording."));
    EXPECT_EQ(S_OK, pFile->Close());
    pFile->Release();
    EXPECT_EQ(0, RunTool({"sox", "--i", path}, nullptr));
    GetTransport()->ClearErrorList();
    GetAppConfig()->SetDiskBufKBytes(128);
}

// Two takes: the second joins the deferred-write set while a half of the first waits. The disk
// reader still writes that half, the first take goes on without an overrun, and both files hold
// every frame recorded.
TEST(DiskReaderTest, ATakeJoiningWhileAnotherHasAHalfWaitingKeepsThatHalf)
{
    GetAppConfig()->SetDiskBufKBytes(8);  // halves of 8 KB
    GetAppConfig()->SetFlushMultiple(0);
    const WAVEFORMATEX wfx = MakePcmFormat(1, 48000, 16);
    const std::string paths[2] = {Folder() + "/take-a.wav", Folder() + "/take-b.wav"};
    CRiffWaveFile* files[2] = {new CRiffWaveFile, new CRiffWaveFile};
    for (int i = 0; i < 2; ++i)
    {
        files[i]->AddRef();
        ASSERT_EQ(S_OK, files[i]->Open(Win(paths[i]).c_str(), 12, 2, 0));
        ASSERT_EQ(S_OK, files[i]->WriteHeader(&wfx));
    }
    const std::string raw[2] = {IndexFrames(3 * 4096, 1, 2), IndexFrames(4096 + 100, 1, 2)};
    CFakeHost host;
    CDiskReader reader(&host);
    files[0]->SetCacheLock(TRUE);
    ASSERT_EQ(4096, files[0]->WriteFrames(raw[0].data(), 4096));  // a half waits
    files[1]->SetCacheLock(TRUE);
    EXPECT_EQ(1, CRiffWaveFile::GetPendingHalfCount());
    ASSERT_EQ(100, files[1]->WriteFrames(raw[1].data(), 100));
    EXPECT_EQ(S_OK, reader.ServeReads());
    EXPECT_EQ(0, CRiffWaveFile::GetPendingHalfCount());
    for (int n = 1; n < 3; ++n)
    {
        ASSERT_EQ(4096, files[0]->WriteFrames(raw[0].data() + n * 8192, 4096)) << n;
        EXPECT_EQ(S_OK, reader.ServeReads());
    }
    ASSERT_EQ(4096, files[1]->WriteFrames(raw[1].data() + 200, 4096));
    EXPECT_EQ(S_OK, reader.ServeReads());
    EXPECT_EQ(0, CRiffWaveFile::GetPendingHalfCount());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(S_OK, files[i]->Close());
        files[i]->Release();
        EXPECT_TRUE(SoxRaw(paths[i]) == raw[i]) << i;
    }
    EXPECT_EQ(0, host.writeErrors);
    GetAppConfig()->SetDiskBufKBytes(128);
}

// A document detached from the driver: its timer is let go, so no later tick reads the document
// the caller is about to free; a document attached again is paced once the timer is armed.
TEST(DiskReaderTest, ADetachedDocumentIsNotReadByTheTimer)
{
    GetFileSys();
    CFakeHost host;
    CManualTimer timer(1);
    CDiskReaderDriver driver(&timer, &host);
    ASSERT_EQ(S_OK, driver.Start());
    ASSERT_EQ(S_OK, driver.SetTimerFast(TRUE));
    timer.Advance(3);
    EXPECT_GT(host.rateQueries.load(), 0);
    // The reader's thread serves what the ticks asked for and asks the host too: it ends first,
    // so every query counted from here on is the timer's.
    ASSERT_EQ(S_OK, driver.Stop());

    ASSERT_EQ(S_OK, driver.SetDocument(nullptr));
    EXPECT_FALSE(driver.IsRegistered());
    const int queries = host.rateQueries.load();
    timer.Advance(300);
    driver.OnTimer();  // a tick taken before the detach and run after it
    EXPECT_EQ(queries, host.rateQueries.load());

    // With the test's host the driver only hands the document on: a stand-in address will do.
    alignas(8) static char s_document[8];
    ASSERT_EQ(S_OK, driver.SetDocument(reinterpret_cast<CMidiDoc*>(s_document)));
    ASSERT_EQ(S_OK, driver.SetTimerFast(TRUE));
    timer.Advance(3);
    EXPECT_GT(host.rateQueries.load(), queries);
    ASSERT_EQ(S_OK, driver.SetDocument(nullptr));
    EXPECT_EQ(S_OK, driver.Stop());
}

// A clip's file cut or removed while it plays. Cut: the frames before the cut play as the file
// holds them, those past it play silent, and the reads that came up short are reported. Removed:
// the open file still holds its frames, which all play. Either way the render side neither waits
// nor allocates.
TEST(DiskReaderTest, AFileCutOrRemovedWhilePlaying)
{
    GetFileSys();
    const LONG kFrames = 200000;  // 16-bit stereo: three windows and some
    struct SCase
    {
        const char* name;
        bool remove;
        LONG cut;  // the first frame that plays silent
    };
    for (const SCase& c : {SCase{"cut", false, 170001}, SCase{"removed", true, kFrames}})
    {
        SCOPED_TRACE(c.name);
        const std::string wav = IndexWave(Folder(), c.name, kFrames, 2, 2);
        CAudEvent* pEvent = MakeEvent({{wav, 0, kFrames}});
        const LONGLONG llDataOffset = pEvent->GetSegment(0)->pFile->GetWaveFile()->GetDataOffset();
        CFakeHost host;
        host.tracks = {{{pEvent, 0}}};
        CDiskReader reader(&host);
        ASSERT_EQ(S_OK, reader.Prefetch(0));
        ASSERT_LT(2 * reader.GetWindowFrames() + 2048, c.cut);  // nothing past the cut read yet
        ResetMissingStreamFrames();
        std::vector<float> out(512 * 2);
        AudMixContext context{};
        context.nOutputChannels = 2;
        context.fGain = 1.0f;
        RenderChecks::Take();
        for (LONG position = 0; position + 512 <= kFrames; position += 512)
        {
            if (position == 1024)
            {
                if (c.remove)
                    ASSERT_EQ(0, ::unlink(wav.c_str()));
                else
                    ASSERT_EQ(0, ::truncate(wav.c_str(), llDataOffset + static_cast<LONGLONG>(c.cut) * 4));
            }
            {
                CRenderScope render;
                ASSERT_EQ(1, pEvent->GetData()->MixInto(position, position + 512, out.data(), nullptr, 0, MixPieceIntoOutput,
                                                        &context, 0, pEvent->GetLength(), -1));
            }
            for (LONG f = position; f < position + 512; ++f)
            {
                const size_t i = static_cast<size_t>(f - position) * 2;
                const bool bSilent = f >= c.cut;
                ASSERT_FLOAT_EQ(bSilent ? 0.0f : IndexSample(f, 0, 2) / 32768.0f, out[i]) << f;
                ASSERT_FLOAT_EQ(bSilent ? 0.0f : IndexSample(f, 1, 2) / 32768.0f, out[i + 1]) << f;
            }
            reader.OnRenderWindow(512);
            ASSERT_EQ(S_OK, reader.ServeReads());
        }
        const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
        EXPECT_EQ(0, counts.llBlockingWaits);
        EXPECT_EQ(0, counts.llAllocations);
        EXPECT_EQ(0, GetMissingStreamFrames());
        if (c.remove)
            EXPECT_EQ(0, host.readErrors);
        else
            EXPECT_GT(host.readErrors, 0);
        CAudEvent::Delete(pEvent);
    }
}
