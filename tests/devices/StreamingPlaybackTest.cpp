// Clips of wave files on a track, played by the engine in real time to the virtual sound card:
// the disk reader streams them through the tracks' audio timeline players into the disk cache
// ahead of the play position, the render pass mixes them from there, and every sample arrives
// at the card in place.

#include "AudioEventTestSupport.h"
#include "CAppConfig.h"
#include "CAudioExporter.h"
#include "CAudEvent.h"
#include "CAudEventImp.h"
#include "CAudSegment.h"
#include "CBus.h"
#include "CFileRef.h"
#include "CDiskReaderDriver.h"
#include "CDxFilterGraph.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "IBus.h"
#include "IOutputBranch.h"
#include "CMvFile.h"
#include "CMvSource.h"
#include "AudioFileResults.h"
#include "CProjectFileBinding.h"
#include "CSelectionMerge.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTimer.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CombineAudioExport.h"
#include "EngineTestSupport.h"
#include "InstrumentClassIds.h"
#include "RenderChecks.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace enginetest;
using namespace AudioEventTest;

namespace
{
    // The left sample of frame f of the test file; the right one is its negation. Neighbouring
    // frames differ by 5, so a frame played one off is seen through the dither.
    int Value(LONGLONG f)
    {
        return static_cast<int>((f * 5) % 12000) - 6000;
    }

    std::string ValueFrames(int frames)
    {
        std::string raw;
        raw.reserve(static_cast<size_t>(frames) * 4);
        for (int f = 0; f < frames; ++f)
        {
            for (int v : {Value(f), -Value(f)})
            {
                raw.push_back(static_cast<char>(v & 0xFF));
                raw.push_back(static_cast<char>((v >> 8) & 0xFF));
            }
        }
        return raw;
    }

    // An audio pattern of the event on the track at the tick.
    void AddClip(CMidiDoc* pDocument, CTrack* pTrack, short nId, CAudEvent* pEvent, LONG lTick, LONG lTicks)
    {
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_AUDIO, &pPattern));
        ASSERT_EQ(S_OK, pPattern->SetAudioEvent(pEvent));
        ASSERT_EQ(S_OK, pPattern->SetDuration(lTicks));
        ASSERT_EQ(S_OK, pDocument->AddPattern(pPattern, nullptr));
        CPatternInstance instance(pPattern);
        ASSERT_TRUE(SUCCEEDED(instance.MoveTo(lTick)));
        CTimeline* pTimeline = pTrack->GetTimeline();
        ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    }

    // The engine on a card of 882-frame buffers, with a document whose one track plays its
    // clips through the engine's source into the card; the disk reader of the engine.
    class StreamingPlaybackTest : public ::testing::Test
    {
    protected:
        static constexpr int kFrames = 150000;   // more than two windows of the reader

        void SetUp() override
        {
            m_wav = WaveTest::SoxWave(WaveTest::Folder(), "clip", ValueFrames(kFrames), 44100, 2, "signed-integer", 16,
                                      true);
            m_engine.UseSpeakers(size_t{1} << 21);
            GetAppConfig()->SetBufferMsec(20);   // 882 frames
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDocument = m_engine.MakeDocument();
            ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &Instrument(), u"",
                                                         &m_pTrack));
            ASSERT_EQ(S_OK, m_pDocument->AddTrack(m_pTrack, nullptr));
        }

        void TearDown() override { m_engine.TearDown(); }

        // The instrument of the fixture's tracks.
        virtual const CLSID& Instrument() const { return CLSID_SynthlessTrack; }

        // A clip of the file's frames at the tick (ticks of 120 BPM: 960 a beat of 22050
        // samples), the whole file by default.
        void AddFileClip(short nId, LONG lTick, LONG lOffset = 0, LONG lFrames = kFrames)
        {
            CAudEvent* pEvent = MakeEvent({{m_wav, lOffset, lFrames}});
            ASSERT_EQ(lFrames, pEvent->GetLength());
            AddClip(m_pDocument, m_pTrack, nId, pEvent, lTick, 7000);
        }

        // After the clips: the graph with the track's source, the transport at tick 0.
        void Start()
        {
            m_pTransport = m_engine.Transport();
            m_pTransport->UpdateEngine();
            ASSERT_TRUE(m_pTransport->IsDeviceOpen());
            m_engine.BuildGraphFor(m_pTrack);
            ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
            ASSERT_EQ(882, m_pTransport->GetBufferFrames());
            auto* pDriver = static_cast<CDiskReaderDriver*>(m_pTransport->GetDiskReaderDriver());
            ASSERT_NE(nullptr, pDriver);
            m_pReader = pDriver->GetReader();
            ASSERT_NE(nullptr, m_pReader);
        }

        // Plays the buffers (and the device's silent preroll before them), each once the disk
        // reader has served what the last one asked for.
        void PlayBuffers(LONG lBuffers)
        {
            PlayServedBuffers(lBuffers + kWdmPrerollBuffers);
        }

        // Plays the buffers, each once the disk reader has served what the last one asked for.
        void PlayServedBuffers(LONG lBuffers)
        {
            for (LONG i = 0; i < lBuffers; ++i)
            {
                ASSERT_TRUE(Waits::Until([&] {
                    return m_pReader->GetOwedPasses() == 0 && !m_pReader->IsRefreshPending() && !m_pReader->IsPassRunning();
                }));
                ASSERT_EQ(1, m_engine.RunBuffers(1)) << "buffer " << i;
            }
        }

        // From the transport's position: plays the frames [0, count), with no frame missing
        // from the cache, and compares them at the card.
        template <typename TExpected>
        void PlayAndExpect(LONGLONG llCount, TExpected expected)
        {
            ResetMissingStreamFrames();
            ASSERT_EQ(S_OK, m_pTransport->Play());
            PlayBuffers(static_cast<LONG>((llCount + 881) / 882));
            EXPECT_EQ(S_OK, m_pTransport->Stop());
            EXPECT_EQ(0, GetMissingStreamFrames());
            ExpectPlayed(llCount, expected);
        }

        // The left value of frame f of the whole file's clip at 0 and another at the second
        // frame position: their sum where they overlap.
        static int TwoClips(LONGLONG f, LONGLONG llSecond)
        {
            int v = f < kFrames ? Value(f) : 0;
            if (f >= llSecond)
                v += Value(f - llSecond);
            return v;
        }

        // Compares the engine's frames [0, count) at the card (after the device's preroll) with
        // the left values the function expects (the right ones negated); the first few
        // differences are reported.
        template <typename TExpected>
        void ExpectPlayed(LONGLONG llCount, TExpected expected)
        {
            std::vector<BYTE> played = m_engine.Card(kDriverWdm).TakePlayed();
            const size_t nPrerollBytes = static_cast<size_t>(kWdmPrerollBuffers) * m_pTransport->GetBufferFrames() * 4;
            ASSERT_GE(played.size(), nPrerollBytes + static_cast<size_t>(llCount) * 4);
            played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(nPrerollBytes));
            int nWrong = 0;
            for (LONGLONG f = 0; f < llCount; ++f)
            {
                const int left = expected(f);
                for (int c = 0; c < 2; ++c)
                {
                    const int want = c == 0 ? left : -left;
                    const int got = Sample16(played, static_cast<size_t>(f), 1, 0, c);
                    if (std::abs(got - want) > 2 && nWrong++ < 10)
                        ADD_FAILURE() << "frame " << f << " channel " << c << ": " << got << ", expected " << want;
                }
            }
            EXPECT_EQ(0, nWrong);
        }

        // The project file of the document (its song tempo and meter maps) at the path.
        static HRESULT SaveProject(CMidiDoc* pDocument, const std::string& path)
        {
            CProjectFileBinding::InstallProjectFileHooks();
            CProjectFileBinding binding(pDocument, &pDocument->GetSongTempoMap(), &pDocument->GetMeterKeySigMap());
            CMvFile root(pDocument, WaveTest::Win(path).c_str());
            return root.SaveToFile(nullptr);
        }

        static HRESULT LoadProject(CMidiDoc* pDocument, const std::string& path)
        {
            CProjectFileBinding::InstallProjectFileHooks();
            CProjectFileBinding binding(pDocument, &pDocument->GetSongTempoMap(), &pDocument->GetMeterKeySigMap());
            CMvFile root(pDocument, WaveTest::Win(path).c_str());
            return root.LoadFromFile(nullptr);
        }

        static std::string FileBytes(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }

        std::string m_wav;
        CEngineHarness m_engine;
        CMidiDoc* m_pDocument = nullptr;
        CTrack* m_pTrack = nullptr;
        CTransport* m_pTransport = nullptr;
        CDiskReader* m_pReader = nullptr;
    };
}

