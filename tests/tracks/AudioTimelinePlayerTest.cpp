// The audio timeline player of a track: the clips that overlap a window, the active stack, the
// merged entries of a window split at the loop, mixing into a media sample, a timeline held by
// an editor while the render thread plays, and an edit that sends both cursors to a fresh seek.

#include "AudioEventHooks.h"
#include "CAudioTimelinePlayer.h"
#include "CMediaSample.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "CPlaceholderChunk.h"
#include "PersistClassIds.h"
#include "TestMemStream.h"
#include "CGroovePaneList.h"
#include "PatternInstanceHooks.h"
#include "CTimeline.h"
#include "CTimelineWriteLock.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IOutputBranch.h"
#include "InstrumentClassIds.h"
#include "MmReg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // An audio event of the test: a length and one value in every sample.
    struct FakeEvent
    {
        LONGLONG llLength;
        float fValue;
    };

    // The value the player handed with its last mix.
    LONG g_lMixValue = -1;

    FakeEvent* Fake(CAudEvent* p)
    {
        return reinterpret_cast<FakeEvent*>(p);
    }

    // The events' operations of the test (the rest keep their defaults).
    AudioEventHooks FakeEventHooks()
    {
        AudioEventHooks hooks{};
        hooks.pfnDelete = [](CAudEvent* p) { delete Fake(p); };
        hooks.pfnGetLength = [](CAudEvent* p) { return Fake(p)->llLength; };
        hooks.pfnGetChannelCount = [](CAudEvent*) { return 2; };
        hooks.pfnMixInto = [](CAudEvent* p, LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nChannels, float fGain,
                              LONG lMixValue) -> HRESULT {
            if (llFirst < 0 || llEnd > Fake(p)->llLength)
                return E_INVALIDARG;
            g_lMixValue = lMixValue;
            for (LONGLONG i = 0; i < (llEnd - llFirst) * nChannels; ++i)
                pDest[i] += Fake(p)->fValue * fGain;
            return S_OK;
        };
        return hooks;
    }

    void InstallFakeEvents()
    {
        const AudioEventHooks hooks = FakeEventHooks();
        SetAudioEventHooks(&hooks);
    }

    class AudioTimelinePlayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InstallFakeEvents();
            ASSERT_NE(nullptr, GetTransport());
            CMidiDoc::ResetIdCounters();
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &m_pTrack));
            ASSERT_EQ(S_OK, m_pDoc->AddTrack(m_pTrack, nullptr));
        }
        void TearDown() override
        {
            GetTransport()->SetPlayState(FALSE, FALSE);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
            SetAudioEventHooks(nullptr);
        }

        // A clip of 22050 samples (960 ticks at 120 BPM) with the value, placed at the tick on
        // the track (the test's track by default).
        void AddClip(short nId, LONG lTick, float fValue, CTrack* pTrack = nullptr)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_AUDIO, &pPattern));
            pPattern->SetAudioEvent(reinterpret_cast<CAudEvent*>(new FakeEvent{22050, fValue}));
            ASSERT_EQ(S_OK, pPattern->SetDuration(960));
            ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            CPatternInstance instance(pPattern);
            ASSERT_TRUE(SUCCEEDED(instance.MoveTo(lTick)));
            CTimeline* pTimeline = (pTrack ? pTrack : m_pTrack)->GetTimeline();
            ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
        }

        // A MIDI pattern of the ticks' length placed at the tick on the test's track.
        void AddMidi(short nId, LONG lTick, LONG lLength)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_MIDI, &pPattern));
            ASSERT_EQ(S_OK, pPattern->SetDuration(lLength));
            ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            CPatternInstance instance(pPattern);
            ASSERT_TRUE(SUCCEEDED(instance.MoveTo(lTick)));
            CTimeline* pTimeline = m_pTrack->GetTimeline();
            ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
        }

        std::vector<CAudioTimelinePlayer::Entry> Window(LONGLONG llFirst, LONGLONG llEnd, BOOL bClear = TRUE)
        {
            EXPECT_EQ(S_OK, m_pTrack->CollectWindow(llFirst, llEnd, &m_pTrack->GetRenderCursor(), &m_list, bClear));
            return m_list;
        }

        CMidiDoc* m_pDoc = nullptr;
        CTrack* m_pTrack = nullptr;
        std::vector<CAudioTimelinePlayer::Entry> m_list = std::vector<CAudioTimelinePlayer::Entry>();
    };

    // A media sample of stereo frames at sample 0, zeroed, with its stereo 44.1 kHz format.
    struct CStereoSample
    {
        explicit CStereoSample(size_t nFrames)
            : data(2 * nFrames, 0.0f),
              sample(u"test", nullptr, &hr, reinterpret_cast<BYTE*>(data.data()), static_cast<LONG>(data.size() * 4))
        {
            sample.SetActualDataLength(static_cast<LONG>(data.size() * 4));
            REFERENCE_TIME rtStart = 0;
            REFERENCE_TIME rtStop = 0;
            sample.SetTime(&rtStart, &rtStop);
            wfx.nChannels = 2;
            wfx.nSamplesPerSec = 44100;
        }

        std::vector<float> data;
        HRESULT hr = S_OK;
        CMediaSample sample;
        WAVEFORMATEX wfx{};
    };

    bool Has(const std::vector<CAudioTimelinePlayer::Entry>& list, int nEvent, LONGLONG llFirst, LONGLONG llEnd)
    {
        for (const auto& e : list)
        {
            if (e.nEvent == nEvent && e.llFirst == llFirst && e.llEnd == llEnd)
                return true;
        }
        return false;
    }
}

