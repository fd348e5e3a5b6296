// The audio timeline player of a track: the clips that overlap a window, the active stack, the
// merged entries of a window split at the loop, mixing into a media sample, a timeline held by
// an editor while the render thread plays, and an edit that sends both cursors to a fresh seek.

#include "AudioEventHooks.h"
#include "CAudioTimelinePlayer.h"
#include "CMediaSample.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTimelineWriteLock.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"
#include "MmReg.h"

#include <gtest/gtest.h>

#include <atomic>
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

    FakeEvent* Fake(CAudEvent* p)
    {
        return reinterpret_cast<FakeEvent*>(p);
    }

    void InstallFakeEvents()
    {
        AudioEventHooks hooks{};
        hooks.pfnDelete = [](CAudEvent* p) { delete Fake(p); };
        hooks.pfnGetLength = [](CAudEvent* p) { return Fake(p)->llLength; };
        hooks.pfnGetChannelCount = [](CAudEvent*) { return 2; };
        hooks.pfnMixInto = [](CAudEvent* p, LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nChannels, float fGain) -> HRESULT {
            if (llFirst < 0 || llEnd > Fake(p)->llLength)
                return E_INVALIDARG;
            for (LONGLONG i = 0; i < (llEnd - llFirst) * nChannels; ++i)
                pDest[i] += Fake(p)->fValue * fGain;
            return S_OK;
        };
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

        // A clip of 22050 samples (960 ticks at 120 BPM) with the value, placed at the tick.
        void AddClip(short nId, LONG lTick, float fValue)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_AUDIO, &pPattern));
            pPattern->SetAudioEvent(reinterpret_cast<CAudEvent*>(new FakeEvent{22050, fValue}));
            ASSERT_EQ(S_OK, pPattern->SetDuration(960));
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