// Two clips of one file on one track, the second starting inside the first: where they overlap
// the card plays their sum, elsewhere each clip alone. (The clips cover the whole span: the
// test's graph has no mixer, so a window no clip writes delivers nothing to the card.) No frame
// may be missing from the cache.
TEST_F(StreamingPlaybackTest, ClipsOfAWaveFileOnATrackPlayInRealTimeAtTheCard)
{
    constexpr LONGLONG kSecond = 88200;  // tick 3840
    constexpr LONGLONG kEnd = kSecond + kFrames;
    AddFileClip(1, 0);
    AddFileClip(2, 3840);
    Start();
    ResetMissingStreamFrames();
    const LONGLONG llReadsBefore = m_pReader->GetReadCount();
    ASSERT_EQ(S_OK, m_pTransport->Play());
    // The prefetch read the first two windows; passes after it stream the rest.
    EXPECT_GT(m_pReader->GetReadCount(), llReadsBefore);
    const LONG lPassesAtStart = m_pReader->GetPassCount();
    PlayBuffers(static_cast<LONG>((kEnd + 881) / 882));
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_GT(m_pReader->GetPassCount(), lPassesAtStart);
    EXPECT_EQ(0, GetMissingStreamFrames());
    ExpectPlayed(kEnd, [&](LONGLONG f) { return TwoClips(f, kSecond); });
}

// A loop shorter than the reader's window, ending inside an engine buffer, over a row of short
// clips that play the file's frames in place: each pass reads the loop's end and then its
// start, the players sought again at the wrap and where a pass overlaps the last one, and the
// card plays the loop's frames again and again.
TEST_F(StreamingPlaybackTest, ALoopShorterThanAWindowRepeatsItsFramesAtTheCard)
{
    constexpr LONGLONG kLoopStart = 22050;   // tick 960
    constexpr LONGLONG kLoopEnd = 55125;     // tick 2400, inside the 63rd buffer
    constexpr LONGLONG kCount = kLoopEnd + 4 * (kLoopEnd - kLoopStart);
    for (short k = 0; k < 12; ++k)
        AddFileClip(static_cast<short>(k + 1), 480 * k, 11025 * k, 11025);
    Start();
    ASSERT_EQ(S_OK, m_pTransport->SetLoop(960, 2400, TRUE, FALSE));
    LONGLONG llStart = 0;
    LONGLONG llEnd = 0;
    ASSERT_EQ(S_OK, m_pTransport->GetLoopSamples(&llStart, &llEnd));
    ASSERT_EQ(kLoopStart, llStart);
    ASSERT_EQ(kLoopEnd, llEnd);
    PlayAndExpect(kCount, [&](LONGLONG f) {
        return Value(f < kLoopEnd ? f : kLoopStart + (f - kLoopEnd) % (kLoopEnd - kLoopStart));
    });
}

// The start and an edit while two clips stream hurry the disk reader: its timer runs at its
// fastest and asks for a refresh, and once that is served goes back to its slow period (no
// wake-up every millisecond until the stop). Each refresh reads the window being filled again,
// and the window being played stays where playback reads it, so the card still plays every
// frame in place.
TEST_F(StreamingPlaybackTest, TheRefreshesAnEditAsksForKeepEveryFrameAtTheCard)
{
    constexpr LONGLONG kSecond = 88200;  // tick 3840
    constexpr LONGLONG kEnd = kSecond + 30000;
    AddFileClip(1, 0);
    AddFileClip(2, 3840);
    Start();
    CTimer* pTimer = m_pTransport->GetTimer();
    auto* pDriver = static_cast<CDiskReaderDriver*>(m_pTransport->GetDiskReaderDriver());
    const DWORD dwFast = std::max<DWORD>(1, pTimer->GetPeriod());
    ASSERT_LT(dwFast, 200u);
    ResetMissingStreamFrames();
    ASSERT_EQ(S_OK, m_pTransport->Play());
    EXPECT_EQ(dwFast, pTimer->GetClientInterval(pDriver));
    ASSERT_TRUE(Waits::Until([&] { return pTimer->GetClientInterval(pDriver) == 200; }));
    PlayBuffers(10);
    const LONG lRefreshes = m_pReader->GetRefreshCount();
    ASSERT_EQ(S_OK, m_pTransport->KickDiskReader());
    EXPECT_EQ(dwFast, pTimer->GetClientInterval(pDriver));
    // The refresh comes from the timer while no buffer plays; then the timer relaxes.
    ASSERT_TRUE(Waits::Until([&] { return pTimer->GetClientInterval(pDriver) == 200; }));
    EXPECT_GT(m_pReader->GetRefreshCount(), lRefreshes);
    PlayServedBuffers(static_cast<LONG>((kEnd + 881) / 882) - 10);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(0, GetMissingStreamFrames());
    ExpectPlayed(kEnd, [&](LONGLONG f) { return TwoClips(f, kSecond); });
}