TEST_F(AudioTimelinePlayerTest, OverlappingClipsBothSoundWhereTheyOverlap)
{
    AddClip(1, 0, 1.0f);      // samples 0..22050
    AddClip(2, 480, 10.0f);   // samples 11025..33075
    m_list.reserve(16);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    auto list = Window(0, 8192);
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(Has(list, 0, 0, 8192));
    list = Window(8192, 16384);
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(Has(list, 0, 8192, 16384));
    EXPECT_TRUE(Has(list, 1, 11025, 16384));
    list = Window(16384, 24576);
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(Has(list, 0, 16384, 22050));
    EXPECT_TRUE(Has(list, 1, 16384, 24576));
    // The earlier clip has ended: off the stack.
    list = Window(24576, 32768);
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(Has(list, 1, 24576, 32768));
    list = Window(32768, 40960);
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(Has(list, 1, 32768, 33075));
    list = Window(40960, 49152);
    EXPECT_TRUE(list.empty());

    // A seek into the overlap finds both again.
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(20000));
    list = Window(20000, 21000);
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(Has(list, 0, 20000, 21000));
    EXPECT_TRUE(Has(list, 1, 20000, 21000));
}

// MIDI instances between and over the clips are no events of the player: they never reach a
// window's entries nor its stack, and the clips sound as alone, in one long window (a MIDI
// instance next to a clip that ends in it does not hide the clip after it), in short ones and
// after a seek; a track of MIDI instances alone has nothing to collect.
TEST_F(AudioTimelinePlayerTest, MidiInstancesAmongTheClipsLeaveTheWindowsAsTheClipsAlone)
{
    AddMidi(3, 0, 1920);
    AddClip(1, 0, 1.0f);      // samples 0..22050
    AddMidi(4, 240, 120);
    AddMidi(5, 360, 3000);
    AddClip(2, 480, 10.0f);   // samples 11025..33075
    AddMidi(6, 2000, 240);
    m_list.reserve(16);
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    ASSERT_EQ(6u, pTimeline->size());
    int nFirst = -1;
    int nSecond = -1;
    for (size_t i = 0; i < pTimeline->size(); ++i)
    {
        if ((*pTimeline)[i].GetPattern()->GetId() == 1)
            nFirst = static_cast<int>(i);
        if ((*pTimeline)[i].GetPattern()->GetId() == 2)
            nSecond = static_cast<int>(i);
    }
    ASSERT_GE(nFirst, 0);
    ASSERT_GE(nSecond, 0);
    // One window over the whole song.
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    auto list = Window(0, 60000);
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(Has(list, nFirst, 0, 22050));
    EXPECT_TRUE(Has(list, nSecond, 11025, 33075));
    EXPECT_TRUE(m_pTrack->GetRenderCursor().active.empty());
    // Windows of 1000 samples: each sample of each clip once, nothing else.
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    LONGLONG llFirstClip = 0;
    LONGLONG llSecondClip = 0;
    for (LONGLONG w = 0; w < 60000; w += 1000)
    {
        for (const auto& entry : Window(w, w + 1000))
        {
            ASSERT_TRUE(entry.nEvent == nFirst || entry.nEvent == nSecond) << entry.nEvent;
            (entry.nEvent == nFirst ? llFirstClip : llSecondClip) += entry.llEnd - entry.llFirst;
        }
        for (int nActive : m_pTrack->GetRenderCursor().active)
            EXPECT_TRUE(nActive == nFirst || nActive == nSecond) << nActive;
    }
    EXPECT_EQ(22050, llFirstClip);
    EXPECT_EQ(22050, llSecondClip);
    // A seek into the overlap, inside a MIDI instance.
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(20000));
    list = Window(20000, 21000);
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(Has(list, nFirst, 20000, 21000));
    EXPECT_TRUE(Has(list, nSecond, 20000, 21000));
    // MIDI alone: nothing, and no instance on the stack.
    for (int nId : {1, 2})
    {
        for (size_t i = 0; i < pTimeline->size(); ++i)
        {
            if ((*pTimeline)[i].GetPattern()->GetId() == nId)
            {
                pTimeline->erase(pTimeline->begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(5000));
    for (LONGLONG w = 5000; w < 60000; w += 1000)
        EXPECT_TRUE(Window(w, w + 1000).empty()) << w;
    EXPECT_TRUE(m_pTrack->GetRenderCursor().active.empty());
}

TEST_F(AudioTimelinePlayerTest, AWindowSplitAtTheLoopMergesIntoOneEntry)
{
    AddClip(1, 0, 1.0f);
    m_list.reserve(16);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    Window(0, 100);
    auto list = Window(100, 200, FALSE);
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(Has(list, 0, 0, 200));
}

TEST_F(AudioTimelinePlayerTest, TheTrackMixesItsClipsIntoTheSampleWhileTheSongPlays)
{
    AddClip(1, 0, 1.0f);
    AddClip(2, 480, 10.0f);
    std::vector<float> data(2 * 1024, 0.0f);
    HRESULT hr = S_OK;
    CMediaSample sample(u"test", nullptr, &hr, reinterpret_cast<BYTE*>(data.data()), static_cast<LONG>(data.size() * 4));
    ASSERT_EQ(S_OK, hr);
    sample.SetActualDataLength(static_cast<LONG>(data.size() * 4));
    // 1024 frames starting at sample 10500: the second clip joins at 11025.
    REFERENCE_TIME rtStart = 10500LL * 10000000 / 44100 + 1;
    REFERENCE_TIME rtStop = 0;
    sample.SetTime(&rtStart, &rtStop);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = 32;
    wfx.nBlockAlign = 8;
    // Stopped: nothing is done.
    EXPECT_EQ(S_FALSE, m_pTrack->Render(&sample, &wfx));
    GetTransport()->SetPlayState(TRUE, TRUE);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(10500));
    EXPECT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    EXPECT_FLOAT_EQ(1.0f, data[0]);
    EXPECT_FLOAT_EQ(1.0f, data[2 * 524 + 1]);
    EXPECT_FLOAT_EQ(11.0f, data[2 * 525]);
    EXPECT_FLOAT_EQ(11.0f, data[2 * 1023 + 1]);
}

// Every mix hands the event's reader the player's own value: nothing from a track, the
// project's bit depth from an output branch (the player of the track's frozen audio).
TEST_F(AudioTimelinePlayerTest, EveryMixHandsTheEventsReaderThePlayersValue)
{
    m_pDoc->SetProjectAudioFormat(24, 44100);
    AddClip(1, 0, 1.0f);
    auto* pBranch = dynamic_cast<CAudioTimelinePlayer*>(m_pTrack->GetOutputBranch(0));
    ASSERT_NE(nullptr, pBranch);
    CTimeline* pBranchTimeline = pBranch->GetEventList();
    ASSERT_NE(nullptr, pBranchTimeline);
    CPatternInstance instance(m_pTrack->GetTimeline()->at(0).GetPattern());
    ASSERT_TRUE(SUCCEEDED(instance.MoveTo(0)));
    ASSERT_EQ(S_OK, pBranchTimeline->Insert(pBranchTimeline->FindInsertIndex(instance), instance));
    GetTransport()->SetPlayState(TRUE, TRUE);
    struct
    {
        CAudioTimelinePlayer* pPlayer;
        LONG lValue;
    } players[] = {{m_pTrack, 0}, {pBranch, 24}};
    for (const auto& player : players)
    {
        g_lMixValue = -1;
        CStereoSample sample(256);
        ASSERT_EQ(S_OK, player.pPlayer->TrySeek(0));
        ASSERT_EQ(S_OK, player.pPlayer->Render(&sample.sample, &sample.wfx));
        EXPECT_FLOAT_EQ(1.0f, sample.data[0]);
        EXPECT_EQ(player.lValue, g_lMixValue);
    }
}

TEST_F(AudioTimelinePlayerTest, AnEditorHoldingTheTimelineMakesTheWindowSilentNotAFailure)
{
    AddClip(1, 0, 1.0f);
    CStereoSample stereo(256);
    std::vector<float>& data = stereo.data;
    CMediaSample& sample = stereo.sample;
    const WAVEFORMATEX& wfx = stereo.wfx;
    GetTransport()->SetPlayState(TRUE, TRUE);

    std::atomic<bool> bHeld{false};
    std::atomic<bool> bRelease{false};
    std::thread editor([&] {
        m_pTrack->GetTimeline()->GetLock().LockWrite();
        bHeld = true;
        while (!bRelease)
            std::this_thread::yield();
        m_pTrack->GetTimeline()->GetLock().UnlockWrite();
    });
    while (!bHeld)
        std::this_thread::yield();
    // The seek cannot take the list: the cursor stays marked, and the render mixes nothing.
    EXPECT_EQ(S_FALSE, m_pTrack->TrySeek(0));
    EXPECT_TRUE(m_pTrack->IsRenderCursorChanged());
    EXPECT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    EXPECT_EQ(std::vector<float>(data.size(), 0.0f), data);
    bRelease = true;
    editor.join();
    // Until a seek succeeds the player refuses to mix; then it mixes.
    EXPECT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    EXPECT_EQ(std::vector<float>(data.size(), 0.0f), data);
    EXPECT_EQ(S_OK, m_pTrack->TrySeek(0));
    EXPECT_FALSE(m_pTrack->IsRenderCursorChanged());
    EXPECT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    EXPECT_FLOAT_EQ(1.0f, data[0]);
}

TEST_F(AudioTimelinePlayerTest, AnEditUnderTheTimelineLockSendsBothCursorsToAFreshSeek)
{
    AddClip(1, 0, 1.0f);
    CStereoSample stereo(256);
    std::vector<float>& data = stereo.data;
    CMediaSample& sample = stereo.sample;
    const WAVEFORMATEX& wfx = stereo.wfx;
    GetTransport()->SetPlayState(TRUE, TRUE);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    m_pTrack->ClearReadCursorChanged();
    ASSERT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    ASSERT_FLOAT_EQ(1.0f, data[0]);

    // A second clip over the first: the cursors' stacks no longer match the list.
    {
        CTimelineWriteLock lock(m_pTrack);
        AddClip(2, 0, 10.0f);
    }
    EXPECT_TRUE(m_pTrack->IsRenderCursorChanged());
    EXPECT_TRUE(m_pTrack->IsReadCursorChanged());
    // The disk reader's seek of the read cursor leaves the render cursor marked.
    ASSERT_EQ(S_OK, m_pTrack->LockAndSeek(0));
    EXPECT_TRUE(m_pTrack->IsRenderCursorChanged());
    // The stale cursor mixes nothing; after the seek both clips sound.
    std::fill(data.begin(), data.end(), 0.0f);
    EXPECT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    EXPECT_FLOAT_EQ(0.0f, data[0]);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    EXPECT_EQ(S_OK, m_pTrack->Render(&sample, &wfx));
    EXPECT_FLOAT_EQ(11.0f, data[0]);
    EXPECT_FLOAT_EQ(11.0f, data[2 * 255 + 1]);
}

// A master answers for its layers: the read-ahead visits the layer's clips with the master's,
// a layer asked directly plans nothing, a busy layer makes the master's seek answer busy, and a
// layer's cursor marks are cleared only by its master.
TEST_F(AudioTimelinePlayerTest, TheMasterReadsSeeksAndClearsForItsLayers)
{
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), m_pTrack, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    AddClip(1, 0, 1.0f);
    AddClip(2, 480, 10.0f, pLayer);
    EXPECT_EQ(2, m_pTrack->GetEventCount());

    std::vector<std::pair<CAudEvent*, LONGLONG>> visited;
    const auto record = [](void* pContext, CAudEvent* pEvent, LONGLONG llFirst, LONGLONG) -> HRESULT {
        static_cast<std::vector<std::pair<CAudEvent*, LONGLONG>>*>(pContext)->push_back({pEvent, llFirst});
        return S_OK;
    };
    EXPECT_EQ(S_FALSE, pLayer->VisitReadSegments(0, 44100, 22050, record, &visited));
    EXPECT_TRUE(visited.empty());
    ASSERT_EQ(S_OK, m_pTrack->LockAndSeek(0));
    m_pTrack->ClearReadCursorChanged();
    EXPECT_EQ(S_FALSE, m_pTrack->VisitReadSegments(0, 44100, 22050, record, &visited));
    ASSERT_EQ(2u, visited.size());
    // The split point outside the window: nothing to plan, for the master as for its layers.
    EXPECT_EQ(S_OK, m_pTrack->VisitReadSegments(0, 100, 200, record, &visited));
    EXPECT_EQ(2u, visited.size());

    // An editor holds the layer's timeline: the master's seek answers busy and the layer stays
    // marked until a seek gets through.
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    EXPECT_FALSE(m_pTrack->IsRenderCursorChanged());
    {
        std::atomic<bool> bHeld{false};
        std::atomic<bool> bRelease{false};
        std::thread editor([&] {
            pLayer->GetTimeline()->GetLock().LockWrite();
            bHeld = true;
            while (!bRelease)
                std::this_thread::yield();
            pLayer->GetTimeline()->GetLock().UnlockWrite();
        });
        while (!bHeld)
            std::this_thread::yield();
        EXPECT_EQ(S_FALSE, m_pTrack->TrySeek(100));
        bRelease = true;
        editor.join();
    }
    EXPECT_TRUE(m_pTrack->IsRenderCursorChanged());
    // The layer's own clear leaves its mark for the master; the master's clears both.
    pLayer->ClearRenderCursorChanged();
    EXPECT_TRUE(m_pTrack->IsRenderCursorChanged());
    m_pTrack->ClearRenderCursorChanged();
    EXPECT_FALSE(m_pTrack->IsRenderCursorChanged());
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(100));
    EXPECT_FALSE(m_pTrack->IsRenderCursorChanged());
}

