// What the transport plays reaches the tracks' instruments: the active pattern under Pattern
// Preview and the flagged patterns under the browser's preview (and neither while stopped), the
// controller reset of a stop, MIDI from the ReWire host, and the tracks' activity lights. The
// engine is brought up on the virtual card with the loopback MIDI backend (on demand, and once
// on the card's own thread); the tracks play the test synth, whose counters are the final
// consumer.
#include "CAppConfig.h"
#include "CMidiDoc.h"
#include "CMidiMeter.h"
#include "CMidiSource.h"
#include "CPattern.h"
#include "CPatternCache.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "ISynthWrap.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "LoopbackEngine.h"
#include "MidiLoopback.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace enginetest;

namespace
{
    class TrackPlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp();
            ASSERT_TRUE(m_registered.Ok());
            ASSERT_EQ(S_OK, m_engine.harness.BringUp());
            m_pDoc = m_engine.harness.MakeDocument();
            m_pTransport = m_engine.harness.Transport();
            ASSERT_NE(nullptr, m_pDoc);
        }

        // After the tracks: the engine's update opens the card and wires their instruments.
        void Connect()
        {
            m_pTransport->UpdateEngine();
            ASSERT_TRUE(m_pTransport->IsDeviceOpen());
            for (int i = 0; i < m_pDoc->GetTrackCount(); ++i)
            {
                CTrack* pTrack = nullptr;
                ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(i, &pTrack));
                EXPECT_FALSE(pTrack->IsReconnectNeeded());
            }
        }
        void TearDown() override
        {
            if (m_pTransport)
                m_pTransport->Stop();
            m_engine.TearDown();
        }

        CTrack* AddSynthTrack()
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
            return pTrack;
        }

        // A MIDI pattern in the document holding the events.
        CPattern* AddPattern(short nId, LONG lDuration, const std::vector<CNivoEvent>& events)
        {
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(nId, PATTERN_MIDI, &pPattern));
            EXPECT_EQ(S_OK, pPattern->SetDuration(lDuration));
            for (const CNivoEvent& e : events)
                EXPECT_EQ(S_OK, pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
            EXPECT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            return pPattern;
        }

        static CNivoEvent Note(LONG lTime, BYTE bKey)
        {
            CNivoEvent e(NIVO_NOTE);
            e.SetTime(lTime);
            e.note.bKey = bKey;
            e.note.bVelocity = 100;
            e.note.dwDuration = 240;
            return e;
        }

        static CNivoEvent Controller(LONG lTime, BYTE bNumber, BYTE bValue)
        {
            CNivoEvent e(NIVO_CONTROLLER);
            e.SetTime(lTime);
            e.controller.bNumber = bNumber;
            e.controller.bValue = bValue;
            return e;
        }

        // A counter of the track's instrument.
        static LONG Query(CTrack* pTrack, LONG lWhat, LONG lIndex = 0)
        {
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            EXPECT_NE(nullptr, pTest);
            if (!pTest)
                return -1;
            const LONG lValue = pTest->Query(lWhat, lIndex);
            pTest->Release();
            return lValue;
        }

        // The live-input records the instrument received, in order.
        static std::vector<DWORD> LiveMessages(CTrack* pTrack)
        {
            std::vector<DWORD> out;
            const LONG lCount = Query(pTrack, testplugins::kLiveMessages);
            for (LONG i = 0; i < lCount; ++i)
                out.push_back(static_cast<DWORD>(Query(pTrack, testplugins::kLiveMessageAt, i)));
            return out;
        }

        testplugins::CScopedTestPlugIns m_registered;
        loopbackmidi::CLoopbackEngine m_engine;
        CTransport* m_pTransport = nullptr;
        CMidiDoc* m_pDoc = nullptr;
    };
}