// The tempo raised from 120 to 150 BPM in the transport bar while two clips stream: the change
// counts from where the pass that took it stands, so the later clip comes sooner and the card
// plays it at its new first frame, every sample in place, the earlier clip going on without a
// seam. The disk reader plans its reads for the new positions on the engine's worker, which then
// tells the window; the passes neither allocate nor wait.
TEST_F(StreamingPlaybackTest, ATempoChangedWhileClipsStreamMovesTheLaterClipAndKeepsTheRenderRules)
{
    constexpr LONG kSecondTick = 3840;   // frame 88200 at 120 BPM
    AddFileClip(1, 0);
    AddFileClip(2, kSecondTick);
    Start();
    const auto tempoPosts = [] {
        const auto posts = Posts();
        return std::count(posts.begin(), posts.end(), std::make_pair(32775u, WPARAM(4096)));
    };
    ResetMissingStreamFrames();
    ASSERT_EQ(S_OK, m_pTransport->Play());
    PlayBuffers(20);
    RenderChecks::Take();
    const LONG lThrottled = m_pTransport->GetThrottleSleeps();
    const auto nPostsBefore = tempoPosts();
    ASSERT_EQ(S_OK, m_pDocument->SetTempoFromUi(m_pTransport->GetRenderTick(), 15000));
    PlayServedBuffers(1);
    // The worker plans the reads again and then tells the window.
    ASSERT_TRUE(Waits::Until([&] { return tempoPosts() > nPostsBefore; }));
    LONGLONG llSecond = 0;
    ASSERT_EQ(S_OK, m_pTransport->TickToSample(kSecondTick, &llSecond));
    EXPECT_GT(llSecond, 21 * 882);
    EXPECT_LT(llSecond, 88200 - 5000);
    const LONGLONG llEnd = llSecond + 30000;
    PlayServedBuffers(static_cast<LONG>((llEnd + 881) / 882) - 21);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    auto* pDriver = static_cast<CDiskReaderDriver*>(m_pTransport->GetDiskReaderDriver());
    ASSERT_NE(0u, m_pTransport->GetTimer()->GetClientInterval(pDriver));
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(m_pTransport->GetThrottleSleeps() - lThrottled, counts.llBlockingWaits);
    EXPECT_EQ(0, GetMissingStreamFrames());
    ExpectPlayed(llEnd, [&](LONGLONG f) { return TwoClips(f, llSecond); });
    // The stop committed the change into the song map, and while it did nothing of the reader
    // read that map: the reader's timer ticks no more and its pass in flight had ended.
    EXPECT_EQ(15000, m_pDocument->GetSongTempoMap().TempoAtTick(kSecondTick));
    EXPECT_EQ(0u, m_pTransport->GetTimer()->GetClientInterval(pDriver));
    EXPECT_FALSE(m_pReader->IsPassRunning());
}

// The tempo raised while a loop plays over a row of clips: the loop and the clips after the
// change come sooner, the card plays what the clips hold at their new places and wraps at the
// loop's new end to its new start, no frame missing.
TEST_F(StreamingPlaybackTest, ATempoChangedWhileALoopPlaysWrapsAtTheLoopsNewEnd)
{
    for (short k = 0; k < 12; ++k)
        AddFileClip(static_cast<short>(k + 1), 480 * k, 11025 * k, 11025);
    Start();
    ASSERT_EQ(S_OK, m_pTransport->SetLoop(960, 2400, TRUE, FALSE));
    ResetMissingStreamFrames();
    ASSERT_EQ(S_OK, m_pTransport->Play());
    PlayBuffers(10);
    ASSERT_EQ(S_OK, m_pDocument->SetTempoFromUi(m_pTransport->GetRenderTick(), 15000));
    PlayServedBuffers(1);
    std::vector<LONGLONG> starts;
    for (LONG k = 0; k < 12; ++k)
    {
        LONGLONG llStart = 0;
        ASSERT_EQ(S_OK, m_pTransport->TickToSample(480 * k, &llStart));
        starts.push_back(llStart);
    }
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = 0;
    ASSERT_EQ(S_OK, m_pTransport->GetLoopSamples(&llLoopStart, &llLoopEnd));
    ASSERT_LT(llLoopEnd, 55125);
    const LONGLONG llCount = llLoopEnd + 3 * (llLoopEnd - llLoopStart);
    PlayServedBuffers(static_cast<LONG>((llCount + 881) / 882) - 11);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(0, GetMissingStreamFrames());
    ExpectPlayed(llCount, [&](LONGLONG f) {
        const LONGLONG p = f < llLoopEnd ? f : llLoopStart + (f - llLoopEnd) % (llLoopEnd - llLoopStart);
        int v = 0;
        for (LONG k = 0; k < 12; ++k)
        {
            if (p >= starts[k] && p < starts[k] + 11025)
                v += Value(11025 * k + (p - starts[k]));
        }
        return v;
    });
}