// A changed pattern: every instance drops its render state, the read-ahead plans again and the
// pattern is remembered; without a pattern id only the render state goes.
TEST_F(AudioTimelinePlayerTest, AnInvalidatedPatternResetsTheRenderStateAndIsRemembered)
{
    AddClip(1, 0, 1.0f);
    ASSERT_EQ(S_OK, m_pTrack->LockAndSeek(0));
    m_pTrack->ClearReadCursorChanged();
    m_pTrack->Invalidate();
    EXPECT_FALSE(m_pTrack->IsReadCursorChanged());
    m_pTrack->InvalidatePattern(-1);
    EXPECT_FALSE(m_pTrack->IsReadCursorChanged());
    EXPECT_TRUE(m_pTrack->GetChangedPatterns().empty());
    m_pTrack->InvalidatePattern(1);
    m_pTrack->InvalidatePattern(7);
    EXPECT_TRUE(m_pTrack->IsReadCursorChanged());
    EXPECT_EQ((std::set<short>{1, 7}), m_pTrack->GetChangedPatterns());
}

namespace
{
    // One call of the groove-clip render: the pattern, its placement and the buffer's frames.
    struct ClipCall
    {
        short nPatternId;
        GrooveClipPlacement placement;
        LONGLONG llFirst;
        LONGLONG llCount;
    };
    std::vector<ClipCall> g_clipCalls;