// The active pattern of the active track plays under Pattern Preview from its tick 0; a track
// that does not hold the selection stays silent, and so does the active pattern without the
// preview mode.
TEST_F(TrackPlaybackTest, PatternPreviewPlaysTheActivePatternOnTheActiveTrackFromTickZero)
{
    CTrack* pActive = AddSynthTrack();
    CTrack* pOther = AddSynthTrack();
    CPattern* pPattern = AddPattern(0, 3840, {Note(0, 64)});
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pActive->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pPattern->GetId(), nullptr));
    ASSERT_EQ(S_OK, m_pDoc->ValidateActiveIds());
    EXPECT_TRUE(m_pDoc->IsPreviewing());
    Connect();

    // The song alone does not play the active pattern.
    ASSERT_EQ(S_OK, m_pTransport->Play());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    ASSERT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(0, Query(pActive, testplugins::kNotes));

    // Transport > Pattern Preview.
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    EXPECT_EQ(1, Query(pActive, testplugins::kNotes));
    EXPECT_EQ(0, Query(pActive, testplugins::kLastNoteTick));
    EXPECT_EQ(64, Query(pActive, testplugins::kLastNoteKey));
    EXPECT_EQ(0, Query(pOther, testplugins::kNotes));
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_FALSE(m_pTransport->IsPlaying());

    // An active instance placed two bars in, entered a beat into its pattern, on the other
    // track: the preview plays its pattern there, from the pattern's start at tick 0.
    CPattern* pPlaced = AddPattern(1, 3840, {Note(0, 67), Note(960, 69)});
    CPatternInstance instance(pPlaced);
    ASSERT_EQ(S_OK, instance.SetEnd(7680 + 3840));
    ASSERT_EQ(S_OK, instance.SetStart(7680));
    ASSERT_EQ(S_OK, instance.SetOffset(960));
    ASSERT_EQ(S_OK, pOther->AddPatternInstance(instance, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(static_cast<LONG>(instance.GetInstanceId()), nullptr));
    ASSERT_EQ(pPlaced->GetId(), m_pDoc->GetActivePatternId());
    ASSERT_EQ(S_OK, m_pDoc->ValidateActiveIds());
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(1, Query(pOther, testplugins::kNotes));
    EXPECT_EQ(0, Query(pOther, testplugins::kLastNoteTick));
    EXPECT_EQ(67, Query(pOther, testplugins::kLastNoteKey));
    EXPECT_EQ(1, Query(pActive, testplugins::kNotes)) << "the first track no longer holds the selection";
}

// The two previews read two lists: the browser's preview (Transport > Preview, mode 4) plays the
// patterns flagged for preview, of the project and of the pattern cache, on the active track,
// and not the active pattern; Pattern Preview (mode 1) plays the active pattern and none of the
// flagged ones. Flagging goes through the document, which refills the lists.
TEST_F(TrackPlaybackTest, TheBrowserPreviewPlaysTheFlaggedPatternsAndPatternPreviewOnlyTheActiveOne)
{
    struct SCacheGone
    {
        ~SCacheGone() { CPatternCache::Release(); }
    } cacheGone;
    CTrack* pActive = AddSynthTrack();
    CTrack* pOther = AddSynthTrack();
    CPattern* pEdited = AddPattern(0, 3840, {Note(0, 64)});
    CPattern* pFlagged = AddPattern(1, 3840, {Note(0, 67)});
    CPattern* pCached = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), PATTERN_MIDI, &pCached));
    ASSERT_EQ(S_OK, pCached->SetDuration(3840));
    ASSERT_EQ(S_OK, pCached->InsertEvent(Note(0, 72), FALSE, nullptr, FALSE, nullptr));
    ASSERT_EQ(S_OK, CPatternCache::Get()->AddNamed(pCached, u"Browsed.ptn"));
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pActive->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pEdited->GetId(), nullptr));
    ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(pFlagged->GetId()));
    ASSERT_EQ(S_OK, m_pDoc->ToggleCachedPatternSelection(pCached->GetId()));
    Connect();

    ASSERT_EQ(S_OK, m_pTransport->TogglePreview());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    ASSERT_EQ(S_OK, m_pTransport->TogglePreview());
    EXPECT_FALSE(m_pTransport->IsPlaying());
    EXPECT_EQ(2, Query(pActive, testplugins::kNotes)) << "the two flagged patterns, not the active one";
    const LONG lLastKey = Query(pActive, testplugins::kLastNoteKey);
    EXPECT_TRUE(lLastKey == 67 || lLastKey == 72) << lLastKey;
    EXPECT_EQ(0, Query(pActive, testplugins::kLastNoteTick));
    EXPECT_EQ(0, Query(pOther, testplugins::kNotes));

    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(3, Query(pActive, testplugins::kNotes)) << "the active pattern alone";
    EXPECT_EQ(64, Query(pActive, testplugins::kLastNoteKey));

    // Unflagged, the browser's preview has nothing left to play.
    ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(pFlagged->GetId()));
    ASSERT_EQ(S_OK, m_pDoc->ToggleCachedPatternSelection(pCached->GetId()));
    ASSERT_EQ(S_OK, m_pTransport->TogglePreview());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    ASSERT_EQ(S_OK, m_pTransport->TogglePreview());
    EXPECT_EQ(3, Query(pActive, testplugins::kNotes));
}