// A project made the way a user makes one: an audio pattern loaded from a wave file of the
// project's folder, a copy of it, both placed on a track; saved to a project file and loaded
// into the engine's document. The loaded patterns hold the file's audio again (the events' keys
// found in the project's audio block), and the track plays both clips in real time at the card,
// every sample in place.
TEST_F(StreamingPlaybackTest, AProjectsAudioClipsPlayAfterItIsSavedAndLoaded)
{
    constexpr LONGLONG kSecond = 88200;  // tick 3840
    constexpr LONGLONG kEnd = kSecond + kFrames;
    const std::string folder = std::filesystem::path(m_wav).parent_path().string();
    const std::string project = folder + "/song.mvp";
    {
        CMidiDoc* pSaved = nullptr;
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pSaved));
        CMidiDoc::SetOpenDocument(pSaved);
        pSaved->SetPathName(WaveTest::Win(folder).c_str());
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pSaved, pSaved->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
        ASSERT_EQ(S_OK, pSaved->AddTrack(pTrack, nullptr));
        CPattern* pFirst = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(1, PATTERN_AUDIO, &pFirst));
        ASSERT_EQ(S_OK, pFirst->LoadAudioFile(WaveTest::Win(m_wav).c_str()));
        EXPECT_EQ(E_FAIL, pFirst->LoadAudioFile(WaveTest::Win(m_wav).c_str()));
        LONG lTicks = 0;
        ASSERT_EQ(S_OK, GetTransport()->SampleToTick(kFrames, &lTicks));
        EXPECT_EQ(lTicks, pFirst->GetDuration());
        CPattern* pSecond = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(2, PATTERN_AUDIO, &pSecond));
        ASSERT_EQ(S_OK, pSecond->CopyFrom(pFirst));
        ASSERT_NE(pFirst->GetAudioEvent(), pSecond->GetAudioEvent());
        for (CPattern* pPattern : {pFirst, pSecond})
        {
            ASSERT_EQ(S_OK, pSaved->AddPattern(pPattern, nullptr));
            CPatternInstance instance(pPattern);
            ASSERT_TRUE(SUCCEEDED(instance.MoveTo(pPattern == pFirst ? 0 : 3840)));
            CTimeline* pTimeline = pTrack->GetTimeline();
            ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
        }
        ASSERT_EQ(S_OK, SaveProject(pSaved, project));
        CMidiDoc::SetOpenDocument(m_pDocument);
        CMidiDoc::ReleaseMidiDoc(&pSaved);
        // The saved document had the engine to itself; the engine's document takes it back.
        ASSERT_EQ(S_OK, GetTransport()->SetDocument(m_pDocument));
    }
    // The user's file was used in place, and is still there.
    ASSERT_TRUE(std::filesystem::exists(m_wav));
    const std::string saved = FileBytes(project);
    // Two events of one file: two records, one file entry.
    const size_t block = saved.find("aud1");
    ASSERT_NE(std::string::npos, block);
    EXPECT_EQ(2, saved[block + 8]);
    const size_t files = saved.find("fref", block);
    ASSERT_NE(std::string::npos, files);
    EXPECT_EQ(1, saved[files + 4]);

    m_pDocument->SetPathName(WaveTest::Win(folder).c_str());
    ASSERT_EQ(S_OK, LoadProject(m_pDocument, project));
    ASSERT_EQ(1, m_pDocument->GetTrackCount());
    ASSERT_EQ(S_OK, m_pDocument->GetTrackByIndex(0, &m_pTrack));
    for (short nId : {1, 2})
    {
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, m_pDocument->GetPattern(nId, &pPattern));
        EXPECT_EQ(PATTERN_AUDIO, pPattern->GetType());
        CAudEvent* pEvent = pPattern->GetAudioEvent();
        ASSERT_NE(nullptr, pEvent) << nId;
        EXPECT_EQ(kFrames, pEvent->GetLength());
        ASSERT_EQ(1, pEvent->GetSegmentCount());
        EXPECT_EQ(WaveTest::Win(m_wav), std::u16string(pEvent->GetSegmentFilePath(0)));
    }
    // Saved again, the project is the same file.
    const std::string again = folder + "/again.mvp";
    ASSERT_EQ(S_OK, SaveProject(m_pDocument, again));
    EXPECT_EQ(saved, FileBytes(again));

    Start();
    PlayAndExpect(kEnd, [&](LONGLONG f) { return TwoClips(f, kSecond); });
}

// A failure an earlier file operation left in the audio files' last error is not a later
// save's or load's, also when the project holds no audio.
TEST_F(StreamingPlaybackTest, SavingAndLoadingStartWithoutAnEarlierFilesFailure)
{
    const std::string folder = std::filesystem::path(m_wav).parent_path().string();
    const std::string project = folder + "/plain.mvp";
    m_pDocument->SetPathName(WaveTest::Win(folder).c_str());
    SetAudioFileLastError(E_AUD_INVALID_WAVE);
    ASSERT_EQ(S_OK, SaveProject(m_pDocument, project));
    EXPECT_EQ(S_OK, GetAudioFileLastError());
    SetAudioFileLastError(E_AUD_INVALID_WAVE);
    ASSERT_EQ(S_OK, LoadProject(m_pDocument, project));
    EXPECT_EQ(S_OK, GetAudioFileLastError());
}

TEST_F(StreamingPlaybackTest, AClosingDocumentKeepsTheFilesOfTheAudioHandedToItWhereASaveLetsThemGo)
{
    // A project in a folder of its own: its imports are copies the program made.
    const std::string folder = std::filesystem::path(m_wav).parent_path().string() + "/handed";
    std::filesystem::create_directories(folder);
    CMidiDoc* pDoc = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc));
    CMidiDoc::SetOpenDocument(pDoc);
    pDoc->SetPathName(WaveTest::Win(folder).c_str());
    // An imported pattern that an output branch hands over (no longer in the project).
    auto handOver = [&](short nId, std::u16string* pCopy) {
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_AUDIO, &pPattern));
        ASSERT_EQ(S_OK, pPattern->LoadAudioFile(WaveTest::Win(m_wav).c_str()));
        *pCopy = pPattern->GetAudioEvent()->GetSegmentFilePath(0);
        ASSERT_NE(WaveTest::Win(m_wav), *pCopy);
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(pCopy->c_str()));
        ASSERT_EQ(S_OK, pDoc->RegisterPatternUser(pPattern));
    };
    std::u16string first;
    handOver(1, &first);
    // A save lets the handed-over audio go: the copy is the program's, no project uses it.
    ASSERT_EQ(S_OK, pDoc->ReleaseAllPatterns());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(first.c_str()));
    std::u16string second;
    handOver(2, &second);
    CMidiDoc::SetOpenDocument(m_pDocument);
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    ASSERT_EQ(S_OK, GetTransport()->SetDocument(m_pDocument));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(second.c_str())) << "the close keeps it";
    std::filesystem::remove_all(folder);
}

// At its close the document destroys the audio patterns that output branches handed over to it
// (patterns no longer in the project but still owed to the engine). A branch hands over only
// audio a saved project refers to, clearing the file's saved flag as it does, so the close marks
// each first file saved again: whatever its flags, the file stays (a save, not a close, lets the
// program's copies go; see the test above).
TEST_F(StreamingPlaybackTest, ClosingDestroysHandedOverAudioPatternsAndKeepsWhatAProjectNeeds)
{
    struct Case
    {
        const char* name;
        BOOL bSaved;
        BOOL bTemporary;
    };
    const Case cases[] = {
        {"take", FALSE, TRUE},
        {"saved-take", TRUE, TRUE},
        {"user", FALSE, FALSE},
    };
    const std::string folder = std::filesystem::path(m_wav).parent_path().string();
    std::vector<std::string> files;
    {
        CMidiDoc* pClosing = nullptr;
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pClosing));
        for (const Case& c : cases)
        {
            const std::string file = folder + "/" + c.name + ".wav";
            std::filesystem::copy_file(m_wav, file);
            files.push_back(file);
            CAudEvent* pEvent = MakeEvent({{file, 0, 1000}});
            CFileRef* pFile = pEvent->GetSegment(0)->pFile;
            ASSERT_NE(nullptr, pFile);
            pFile->SetSavedAndTemporary(c.bSaved, c.bTemporary);
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(static_cast<short>(files.size()), PATTERN_AUDIO, &pPattern));
            ASSERT_EQ(S_OK, pPattern->SetAudioEvent(pEvent));
            ASSERT_EQ(S_OK, pClosing->RegisterPatternUser(pPattern));
        }
        // A pattern without an event is handed over too.
        CPattern* pEmpty = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(9, PATTERN_AUDIO, &pEmpty));
        ASSERT_EQ(S_OK, pClosing->RegisterPatternUser(pEmpty));
        for (const std::string& file : files)
            ASSERT_TRUE(std::filesystem::exists(file));
        CMidiDoc::ReleaseMidiDoc(&pClosing);
        ASSERT_EQ(S_OK, GetTransport()->SetDocument(m_pDocument));
    }
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(files[i])) << cases[i].name;
}