    // Records the call and adds the pattern id to every sample of the buffer.
    HRESULT RecordClip(short nPatternId, const GrooveClipPlacement& placement, float* pBuffer, const WAVEFORMATEX* pFormat,
                       LONGLONG llFirst, LONGLONG llCount)
    {
        g_clipCalls.push_back(ClipCall{nPatternId, placement, llFirst, llCount});
        for (LONGLONG i = 0; i < llCount * pFormat->nChannels; ++i)
            pBuffer[i] += nPatternId;
        return S_OK;
    }

    class TrackGrooveClipTest : public AudioTimelinePlayerTest
    {
    protected:
        void SetUp() override
        {
            AudioTimelinePlayerTest::SetUp();
            g_clipCalls.clear();
            PatternInstanceHooks hooks = GetPatternInstanceHooks();
            hooks.pfnRenderGrooveClip = RecordClip;
            SetPatternInstanceHooks(&hooks);
        }
        void TearDown() override
        {
            SetPatternInstanceHooks(nullptr);
            AudioTimelinePlayerTest::TearDown();
        }
        CPattern* AddGroovePattern(short nId)
        {
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(nId, PATTERN_GROOVE, &pPattern));
            EXPECT_EQ(S_OK, pPattern->SetDuration(960));
            EXPECT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            return pPattern;
        }
        // A launched cell playing since the start tick with the loop offset and remaining ticks.
        void Launch(CTrack* pTrack, CPattern* pPattern, LONG lStart, LONG lOffset, LONG lRemaining)
        {
            CPatternInstanceGroove cell(pPattern);
            ASSERT_EQ(S_OK, cell.Trigger(1, 0));
            cell.SetPlayState(CPatternInstanceGroove::STATE_PLAYING);
            cell.SetRange(lStart, CPatternInstanceGroove::kUnbounded, lOffset, lRemaining);
            ASSERT_EQ(S_OK, pTrack->GetGroovePane()->Insert(pTrack->GetGroovePane()->size(), cell));
        }
        std::vector<short> CalledPatterns() const
        {
            std::vector<short> ids;
            for (const ClipCall& c : g_clipCalls)
                ids.push_back(c.nPatternId);
            return ids;
        }
    };

    struct FloatSample : CStereoSample
    {
        FloatSample(size_t nFrames, LONGLONG llFirst) : CStereoSample(nFrames)
        {
            REFERENCE_TIME rtStart = llFirst * 10000000 / 44100 + 1;
            REFERENCE_TIME rtStop = 0;
            sample.SetTime(&rtStart, &rtStop);
            wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
            wfx.wBitsPerSample = 32;
            wfx.nBlockAlign = 8;
        }
    };
}

