// Clips of wave files on a track, played by the engine in real time to the virtual sound card:
// the disk reader streams them through the tracks' audio timeline players into the disk cache
// ahead of the play position, the render pass mixes them from there, and every sample arrives
// at the card in place.

#include "AudioEventTestSupport.h"
#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CAudEventImp.h"
#include "CDiskReaderDriver.h"
#include "CDxFilterGraph.h"
#include "CMidiDoc.h"
#include "CMvSource.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "InstrumentClassIds.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
}

// Two clips of one file on one track, the second starting inside the first: where they overlap
// the card plays their sum, elsewhere each clip alone. (The clips cover the whole span: the
// test's graph has no mixer, so a window no clip writes delivers nothing to the card.) The card
// is stepped one buffer at a time, each once the disk reader has served what the last one
// asked for, so no frame may be missing from the cache.
TEST(StreamingPlaybackTest, ClipsOfAWaveFileOnATrackPlayInRealTimeAtTheCard)
{
    constexpr int kFrames = 150000;   // more than two windows of the reader
    constexpr LONGLONG kFirst = 0;
    constexpr LONGLONG kSecond = 88200;  // tick 3840 at 120 BPM
    constexpr LONGLONG kEnd = kSecond + kFrames;
    const std::string wav = WaveTest::SoxWave(WaveTest::Folder(), "clip", ValueFrames(kFrames), 44100, 2,
                                              "signed-integer", 16, true);

    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.Card(kDriverWdm).PlayIntoMemory(static_cast<size_t>(kEnd + 4096) * 4);
    engine.ProfileWdm();
    GetAppConfig()->SetBufferMsec(20);   // 882 frames
    ASSERT_EQ(S_OK, engine.BringUp());
    CMidiDoc* pDocument = engine.MakeDocument();
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDocument, pDocument->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
    ASSERT_EQ(S_OK, pDocument->AddTrack(pTrack, nullptr));
    CAudEvent* pFirst = MakeEvent({{wav, 0, kFrames}});
    CAudEvent* pSecond = MakeEvent({{wav, 0, kFrames}});
    ASSERT_EQ(kFrames, pFirst->GetLength());
    AddClip(pDocument, pTrack, 1, pFirst, 0, 7000);
    AddClip(pDocument, pTrack, 2, pSecond, 3840, 7000);

    CTransport* pTransport = engine.Transport();
    pTransport->UpdateEngine();
    ASSERT_TRUE(pTransport->IsDeviceOpen());
    CMvSource* pSource = nullptr;
    ASSERT_EQ(S_OK, CMvSource::Create(pTransport->GetFilterGraph(), &pSource));
    pSource->SetPlayer(pTrack);
    engine.BuildGraph(pSource);
    pSource->Release();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    const LONG lBuffer = pTransport->GetBufferFrames();
    ASSERT_EQ(882, lBuffer);

    auto* pDriver = static_cast<CDiskReaderDriver*>(pTransport->GetDiskReaderDriver());
    ASSERT_NE(nullptr, pDriver);
    ASSERT_NE(nullptr, pDriver->GetReader());
    CDiskReader* pReader = pDriver->GetReader();
    ResetMissingStreamFrames();
    const LONG lReadsBefore = static_cast<LONG>(pReader->GetReadCount());
    ASSERT_EQ(S_OK, pTransport->Play());
    // The prefetch read the first two windows.
    EXPECT_GT(pReader->GetReadCount(), lReadsBefore);
    const LONG lPassesAtStart = pReader->GetPassCount();
    const LONG lBuffers = static_cast<LONG>((kEnd + lBuffer - 1) / lBuffer);
    for (LONG i = 0; i < lBuffers; ++i)
    {
        ASSERT_TRUE(Waits::Until([&] {
            return pReader->GetOwedPasses() == 0 && !pReader->IsRefreshPending() && !pReader->IsPassRunning();
        }));
        ASSERT_EQ(1, engine.RunBuffers(1)) << "buffer " << i;
    }
    EXPECT_EQ(S_OK, pTransport->Stop());
    // Passes after the prefetch streamed the rest.
    EXPECT_GT(pReader->GetPassCount(), lPassesAtStart);
    EXPECT_EQ(0, GetMissingStreamFrames());

    const std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
    ASSERT_GE(played.size(), static_cast<size_t>(kEnd) * 4);
    int nWrong = 0;
    for (LONGLONG f = 0; f < kEnd; ++f)
    {
        int expected = 0;
        if (f >= kFirst && f < kFirst + kFrames)
            expected += Value(f - kFirst);
        if (f >= kSecond && f < kSecond + kFrames)
            expected += Value(f - kSecond);
        for (int c = 0; c < 2; ++c)
        {
            const int want = c == 0 ? expected : -expected;
            const int got = Sample16(played, static_cast<size_t>(f), 1, 0, c);
            if (std::abs(got - want) > 2 && nWrong++ < 10)
                ADD_FAILURE() << "frame " << f << " channel " << c << ": " << got << ", expected " << want;
        }
    }
    EXPECT_EQ(0, nWrong);
    engine.TearDown();
}