// The files a project's audio patterns play, each once; moved, the events play the new files.
TEST_F(StreamingPlaybackTest, TheProjectsAudioFilesAreGatheredAndRelocated)
{
    const std::string folder = std::filesystem::path(m_wav).parent_path().string();
    const std::string other = folder + "/other.wav";
    const std::string moved = folder + "/moved.wav";
    std::filesystem::copy_file(m_wav, other);
    std::filesystem::copy_file(m_wav, moved);
    CMidiDoc* pDocument = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDocument));
    std::vector<CAudEvent*> events;
    short nId = 1;
    for (const std::string& file : {m_wav, other, m_wav})
    {
        CAudEvent* pEvent = MakeEvent({{file, 0, 1000}, {"", 0, 500}, {file, 2000, 1000}});
        events.push_back(pEvent);
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(nId++, PATTERN_AUDIO, &pPattern));
        ASSERT_EQ(S_OK, pPattern->SetAudioEvent(pEvent));
        ASSERT_EQ(S_OK, pDocument->AddPattern(pPattern, nullptr));
    }
    CPattern* pMidi = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(nId++, PATTERN_MIDI, &pMidi));
    ASSERT_EQ(S_OK, pDocument->AddPattern(pMidi, nullptr));

    std::vector<CString> paths;
    ASSERT_EQ(S_OK, pDocument->GatherAudioFileRefs(&paths));
    ASSERT_EQ((std::vector<CString>{WaveTest::Win(m_wav).c_str(), WaveTest::Win(other).c_str()}), paths);

    EXPECT_EQ(E_INVALIDARG, pDocument->RelocateAudioFiles({CString(u"x")}, {}));
    ASSERT_EQ(S_OK, pDocument->RelocateAudioFiles({WaveTest::Win(moved).c_str(), CString(u"ignored")},
                                                  {WaveTest::Win(m_wav).c_str(), CString()}));
    for (size_t e = 0; e < events.size(); ++e)
    {
        const std::u16string want = WaveTest::Win(e == 1 ? other : moved);
        EXPECT_EQ(want, std::u16string(events[e]->GetSegmentFilePath(0))) << e;
        EXPECT_EQ(nullptr, events[e]->GetSegmentFilePath(1)) << e;
        EXPECT_EQ(want, std::u16string(events[e]->GetSegmentFilePath(2))) << e;
    }
    // The moved events play the new file's frames.
    std::vector<int16_t> frames(2 * 1000);
    ASSERT_EQ(1, events[0]->ReadFramesRaw(0, 1000, frames.data()));
    EXPECT_EQ(Value(999), frames[2 * 999]);
    paths.clear();
    ASSERT_EQ(S_OK, pDocument->GatherAudioFileRefs(&paths));
    EXPECT_EQ((std::vector<CString>{WaveTest::Win(moved).c_str(), WaveTest::Win(other).c_str()}), paths);
    EXPECT_EQ(E_POINTER, pDocument->GatherAudioFileRefs(nullptr));
    CMidiDoc::ReleaseMidiDoc(&pDocument);
    ASSERT_EQ(S_OK, GetTransport()->SetDocument(m_pDocument));
}

namespace
{
    // The left sample of frame f of the mix test's file k (16-bit scale); the right one of a
    // stereo file is its negation. Each file starts its sequence elsewhere.
    int FileValue(int k, LONGLONG f)
    {
        return static_cast<int>((f * 5 + k * 2999) % 12000) - 6000;
    }