// A start of either preview sets the play mode, locates and then plays: the buffers a running
// card renders in between (the transport still stopped, the mode set) play nothing of the
// patterns, so the first note sounds once, at the play, with no controller reset before it.
TEST_F(TrackPlaybackTest, AStoppedTransportPlaysNoPatternWhateverItsPlayMode)
{
    CTrack* pTrack = AddSynthTrack();
    CPattern* pPattern = AddPattern(1, 3840, {Note(0, 64)});
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pPattern->GetId(), nullptr));
    ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(pPattern->GetId()));   // in both lists
    Connect();

    for (LONG lMode : {LONG{1}, LONG{4}})
    {
        SCOPED_TRACE(lMode);
        ASSERT_EQ(S_OK, m_pTransport->SetPlayMode(lMode));
        EXPECT_EQ(3, m_engine.harness.RunBuffers(3));
        ASSERT_EQ(S_OK, m_pTransport->SetPlayMode(0));
        EXPECT_EQ(0, Query(pTrack, testplugins::kNotes));
    }

    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes));
    EXPECT_EQ(48, Query(pTrack, testplugins::kLiveMessages)) << "one reset, at the stop";
}

// With the card on its own thread, Pattern Preview plays on while the document refills its
// lists (each selection change clears and refills them on the UI thread, under the graph lock
// that the render pass only tries) and the activity light is read; the stop's controller reset
// reaches the instrument from the card's thread. Run under ThreadSanitizer, this is the check
// of those handoffs.
TEST_F(TrackPlaybackTest, PatternPreviewPlaysOnWhileTheDocumentRefillsItsListsOnAnotherThread)
{
    CVirtualSoundCard& card = m_engine.harness.Card(kDriverWdm);
    card.SetClock(CVirtualSoundCard::kFreeRunning);
    CTrack* pActive = AddSynthTrack();
    CPattern* pBeat = AddPattern(0, 960, {Note(0, 64)});
    CPattern* pFlagged = AddPattern(1, 960, {Note(0, 67)});
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pActive->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pBeat->GetId(), nullptr));
    ASSERT_EQ(S_OK, m_pDoc->ValidateActiveIds());
    Connect();
    ASSERT_NE(nullptr, pActive->GetMidiMeter());

    // 20 buffers of 10 ms between two refills: 80 refills cover 16 s, 32 beats of the pattern.
    constexpr LONG kBuffersBetween = 20;
    constexpr int kRefills = 80;
    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    BOOL bLit = FALSE;
    for (int i = 0; i < kRefills; ++i)
    {
        ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(pFlagged->GetId()));
        ASSERT_TRUE(card.WaitForBuffers(card.GetBufferCount() + kBuffersBetween, 10000)) << "refill " << i;
        bLit = bLit || pActive->GetMidiMeter()->IsActive();
    }
    const LONG lNotes = Query(pActive, testplugins::kNotes);
    EXPECT_GE(lNotes, 24) << "a note each beat, whatever the refills";
    EXPECT_EQ(64, Query(pActive, testplugins::kLastNoteKey))
        << "the flagged pattern is the browser's, not Pattern Preview's";
    EXPECT_TRUE(bLit);

    ASSERT_EQ(S_OK, m_pTransport->TogglePlay());
    const LONG lStopped = card.GetBufferCount();
    ASSERT_TRUE(card.WaitForBuffers(lStopped + 4, 10000));
    EXPECT_EQ(48, Query(pActive, testplugins::kLiveMessages)) << "the reset, delivered by the card's thread";
}