TEST_F(TrackGrooveClipTest, TimelineAndGroovePaneClipsMixWithTheirPlacementsAndTheLayersClips)
{
    // Pattern 1 on the timeline at one bar for two bars, entered half a beat in (offset 480);
    // pattern 2 launched in the groove pane at tick 0, 1000 ticks left; pattern 3 on a layer.
    CPatternInstance instance(AddGroovePattern(1));
    ASSERT_EQ(S_OK, instance.SetEnd(3840 + 7680));
    ASSERT_EQ(S_OK, instance.SetStart(3840));
    ASSERT_EQ(S_OK, instance.SetOffset(480));
    ASSERT_EQ(S_OK, instance.SetTranspose(7));
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    ASSERT_EQ(S_OK, pTimeline->Insert(0, instance));
    Launch(m_pTrack, AddGroovePattern(2), 0, 0, 1000);
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), m_pTrack, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    Launch(pLayer, AddGroovePattern(3), 0, 0, CPatternInstanceGroove::kUnbounded);
    m_pTrack->SetPlaySource(2);
    pLayer->SetPlaySource(2);
    GetTransport()->SetPlayState(TRUE, TRUE);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(88200));

    // 512 frames from sample 88200 (tick 3840 at 120 BPM): every clip sounds, the layer's after
    // its master's, into the one buffer.
    FloatSample at(512, 88200);
    EXPECT_EQ(S_OK, m_pTrack->Render(&at.sample, &at.wfx));
    ASSERT_EQ((std::vector<short>{1, 2, 3}), CalledPatterns());
    EXPECT_FLOAT_EQ(6.0f, at.data[0]);
    EXPECT_FLOAT_EQ(6.0f, at.data.back());
    const GrooveClipPlacement& p = g_clipCalls[0].placement;
    EXPECT_EQ(3840, p.llStartTick);
    EXPECT_EQ(3840 + 7680, p.llEndTick);
    EXPECT_EQ(3840 + 480 - 960, p.llOriginTick);
    EXPECT_EQ(88200, p.llStartSample);
    EXPECT_EQ(88200 + 176400, p.llEndSample);
    EXPECT_EQ(88200 - 11025, p.llOriginSample);
    EXPECT_EQ(7, p.lTranspose);
    EXPECT_EQ(88200, g_clipCalls[0].llFirst);
    EXPECT_EQ(512, g_clipCalls[0].llCount);
    // The launched cell plays on endlessly from its start; the buffer is taken from its ticks.
    const GrooveClipPlacement& cell = g_clipCalls[1].placement;
    EXPECT_EQ(0, cell.llStartTick);
    EXPECT_EQ(GrooveClipPlacement::kEndless, cell.llEndTick);
    EXPECT_EQ(GrooveClipPlacement::kEndless, cell.llEndSample);
    EXPECT_EQ(0, cell.llOriginSample);
    LONG lTicks = 0;
    ASSERT_EQ(S_OK, GetTransport()->SampleToTick(88200 + 512, &lTicks));
    EXPECT_EQ(1000 - (lTicks - 3840), m_pTrack->GetGroovePane()->at(0).GetRemaining());

    // Only the groove pane, then only the timeline.
    const struct
    {
        LONG lSource;
        std::vector<short> ids;
    } cases[] = {{1, {2, 3}}, {0, {1}}};
    for (const auto& c : cases)
    {
        m_pTrack->SetPlaySource(c.lSource);
        pLayer->SetPlaySource(c.lSource);
        g_clipCalls.clear();
        FloatSample again(512, 88200);
        EXPECT_EQ(S_OK, m_pTrack->Render(&again.sample, &again.wfx));
        EXPECT_EQ(c.ids, CalledPatterns()) << "play source " << c.lSource;
    }

    // Before the timeline's clip nothing of it sounds; stopped, nothing at all.
    g_clipCalls.clear();
    FloatSample before(512, 1000);
    EXPECT_EQ(S_OK, m_pTrack->Render(&before.sample, &before.wfx));
    EXPECT_TRUE(g_clipCalls.empty());
    GetTransport()->SetPlayState(FALSE, FALSE);
    FloatSample stopped(512, 88200);
    EXPECT_EQ(S_FALSE, m_pTrack->Render(&stopped.sample, &stopped.wfx));
    EXPECT_TRUE(g_clipCalls.empty());
}