    // Raw frames of file k: 16-bit samples, or 24-bit ones whose low byte carries the frame's
    // low bits (below the card's resolution).
    std::string FileFrames(int k, int frames, int channels, int bits)
    {
        std::string raw;
        raw.reserve(static_cast<size_t>(frames) * channels * (bits / 8));
        for (int f = 0; f < frames; ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                int v = c == 0 ? FileValue(k, f) : -FileValue(k, f);
                if (bits == 24)
                    v = v * 256 + (f & 0xFF);
                for (int b = 0; b < bits / 8; ++b)
                    raw.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
            }
        }
        return raw;
    }

    // The document's own graph: audio tracks (no instrument but the audio input) whose clips
    // the disk reader streams, each track's output into the main bus's mixer, the mix at the card.
    class StreamingMixTest : public StreamingPlaybackTest
    {
    protected:
        const CLSID& Instrument() const override { return CLSID_NullSynth; }

        struct SFile
        {
            int nChannels;
            int nBits;
            std::string path;
        };
        struct SClip
        {
            int nTrack;
            int nFile;
            LONG lTick;
            LONG lOffset;
            LONG lFrames;
            LONGLONG llStart = 0;   // the clip's first frame of the song, once the tempo is known
        };

        // Four files (16- and 24-bit, mono and stereo) of kFileFrames frames; four audio tracks
        // whose sends are off, so that only the direct path reaches the main bus.
        void MakeFilesAndTracks()
        {
            const std::string folder = std::filesystem::path(m_wav).parent_path().string();
            m_files = {{2, 16, ""}, {2, 24, ""}, {1, 16, ""}, {1, 24, ""}};
            for (size_t k = 0; k < m_files.size(); ++k)
            {
                SFile& file = m_files[k];
                file.path = WaveTest::SoxWave(folder, "mix" + std::to_string(k),
                                              FileFrames(static_cast<int>(k), kFileFrames, file.nChannels, file.nBits),
                                              44100, file.nChannels, "signed-integer", file.nBits, true);
            }
            MakeTracks();
        }

        // The four audio tracks of the document, the fixture's track first.
        void MakeTracks()
        {
            m_tracks = {m_pTrack};
            while (m_tracks.size() < 4)
            {
                CTrack* pTrack = nullptr;
                ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_NullSynth,
                                                             u"", &pTrack));
                ASSERT_EQ(S_OK, m_pDocument->AddTrack(pTrack, nullptr));
                m_tracks.push_back(pTrack);
            }
            for (CTrack* pTrack : m_tracks)
            {
                ASSERT_FALSE(pTrack->GetSynth(0) == nullptr);
                for (int i = 0; i < pTrack->GetOutputCount(); ++i)
                    for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
                        ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(i)->SetSendEnabled(s, FALSE)));
            }
        }

        void AddClips()
        {
            short nId = 1;
            for (SClip& clip : m_clips)
            {
                CAudEvent* pEvent = MakeEvent({{m_files[clip.nFile].path, clip.lOffset, clip.lFrames}});
                ASSERT_EQ(clip.lFrames, pEvent->GetLength());
                AddClip(m_pDocument, m_tracks[clip.nTrack], nId++, pEvent, clip.lTick, 7000);
            }
        }

        // The engine updated: the document rebuilds its graph; the clips' first frames from the
        // song's tempo map; the transport at tick 0.
        void StartOnTheDocumentsGraph()
        {
            m_pTransport = m_engine.Transport();
            ASSERT_TRUE(SUCCEEDED(m_pDocument->InvalidateTopology()));
            ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
            ASSERT_TRUE(m_pTransport->IsDeviceOpen());
            CMainBus* pBus = CMainBus::Of(m_pDocument);
            ASSERT_NE(nullptr, pBus);
            ASSERT_NE(nullptr, pBus->GetBufRenderer());
            // Every track's audio reaches the main mixer through a source of the document's pool.
            for (CTrack* pTrack : m_tracks)
                EXPECT_NE(nullptr, m_pDocument->FindSourceFilter(pTrack));
            ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
            ASSERT_EQ(882, m_pTransport->GetBufferFrames());
            auto* pDriver = static_cast<CDiskReaderDriver*>(m_pTransport->GetDiskReaderDriver());
            ASSERT_NE(nullptr, pDriver);
            m_pReader = pDriver->GetReader();
            ASSERT_NE(nullptr, m_pReader);
            for (SClip& clip : m_clips)
                ASSERT_EQ(S_OK, m_pTransport->TickToSample(clip.lTick, &clip.llStart));
        }

        // The mix of the clips (of one track, or all with -1) at frame f of the song, channel c
        // (16-bit scale, with the low bits of the 24-bit files).
        double Mix(LONGLONG f, int c, int nTrack = -1) const
        {
            double v = 0;
            for (const SClip& clip : m_clips)
            {
                if (f < clip.llStart || f >= clip.llStart + clip.lFrames || (nTrack >= 0 && clip.nTrack != nTrack))
                    continue;
                const SFile& file = m_files[clip.nFile];
                const LONGLONG llFrame = clip.lOffset + (f - clip.llStart);
                const int s = FileValue(clip.nFile, llFrame);
                v += (c == 1 && file.nChannels == 2) ? -s : s;
                if (file.nBits == 24)
                    v += static_cast<double>(llFrame & 0xFF) / 256.0;
            }
            return v;
        }

        LONGLONG SongEnd() const
        {
            LONGLONG llEnd = 0;
            for (const SClip& clip : m_clips)
                llEnd = std::max(llEnd, clip.llStart + clip.lFrames);
            return llEnd;
        }

        // Plays buffers from the transport's position (each once the disk reader has served
        // the last one's request): the card's frames after the device's preroll.
        std::vector<BYTE> PlayFromHere(LONG lBuffers)
        {
            m_engine.Card(kDriverWdm).TakePlayed();
            ResetMissingStreamFrames();
            EXPECT_EQ(S_OK, m_pTransport->Play());
            PlayBuffers(lBuffers);
            EXPECT_EQ(0, GetMissingStreamFrames());
            return TakeAfterPreroll();
        }

        std::vector<BYTE> TakeAfterPreroll()
        {
            std::vector<BYTE> played = m_engine.Card(kDriverWdm).TakePlayed();
            const size_t nPrerollBytes = static_cast<size_t>(kWdmPrerollBuffers) * 882 * 4;
            EXPECT_GE(played.size(), nPrerollBytes);
            played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(std::min(nPrerollBytes, played.size())));
            return played;
        }

        // The 16-bit stereo frames [0, count) against the mix (of one track, or all with -1)
        // from the song frame on, within the tolerance; the first few differences reported.
        // What: where the frames came from.
        void ExpectMix(const std::vector<BYTE>& frames, LONGLONG llFrom, LONGLONG llCount, const char* pszWhat,
                       int nTrack = -1, double dTolerance = 2.5)
        {
            ASSERT_GE(static_cast<LONGLONG>(frames.size() / 4), llCount) << pszWhat;
            int nWrong = 0;
            for (LONGLONG f = 0; f < llCount; ++f)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const double want = Mix(llFrom + f, c, nTrack);
                    const int got = Sample16(frames, static_cast<size_t>(f), 1, 0, c);
                    if (std::abs(got - want) > dTolerance && nWrong++ < 10)
                        ADD_FAILURE() << pszWhat << ": frame " << llFrom + f << " channel " << c << ": " << got
                                      << ", expected " << want;
                }
            }
            EXPECT_EQ(0, nWrong) << pszWhat;
        }

        static constexpr int kFileFrames = 60000;
        std::vector<SFile> m_files;
        std::vector<CTrack*> m_tracks;
        std::vector<SClip> m_clips;
    };
}

// Eight audio patterns on four audio tracks, from 16- and 24-bit, mono and stereo files (two
// clips on each file, starting inside it), under a tempo change from 120 to 150 BPM: the
// document's graph mixes the tracks on the main bus, and the card plays the sum of the clips,
// every sample in place (a mono clip in both channels); located while playing, the card goes on
// from the new position; exported through the offline render into a wave file, the song holds
// the frames the card played.
TEST_F(StreamingMixTest, FourTracksOfClipsMixAtTheCardAcrossATempoChangeALocateAndAnExport)
{
    MakeFilesAndTracks();
    ASSERT_EQ(S_OK, m_pDocument->SetSongTempoAt(1920, 15000, FALSE, nullptr));
    m_clips = {
        {0, 0, 0, 0, kFileFrames},         {0, 0, 2880, 1000, 30000},
        {1, 1, 480, 0, kFileFrames},       {1, 1, 4800, 5000, 40000},
        {2, 2, 960, 0, 50000},             {2, 2, 3840, 10000, 50000},
        {3, 3, 1440, 0, kFileFrames},      {3, 3, 5760, 7000, 20000},
    };
    AddClips();
    StartOnTheDocumentsGraph();
    // The tempo change moved the later clips: tick 2880 lies 960 ticks of 150 BPM after 1920.
    ASSERT_EQ(44100 + 44100 * 60 / 150, m_clips[1].llStart);
    const LONGLONG llEnd = SongEnd();

    // The graph stopped and rebuilt, as after a change of device or buffer: the buses make
    // their mixers again and the tracks' outputs link to the new ones.
    ASSERT_EQ(S_OK, m_pDocument->InvalidateTopologyAndStop());
    ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    // From the start to the end of the song.
    const LONG lBuffers = static_cast<LONG>((llEnd + 881) / 882);
    std::vector<BYTE> played = PlayFromHere(lBuffers);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    ExpectMix(played, 0, llEnd, "played");

    // Located while playing: the card goes on from the new position (after the restarted
    // device's preroll).
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    std::vector<BYTE> first = PlayFromHere(40);
    ExpectMix(first, 0, 40 * 882, "before the locate");
    constexpr LONG kLocateTick = 3000;
    LONGLONG llLocated = 0;
    ASSERT_EQ(S_OK, m_pTransport->TickToSample(kLocateTick, &llLocated));
    ASSERT_EQ(S_OK, m_pTransport->Locate(kLocateTick));
    ASSERT_TRUE(m_pTransport->IsPlaying());
    PlayBuffers(60);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(0, GetMissingStreamFrames());
    ExpectMix(TakeAfterPreroll(), llLocated, 60 * 882, "after the locate");

    // The song exported as fast as it goes: the same frames as the card played.
    const std::string exported = std::filesystem::path(m_wav).parent_path().string() + "/export.wav";
    LONG lEndTick = 0;
    ASSERT_EQ(S_OK, m_pTransport->SampleToTick(llEnd, &lEndTick));
    CAudioExporter exporter;
    exporter.SetFileType(0);
    exporter.SetBitDepth(16);
    exporter.SetSampleRate(44100);
    exporter.SetChannelCount(2);
    exporter.SetFilePath(WaveTest::Win(exported).c_str());
    exporter.SetRange(0, lEndTick + 1);
    exporter.SetTailMs(0);
    ASSERT_EQ(S_OK, exporter.Begin());
    ASSERT_TRUE(std::filesystem::exists(exported));
    const std::string raw = WaveTest::SoxRaw(exported);
    ASSERT_GE(raw.size() / 4, static_cast<size_t>(llEnd));
    const std::vector<BYTE> rendered(raw.begin(), raw.end());
    ExpectMix(rendered, 0, llEnd, "exported");
    // Sample for sample what the card played (both dithered to 16 bits).
    int nApart = 0;
    for (LONGLONG f = 0; f < llEnd; ++f)
        for (int c = 0; c < 2; ++c)
            if (std::abs(Sample16(rendered, static_cast<size_t>(f), 1, 0, c) - Sample16(played, static_cast<size_t>(f), 1, 0, c)) > 2)
                ++nApart;
    EXPECT_EQ(0, nApart);
}