// A stop after a played note with modulation, sustain and a bent wheel brings the instrument's
// controllers back to rest: on each of the 16 channels modulation 0, sustain 0 and the wheel
// centred, delivered at the next buffer; a second stop sends nothing.
TEST_F(TrackPlaybackTest, AStopAfterPlayedEventsBringsEveryChannelsControllersBackToRest)
{
    CTrack* pTrack = AddSynthTrack();
    CNivoEvent wheel(NIVO_WHEEL);
    wheel.SetTime(0);
    wheel.wheel.nValue = 4000;
    CPattern* pPattern = AddPattern(0, 3840, {Controller(0, 1, 100), Controller(0, 64, 127), wheel, Note(0, 60)});
    // Placed a beat in, so that the start's chase at tick 0 finds nothing.
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, instance.SetEnd(960 + 3840));
    ASSERT_EQ(S_OK, instance.SetStart(960));
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    Connect();

    ASSERT_EQ(S_OK, m_pTransport->Play());
    const LONG lBuffers = static_cast<LONG>(m_pTransport->GetSampleRate() / m_pTransport->GetBufferFrames()) + 1;
    EXPECT_EQ(lBuffers, m_engine.harness.RunBuffers(lBuffers));   // past the first beat
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes));
    EXPECT_EQ(2, Query(pTrack, testplugins::kControllerEvents));
    ASSERT_TRUE(LiveMessages(pTrack).empty());
    ASSERT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
    std::vector<DWORD> expected;
    for (DWORD dwChannel = 0; dwChannel < 16; ++dwChannel)
    {
        expected.push_back(0x0001B0 | dwChannel);   // modulation 0
        expected.push_back(0x0040B0 | dwChannel);   // sustain 0
        expected.push_back(0x4000E0 | dwChannel);   // the wheel at its centre
    }
    EXPECT_EQ(expected, LiveMessages(pTrack));

    ASSERT_EQ(S_OK, m_pTransport->Stop());
    EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
    EXPECT_EQ(48, Query(pTrack, testplugins::kLiveMessages)) << "nothing was played since";
}

// MIDI the ReWire host sends with its audio reaches a track's instrument through the source's
// virtual ReWire port, with the host's time in ticks; without that port (not in ReWire panel
// mode) the transport answers 0 and nothing arrives.
TEST_F(TrackPlaybackTest, MidiFromTheReWireHostReachesTheTracksInstrument)
{
    CTrack* pTrack = AddSynthTrack();
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    Connect();
    CMidiSource* pSource = m_pTransport->GetMidiSource();
    ASSERT_NE(nullptr, pSource);

    EXPECT_EQ(0, m_pTransport->DispatchReWireMidi(0x643C90, 0)) << "no ReWire port outside panel mode";
    ASSERT_EQ(S_OK, pTrack->ProcessLiveInput());
    EXPECT_EQ(0, Query(pTrack, testplugins::kLiveMessages));

    GetAppConfig()->SetReWirePanelMode(TRUE);
    ASSERT_EQ(S_OK, pSource->ReopenPorts());
    ASSERT_NE(nullptr, pSource->GetReWirePort());
    LONG lHalfSecond = 0;
    ASSERT_EQ(S_OK, m_pTransport->SampleToTick(m_pTransport->GetSampleRate() / 2, &lHalfSecond));
    EXPECT_EQ(1, m_pTransport->DispatchReWireMidi(0x643C90, 500));
    EXPECT_EQ(1, m_pTransport->DispatchReWireMidi(0x003C90, 500));
    EXPECT_TRUE(SUCCEEDED(pTrack->ProcessLiveInput()));
    EXPECT_EQ((std::vector<DWORD>{0x643C90, 0x003C90}), LiveMessages(pTrack));
    EXPECT_EQ(lHalfSecond, Query(pTrack, testplugins::kLastLiveTime)) << "the host's milliseconds in ticks";

    GetAppConfig()->SetReWirePanelMode(FALSE);
    ASSERT_EQ(S_OK, pSource->ReopenPorts());
}

// The events a track plays light its MIDI activity light as live input does (the render path
// arms it without touching the timer, tests/tracks/MidiMeterTest.cpp); a track that played
// nothing stays dark.
TEST_F(TrackPlaybackTest, PlayedEventsLightTheTracksActivityLight)
{
    CTrack* pPlaying = AddSynthTrack();
    CTrack* pQuiet = AddSynthTrack();
    CPattern* pPattern = AddPattern(0, 3840, {Note(0, 60)});
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pPlaying->AddPatternInstance(instance, FALSE, nullptr));
    Connect();
    ASSERT_NE(nullptr, pPlaying->GetMidiMeter());
    ASSERT_NE(nullptr, pQuiet->GetMidiMeter());
    EXPECT_FALSE(pPlaying->GetMidiMeter()->IsActive());

    ASSERT_EQ(S_OK, m_pTransport->Play());
    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    ASSERT_EQ(1, Query(pPlaying, testplugins::kNotes));
    EXPECT_TRUE(pPlaying->GetMidiMeter()->IsActive());
    EXPECT_FALSE(pQuiet->GetMidiMeter()->IsActive());
    ASSERT_EQ(S_OK, m_pTransport->Stop());
}