TEST_F(TrackGrooveClipTest, WithoutTheClipManagerAGroovePatternFailsTheBufferOnlyWhileItSounds)
{
    SetPatternInstanceHooks(nullptr);
    CPatternInstance instance(AddGroovePattern(1));
    ASSERT_EQ(S_OK, instance.SetEnd(960));
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    ASSERT_EQ(S_OK, pTimeline->Insert(0, instance));
    GetTransport()->SetPlayState(TRUE, TRUE);
    ASSERT_EQ(S_OK, m_pTrack->TrySeek(0));
    FloatSample at(256, 0);
    EXPECT_EQ(E_UNEXPECTED, m_pTrack->Render(&at.sample, &at.wfx));
    FloatSample after(256, 44100);
    EXPECT_EQ(S_OK, m_pTrack->Render(&after.sample, &after.wfx));
}

namespace
{
    // The audio layer's side of making events, for the patterns: a file named "missing.wav"
    // fails with the layer's code, any other makes an event of 44100 samples; an event's chunk
    // is a kept chunk of the event's class.
    constexpr HRESULT kOpenFailed = static_cast<HRESULT>(0x8CA00103);
    IAudDocument* g_pLoadedInto = nullptr;
    CPlaceholderChunk g_eventChunk(PersistClassId::AudEvent);