// A send reaches the card through its aux bus: with the first track's send 2 on, the card plays
// that track's clip twice (the strip's direct path and aux bus 3, each at unity) beside the
// second track's once; the bus muted, once again; the send off, the bus's path is cut at the
// next rebuild.
TEST_F(StreamingMixTest, ATracksSendReachesTheCardThroughItsAuxBus)
{
    MakeFilesAndTracks();
    m_clips = {{0, 0, 0, 0, 30000}, {1, 2, 480, 0, 20000}};
    AddClips();
    IOutputBranch* pBranch = m_tracks[0]->GetOutputBranch(0);
    ASSERT_EQ(S_OK, pBranch->SetSendEnabled(2, TRUE));
    StartOnTheDocumentsGraph();
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pDocument->GetAuxBusByIndex(2, &pAux));
    const LONGLONG llEnd = SongEnd();
    const LONG lBuffers = static_cast<LONG>((llEnd + 881) / 882);
    // The card's frames against the sum of the clips, the first track's counted n times.
    auto expect = [&](const std::vector<BYTE>& frames, int nFirstTimes, const char* pszWhat) {
        ASSERT_GE(static_cast<LONGLONG>(frames.size() / 4), llEnd) << pszWhat;
        int nWrong = 0;
        for (LONGLONG f = 0; f < llEnd; ++f)
        {
            for (int c = 0; c < 2; ++c)
            {
                const double want = nFirstTimes * Mix(f, c, 0) + Mix(f, c, 1);
                const int got = Sample16(frames, static_cast<size_t>(f), 1, 0, c);
                if (std::abs(got - want) > 2.5 * (nFirstTimes + 1) && nWrong++ < 10)
                    ADD_FAILURE() << pszWhat << ": frame " << f << " channel " << c << ": " << got << ", expected " << want;
            }
        }
        EXPECT_EQ(0, nWrong) << pszWhat;
    };
    std::vector<BYTE> played = PlayFromHere(lBuffers);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    expect(played, 2, "through the send");

    ASSERT_EQ(S_OK, pAux->SetMuted(TRUE));
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    played = PlayFromHere(lBuffers);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    expect(played, 1, "the aux bus muted");
    ASSERT_EQ(S_OK, pAux->SetMuted(FALSE));

    ASSERT_EQ(S_OK, pBranch->SetSendEnabled(2, FALSE));
    ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    played = PlayFromHere(lBuffers);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    expect(played, 1, "the send off");
    EXPECT_EQ(0, static_cast<CBus*>(pAux)->CountConnectedMixerInputs());
}

// The audio Combine's render through the document's graph: the other tracks switched off, one
// track's audio taken at its instrument's input as the graph renders offline, into a wave file
// of the track's clips alone; the other tracks play again afterwards.
TEST_F(StreamingMixTest, TheCombineRendersOneTracksClipsFromTheGraphIntoAWaveFile)
{
    MakeFilesAndTracks();
    m_clips = {
        {0, 0, 0, 0, kFileFrames},
        {1, 1, 480, 0, kFileFrames},
        {1, 3, 2400, 2000, 30000},
        {2, 2, 960, 0, 50000},
    };
    AddClips();
    StartOnTheDocumentsGraph();
    const LONGLONG llEnd = SongEnd();
    LONG lEndTick = 0;
    ASSERT_EQ(S_OK, m_pTransport->SampleToTick(llEnd, &lEndTick));

    const CombineAudioExport& combine = GetCombineAudioExport();
    void* pState = nullptr;
    ASSERT_EQ(S_OK, combine.pfnBypassTracks(m_pDocument, m_tracks[1], &pState));
    const std::string path = std::filesystem::path(m_wav).parent_path().string() + "/combined.wav";
    CombineAudioRender render{m_pDocument, m_tracks[1], 0, lEndTick + 1, 44100, 16, 2, CString(u"Combining"),
                              CString(WaveTest::Win(path).c_str())};
    const HRESULT hrRender = combine.pfnRender(render);
    ASSERT_EQ(S_OK, combine.pfnUnbypassTracks(m_pDocument, pState));
    ASSERT_EQ(S_OK, hrRender);

    const std::string raw = WaveTest::SoxRaw(path);
    ASSERT_GE(raw.size() / 4, static_cast<size_t>(llEnd));
    ExpectMix(std::vector<BYTE>(raw.begin(), raw.end()), 0, llEnd, "combined", 1);

    // Switched back on (and the graph rebuilt, as the main window's poll has it): the card plays
    // every track again.
    ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    ExpectMix(PlayFromHere(static_cast<LONG>((llEnd + 881) / 882)), 0, llEnd, "played after");
    EXPECT_EQ(S_OK, m_pTransport->Stop());
}