    void InstallFakeImport()
    {
        AudioEventHooks hooks = FakeEventHooks();
        hooks.pfnCreateFromFile = [](IAudDocument* pDocument, LPCWSTR pszPath, DWORD, CAudEvent** ppEvent) -> HRESULT {
            g_pLoadedInto = pDocument;
            *ppEvent = nullptr;
            if (std::u16string(pszPath) == u"missing.wav")
                return kOpenFailed;
            *ppEvent = reinterpret_cast<CAudEvent*>(new FakeEvent{44100, 0.5f});
            return S_OK;
        };
        hooks.pfnCreate = [](CAudEvent** ppEvent) -> HRESULT {
            *ppEvent = reinterpret_cast<CAudEvent*>(new FakeEvent{0, 0.0f});
            return S_OK;
        };
        hooks.pfnClone = [](CAudEvent* p, CAudEvent** ppCopy) -> HRESULT {
            *ppCopy = reinterpret_cast<CAudEvent*>(new FakeEvent(*Fake(p)));
            return S_OK;
        };
        hooks.pfnGetPersist = [](CAudEvent*) -> CJovPersistObject* { return &g_eventChunk; };
        SetAudioEventHooks(&hooks);
    }
}

// LoadAudioFile makes the pattern's event through the audio layer in the open document and
// takes the event's length as its duration; a pattern with an event refuses a second; a copy
// of the pattern holds a copy of the event.
TEST_F(AudioTimelinePlayerTest, AnAudioPatternLoadsItsEventFromAFile)
{
    InstallFakeImport();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, PATTERN_AUDIO, &pPattern));
    CMidiDoc::SetOpenDocument(nullptr);
    EXPECT_EQ(E_UNEXPECTED, pPattern->LoadAudioFile(u"take.wav"));
    CMidiDoc::SetOpenDocument(m_pDoc);
    EXPECT_EQ(kOpenFailed, pPattern->LoadAudioFile(u"missing.wav"));
    EXPECT_FALSE(pPattern->HasAudioEvent());
    ASSERT_EQ(S_OK, pPattern->LoadAudioFile(u"take.wav"));
    EXPECT_EQ(static_cast<IAudDocument*>(m_pDoc), g_pLoadedInto);
    LONG lTicks = 0;
    ASSERT_EQ(S_OK, GetTransport()->SampleToTick(44100, &lTicks));
    EXPECT_EQ(lTicks, pPattern->GetDuration());
    CAudEvent* pFirst = pPattern->GetAudioEvent();
    EXPECT_EQ(E_FAIL, pPattern->LoadAudioFile(u"take.wav"));
    EXPECT_EQ(pFirst, pPattern->GetAudioEvent());

    CPattern* pCopy = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(2, PATTERN_MIDI, &pCopy));
    ASSERT_EQ(S_OK, pCopy->CopyFrom(pPattern));
    ASSERT_NE(nullptr, pCopy->GetAudioEvent());
    EXPECT_NE(pFirst, pCopy->GetAudioEvent());
    EXPECT_EQ(44100, Fake(pCopy->GetAudioEvent())->llLength);
    EXPECT_EQ(E_FAIL, pCopy->CopyFrom(pPattern));  // it has one already
    CMidiDoc::SetOpenDocument(nullptr);
    CPattern::Destroy(pCopy);
    CPattern::Destroy(pPattern);
}

// An audio pattern's chunk nests its event's chunk; loaded, it makes the event first and the
// pattern becomes an audio pattern. Without the audio layer no event can be made, and the
// stored event is refused rather than dropped.
TEST_F(AudioTimelinePlayerTest, AStoredAudioEventNeedsTheAudioLayer)
{
    InstallFakeImport();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, PATTERN_AUDIO, &pPattern));
    pPattern->SetAudioEvent(reinterpret_cast<CAudEvent*>(new FakeEvent{100, 0.25f}));
    CTestMemStream stream;
    ASSERT_EQ(S_OK, pPattern->Save(&stream, TRUE));
    CPattern::Destroy(pPattern);

    CPattern* pLoaded = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, PATTERN_MIDI, &pLoaded));
    stream.Rewind();
    ASSERT_EQ(S_OK, pLoaded->Load(&stream));
    EXPECT_EQ(PATTERN_AUDIO, pLoaded->GetType());
    EXPECT_TRUE(pLoaded->HasAudioEvent());
    CPattern::Destroy(pLoaded);

    SetAudioEventHooks(nullptr);
    ASSERT_EQ(S_OK, CPattern::Create(1, PATTERN_MIDI, &pLoaded));
    stream.Rewind();
    EXPECT_EQ(E_NOTIMPL, pLoaded->Load(&stream));
    EXPECT_FALSE(pLoaded->HasAudioEvent());
    CPattern::Destroy(pLoaded);
    InstallFakeEvents();
}