// A track without an instrument (one that only sends MIDI) beside the audio tracks: the
// stop-and-restart rebuilds of the engine and of the offline render pass over it, and the
// export holds the audio tracks' clips.
TEST_F(StreamingMixTest, ATrackWithoutAnInstrumentSurvivesTheRebuildsOfAnExport)
{
    MakeFilesAndTracks();
    CTrack* pMidiOnly = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_SynthlessTrack, u"",
                                                 &pMidiOnly));
    ASSERT_EQ(S_OK, m_pDocument->AddTrack(pMidiOnly, nullptr));
    ASSERT_EQ(nullptr, pMidiOnly->GetSynth(0));
    m_clips = {{0, 0, 0, 0, 20000}, {3, 3, 480, 0, 20000}};
    AddClips();
    StartOnTheDocumentsGraph();
    const LONGLONG llEnd = SongEnd();
    ExpectMix(PlayFromHere(static_cast<LONG>((llEnd + 881) / 882)), 0, llEnd, "played");
    EXPECT_EQ(S_OK, m_pTransport->Stop());
    ASSERT_EQ(S_OK, m_pDocument->InvalidateTopologyAndStop());
    ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
    LONG lEndTick = 0;
    ASSERT_EQ(S_OK, m_pTransport->SampleToTick(llEnd, &lEndTick));

    const std::string exported = std::filesystem::path(m_wav).parent_path().string() + "/with-midi-track.wav";
    CAudioExporter exporter;
    exporter.SetBitDepth(16);
    exporter.SetSampleRate(44100);
    exporter.SetFilePath(WaveTest::Win(exported).c_str());
    exporter.SetRange(0, lEndTick + 1);
    ASSERT_EQ(S_OK, exporter.Begin());
    const std::string raw = WaveTest::SoxRaw(exported);
    ExpectMix(std::vector<BYTE>(raw.begin(), raw.end()), 0, llEnd, "exported");
    // And the card plays after the render's rebuild (the engine updated, as the main window's
    // poll has it).
    ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    ExpectMix(PlayFromHere(static_cast<LONG>((llEnd + 881) / 882)), 0, llEnd, "played after");
    EXPECT_EQ(S_OK, m_pTransport->Stop());
}

// The project closed while its clips stream, as opening another one does while it plays: the
// document leaves the engine while the disk reader's timer asks for refresh passes one after
// another and a pass runs; the reader lets go of it first (no pass is left running when the
// close returns, none reads what the close frees). The next project's clips stream and play.
TEST_F(StreamingMixTest, AProjectClosedWhileItsClipsStreamIsLetGoOfByTheReaderFirst)
{
    MakeFilesAndTracks();
    m_clips = {{0, 0, 0, 0, 60000}, {1, 1, 0, 0, 60000}, {2, 2, 480, 0, 60000}, {3, 3, 960, 0, 60000}};
    AddClips();
    StartOnTheDocumentsGraph();
    ASSERT_EQ(S_OK, m_pTransport->Play());
    PlayBuffers(20);
    ASSERT_EQ(S_OK, m_pTransport->KickDiskReader());  // the timer's fast ticks: a refresh each
    // The close starts inside a pass when one is seen running; passes go on either way.
    const LONG lPasses = m_pReader->GetPassCount();
    ASSERT_TRUE(Waits::Until([&] { return m_pReader->IsPassRunning() || m_pReader->GetPassCount() > lPasses + 100; }));
    m_engine.CloseDocument();
    m_pDocument = nullptr;
    EXPECT_FALSE(m_pReader->IsPassRunning());
    EXPECT_FALSE(m_pTransport->IsDeviceOpen());

    m_pDocument = m_engine.MakeDocument();
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &Instrument(), u"",
                                                 &m_pTrack));
    ASSERT_EQ(S_OK, m_pDocument->AddTrack(m_pTrack, nullptr));
    MakeTracks();
    m_clips = {{0, 0, 0, 0, 20000}, {2, 2, 480, 1000, 20000}};
    AddClips();
    StartOnTheDocumentsGraph();
    EXPECT_EQ(m_pReader, static_cast<CDiskReaderDriver*>(m_pTransport->GetDiskReaderDriver())->GetReader());
    const LONGLONG llEnd = SongEnd();
    ExpectMix(PlayFromHere(static_cast<LONG>((llEnd + 881) / 882)), 0, llEnd, "the next project");
    EXPECT_EQ(S_OK, m_pTransport->Stop());
}

// Combine Selected Clips on an audio track: the track's clips rendered from the graph into a new
// wave file of the project, which becomes one clip in their place; the card plays the song as
// before, the track's audio now from that file.
TEST_F(StreamingMixTest, CombinedAudioClipsBecomeOneClipOfTheRenderedFileThatPlays)
{
    MakeFilesAndTracks();
    m_clips = {
        {0, 0, 0, 0, 40000},
        {1, 1, 480, 0, 30000},
        {1, 3, 2400, 2000, 30000},
        {2, 2, 960, 0, 30000},
    };
    AddClips();
    StartOnTheDocumentsGraph();
    const LONGLONG llEnd = SongEnd();
    CTrack* pTrack = m_tracks[1];
    std::vector<short> before;
    for (CPatternInstance& instance : *pTrack->GetTimeline())
    {
        instance.SetSelected(TRUE);
        before.push_back(instance.GetPattern()->GetId());
    }
    ASSERT_EQ(2u, before.size());
    // The new file goes into the project's folder.
    const std::string folder = std::filesystem::path(m_wav).parent_path().string();
    m_pDocument->SetPathName(WaveTest::Win(folder).c_str());

    CSelectionMerge merge(m_pDocument);
    ASSERT_TRUE(merge.CanRun());
    ASSERT_TRUE(SUCCEEDED(merge.Run()));

    // One clip at the first one's tick, of a new audio pattern whose event reads the new file.
    CTimeline* pTimeline = pTrack->GetTimeline();
    ASSERT_EQ(1u, pTimeline->size());
    const CPatternInstance& combined = pTimeline->at(0);
    EXPECT_EQ(480, combined.GetStart());
    CPattern* pPattern = combined.GetPattern();
    ASSERT_NE(nullptr, pPattern);
    EXPECT_EQ(PATTERN_AUDIO, pPattern->GetType());
    EXPECT_EQ(before.end(), std::find(before.begin(), before.end(), pPattern->GetId()));
    CAudEvent* pEvent = pPattern->GetAudioEvent();
    ASSERT_NE(nullptr, pEvent);
    ASSERT_EQ(1, pEvent->GetData()->GetSegmentCount());
    const std::u16string file = pEvent->GetSegmentFilePath(0);
    EXPECT_EQ(0u, file.find(WaveTest::Win(folder) + u"\\"));
    for (const SFile& source : m_files)
        EXPECT_NE(WaveTest::Win(source.path), file);
    // Every clip on the track was stereo: the rendered file is too.
    EXPECT_EQ(2, pEvent->GetChannelCount());
    EXPECT_GE(pEvent->GetLength(), m_clips[2].llStart + m_clips[2].lFrames - m_clips[1].llStart);

    // The card plays every track, the combined one from the rendered file.
    ASSERT_EQ(S_OK, m_pTransport->UpdateEngine());
    ASSERT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
    // The combined track's audio went through one more rounding to the project's 16 bits.
    ExpectMix(PlayFromHere(static_cast<LONG>((llEnd + 881) / 882)), 0, llEnd, "played after the combine", -1, 3.5);
    EXPECT_EQ(S_OK, m_pTransport->Stop());
}
