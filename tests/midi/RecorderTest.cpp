// The MIDI recorder in the engine: notes played on a loopback input port while the transport
// runs become pattern events at the ticks at which they arrived; loop passes merge each pass;
// step recording; one undo takes the whole take away.
#include "CRecorder.h"

#include "AfxDefs.h"
#include "CAppConfig.h"
#include "CBus.h"
#include "CCommandHistory.h"
#include "CEngineMidi.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiDocPersist.h"
#include "CNivoHostSite.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTempoMap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "IBus.h"
#include "LoopbackEngine.h"
#include "ISynthWrap.h"
#include "MedParam.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"
#include "ProfileApi.h"
#include "RenderChecks.h"
#include "TestEnvironment.h"
#include "TestMemStream.h"
#include "RecorderDocument.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using namespace enginetest;

namespace
{
    class RecorderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp();
            m_uKeys = m_engine.keys;
            recordertest::BringUpRecorderDocument(m_harness, &m_pDoc, &m_pRecorder, &m_pTrack);
        }
        void TearDown() override
        {
            m_engine.TearDown();
            recordertest::TearDownRecorder();
        }

        // Plays the message on the port now; the transport's tick at that moment.
        LONG Feed(DWORD dwMessage)
        {
            const LONG lTick = m_harness.Transport()->GetCurrentTick();
            EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, dwMessage, ++m_dwStamp));
            return lTick;
        }
        // Renders buffers until the transport has passed the tick.
        void RunPast(LONG lTick)
        {
            for (int i = 0; i < 10000 && m_harness.Transport()->GetCurrentTick() <= lTick; ++i)
                ASSERT_EQ(1, m_harness.RunBuffers(1));
        }
        static std::vector<CNivoEvent> Events(CPattern* pPattern)
        {
            std::vector<CNivoEvent> out;
            for (int i = 0; i < pPattern->GetEventCount(); ++i)
                out.push_back((*pPattern)[static_cast<size_t>(i)]);
            return out;
        }

        loopbackmidi::CLoopbackEngine m_engine;
        CEngineHarness& m_harness = m_engine.harness;
        UINT m_uKeys = 0;
        DWORD m_dwStamp = 0;
        CMidiDoc* m_pDoc = nullptr;
        CRecorder* m_pRecorder = nullptr;
        CTrack* m_pTrack = nullptr;
    };
}

TEST_F(RecorderTest, NotesPlayedWhileTheSongRecordsLandInANewPatternAtTheirTicks)
{
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(960, TRUE));
    const int nPatternsBefore = m_pDoc->GetPatternCount();
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    EXPECT_EQ(E_UNEXPECTED, m_pRecorder->StartRecording(CRecorder::kArrangement)) << "one recording at a time";
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(1200);
    const LONG lOnC = Feed(0x643C90);    // C4 at velocity 100
    Feed(0x203C90);                      // the same key again: lost
    RunPast(lOnC + 300);
    const LONG lOnE = Feed(0x254090);    // E4 at velocity 37
    Feed(0x004190);                      // an F4 that never started: nothing
    RunPast(lOnE + 200);
    const LONG lOffC = Feed(0x003C80);
    const LONG lCc = Feed(0x4007B0);     // volume 64
    RunPast(lOffC + 100);
    const LONG lOffE = Feed(0x004090);   // note-on with velocity 0 ends the note
    RunPast(lOffE + 10);
    const LONG lStart = 960;             // the record start
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_FALSE(m_pRecorder->IsRecording());

    ASSERT_EQ(nPatternsBefore + 1, m_pDoc->GetPatternCount());
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPatternByIndex(nPatternsBefore, &pPattern));
    const std::vector<CNivoEvent> events = Events(pPattern);
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(NIVO_NOTE, LONG(events[0].lKind));
    EXPECT_EQ(lOnC - lStart, LONG(events[0].lTime));
    EXPECT_EQ(0x3C, events[0].note.bKey);
    EXPECT_EQ(100, events[0].note.bVelocity);
    EXPECT_EQ(static_cast<DWORD>(lOffC - lOnC), static_cast<DWORD>(events[0].note.dwDuration));
    EXPECT_EQ(NIVO_NOTE, LONG(events[1].lKind));
    EXPECT_EQ(lOnE - lStart, LONG(events[1].lTime));
    EXPECT_EQ(37, events[1].note.bVelocity);
    EXPECT_EQ(static_cast<DWORD>(lOffE - lOnE), static_cast<DWORD>(events[1].note.dwDuration));
    EXPECT_EQ(NIVO_CONTROLLER, LONG(events[2].lKind));
    EXPECT_EQ(lCc - lStart, LONG(events[2].lTime));
    EXPECT_EQ(7, events[2].controller.bNumber);
    EXPECT_EQ(64, events[2].controller.bValue);
    EXPECT_EQ(lOffE - lStart + 1, pPattern->GetDuration()) << "the pattern grew to hold the last note";

    // The track plays it from the record start.
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    ASSERT_NE(nullptr, pTimeline);
    ASSERT_EQ(1u, pTimeline->size());
    EXPECT_EQ(lStart, (*pTimeline)[0].GetStart());
    EXPECT_EQ(lStart + pPattern->GetDuration(), (*pTimeline)[0].GetEnd());
    EXPECT_EQ(pPattern, (*pTimeline)[0].GetPattern());

    // The saved project holds the take: a project read from the bytes has the same events.
    std::vector<BYTE> bytes;
    {
        CTestMemStream stream;
        CMidiDocPersist persist(m_pDoc, &m_pDoc->GetTempoMap(), &m_pDoc->GetMeterKeySigMap());
        {
            CPersistArchive archive(&stream, TRUE, TRUE);
            ASSERT_EQ(S_OK, archive.SerializeObject(persist.AsPersistStreamInit()));
        }
        bytes = stream.Data();
    }
    {
        CMidiDoc* pCopy = nullptr;
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pCopy));
        CTempoMap tempo;
        CMeterKeySigMap meter;
        CTestMemStream stream(bytes);
        CMidiDocPersist persist(pCopy, &tempo, &meter);
        HRESULT hr;
        {
            CPersistArchive archive(&stream, FALSE, TRUE);
            hr = archive.SerializeObject(persist.AsPersistStreamInit());
        }
        CPattern* pLoaded = nullptr;
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(S_OK, pCopy->GetPattern(pPattern->GetId(), &pLoaded));
        if (pLoaded)
        {
            const std::vector<CNivoEvent> loaded = Events(pLoaded);
            ASSERT_EQ(events.size(), loaded.size());
            for (size_t i = 0; i < events.size(); ++i)
            {
                EXPECT_EQ(LONG(events[i].lTime), LONG(loaded[i].lTime));
                EXPECT_EQ(0, std::memcmp(events[i].abData, loaded[i].abData, sizeof(loaded[i].abData))) << i;
            }
        }
        CMidiDoc::ReleaseMidiDoc(&pCopy);
    }

    // One undo takes the whole take away.
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(nPatternsBefore, m_pDoc->GetPatternCount());
    EXPECT_EQ(0u, pTimeline->size());
}

TEST_F(RecorderTest, ATrackThatHearsNothingEndsWithNoPattern)
{
    const int nPatternsBefore = m_pDoc->GetPatternCount();
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    EXPECT_EQ(nPatternsBefore + 1, m_pDoc->GetPatternCount()) << "a one-tick pattern per selected track";
    ASSERT_EQ(S_OK, m_pRecorder->StopRecording(TRUE));
    EXPECT_EQ(nPatternsBefore, m_pDoc->GetPatternCount());
    EXPECT_EQ(E_UNEXPECTED, m_pRecorder->StopRecording(TRUE)) << "no recording open";

    // A pattern recording without an active pattern makes one of a bar and makes it active; with
    // nothing played it is gone again at the stop.
    m_pDoc->SetActivePattern(-1, nullptr);
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kPattern));
    EXPECT_EQ(nPatternsBefore + 1, m_pDoc->GetPatternCount());
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(m_pDoc->GetActivePatternId(), &pPattern));
    EXPECT_EQ(3840, pPattern->GetDuration());
    ASSERT_EQ(S_OK, m_pRecorder->StopRecording(TRUE));
    EXPECT_EQ(nPatternsBefore, m_pDoc->GetPatternCount());
}

TEST_F(RecorderTest, AnArrangementRecordingOfThreeTracksKeepsThePatternsOfTheTracksThatHeardSomething)
{
    // Besides the fixture's track: one that only takes the keys below C4, one that takes all.
    CTrack* pOthers[2] = {};
    for (CTrack*& pTrack : pOthers)
    {
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
        ASSERT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
        ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
        pTrack->SetSelected(TRUE);
    }
    ASSERT_EQ(S_OK, pOthers[0]->SetKeyFilter(0, 59));
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(960, TRUE));
    const int nPatternsBefore = m_pDoc->GetPatternCount();
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    EXPECT_EQ(nPatternsBefore + 3, m_pDoc->GetPatternCount()) << "a one-tick pattern per selected track";
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(1200);
    const LONG lOn = Feed(0x643C90);   // C4 on the first channel
    RunPast(lOn + 100);
    Feed(0x003C80);
    RunPast(lOn + 200);
    ASSERT_EQ(S_OK, pTransport->Stop());

    EXPECT_EQ(nPatternsBefore + 2, m_pDoc->GetPatternCount()) << "the low keys' track heard nothing";
    for (CTrack* pTrack : {m_pTrack, pOthers[1]})
    {
        CTimeline* pTimeline = pTrack->GetTimeline();
        ASSERT_EQ(1u, pTimeline->size());
        EXPECT_EQ(960, (*pTimeline)[0].GetStart()) << "from the record start";
        const std::vector<CNivoEvent> events = Events((*pTimeline)[0].GetPattern());
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(lOn - 960, LONG(events[0].lTime));
    }
    EXPECT_EQ(0u, pOthers[0]->GetTimeline()->size());
}

TEST_F(RecorderTest, EachLoopPassOfAPatternRecordingIsMergedOnItsOwn)
{
    // The new pattern is 3840 ticks; a note in the second pass ahead of the first pass's note
    // covers it: with overwrite it replaces it, without it both stay.
    for (BOOL bOverwrite : {TRUE, FALSE})
    {
        SCOPED_TRACE(bOverwrite ? "overwrite" : "merge");
        CTransport* pTransport = m_harness.Transport();
        ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
        m_pDoc->SetActivePattern(-1, nullptr);
        m_pRecorder->SetOverwrite(bOverwrite);
        ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kPattern));
        const short nPatternId = m_pDoc->GetActivePatternId();
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, m_pDoc->GetPattern(nPatternId, &pPattern));
        EXPECT_EQ(3840, pPattern->GetDuration());
        ASSERT_EQ(S_OK, pTransport->Play());
        RunPast(500);
        // From here on the render pass hands the passes over without allocating.
        RenderChecks::Take();
        RunPast(2000);
        const LONG lFirst = Feed(0x503C90);
        RunPast(lFirst + 100);
        const LONG lFirstOff = Feed(0x003C80);
        RunPast(3840 + 1000);
        const LONG lSecond = Feed(0x504090);
        RunPast(lSecond + 100);
        const LONG lSecondOff = Feed(0x004080);
        RunPast(lSecondOff + 10);
        EXPECT_EQ(0, RenderChecks::Take().llAllocations);
        ASSERT_EQ(S_OK, pTransport->Stop());

        const std::vector<CNivoEvent> events = Events(pPattern);
        ASSERT_EQ(bOverwrite ? 1u : 2u, events.size());
        EXPECT_EQ(lSecond - 3840, LONG(events[0].lTime));
        EXPECT_EQ(0x40, events[0].note.bKey);
        EXPECT_EQ(static_cast<DWORD>(lSecondOff - lSecond), static_cast<DWORD>(events[0].note.dwDuration));
        if (!bOverwrite)
        {
            EXPECT_EQ(lFirst, LONG(events[1].lTime));
            EXPECT_EQ(0x3C, events[1].note.bKey);
            EXPECT_EQ(static_cast<DWORD>(lFirstOff - lFirst), static_cast<DWORD>(events[1].note.dwDuration));
        }
        EXPECT_EQ(3840, pPattern->GetDuration());
    }
}

TEST_F(RecorderTest, AnOverwriteRecordingKeepsWhatLiesBeforeItsFirstNewNote)
{
    // A bar of four notes, recorded over from its second beat on: the take covers the pattern
    // from its first new note to the pattern's end (inclusive), whatever the last new note.
    const short nId = CPattern::GetNextFreeId();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->CreatePatternInCommand(nId, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    auto note = [](LONG lTime, BYTE bKey) {
        CNivoEvent event(NIVO_NOTE);
        event.lTime = lTime;
        event.note.bKey = bKey;
        event.note.bVelocity = 90;
        event.note.dwDuration = 100;
        return event;
    };
    // Before the take, at the first new note, inside it, after its last note.
    for (const CNivoEvent& old : {note(100, 50), note(960, 51), note(2000, 52), note(3500, 53)})
        ASSERT_EQ(S_OK, pPattern->InsertEvent(old, FALSE, nullptr, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(nId, nullptr));
    m_pRecorder->SetOverwrite(TRUE);
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(960, TRUE));
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kPattern));
    ASSERT_EQ(S_OK, pTransport->Play());
    const LONG lOn = Feed(0x503C90);   // C4 at once: at the pattern's tick 960
    ASSERT_EQ(960, lOn);
    RunPast(lOn + 200);
    const LONG lOff = Feed(0x003C80);
    RunPast(lOff + 10);
    ASSERT_EQ(S_OK, pTransport->Stop());
    m_pRecorder->SetOverwrite(FALSE);

    std::vector<std::pair<LONG, int>> notes;
    for (const CNivoEvent& event : Events(pPattern))
        notes.emplace_back(LONG(event.lTime), int(event.note.bKey));
    EXPECT_EQ((std::vector<std::pair<LONG, int>>{{100, 50}, {960, 0x3C}}), notes);
    EXPECT_EQ(3840, pPattern->GetDuration());
    // The recording's one undo brings the covered notes back.
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    notes.clear();
    for (const CNivoEvent& event : Events(pPattern))
        notes.emplace_back(LONG(event.lTime), int(event.note.bKey));
    EXPECT_EQ((std::vector<std::pair<LONG, int>>{{100, 50}, {960, 51}, {2000, 52}, {3500, 53}}), notes);
}

TEST_F(RecorderTest, NothingPlayedBeforeTheRecordingOrBeforeItsStartIsRecorded)
{
    // An arrangement recording punched in at the middle of a one-bar loop while the song plays:
    // a note that began before the recording, and in the next pass a note before the record
    // start, leave nothing; the notes after the record start land at their times from it.
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, 3840, TRUE, FALSE));
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(1500, TRUE));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(1800);
    Feed(0x503B90);   // B3 on before the recording
    const LONG lStart = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    RunPast(lStart + 50);
    Feed(0x003B80);   // ... and off during it
    RunPast(lStart + 100);
    const LONG lFirst = Feed(0x503C90);
    RunPast(lFirst + 100);
    Feed(0x003C80);
    // Into the next pass: before the record start.
    for (LONG lLast = pTransport->GetCurrentTick(), i = 0; i < 10000; ++i)
    {
        ASSERT_EQ(1, m_harness.RunBuffers(1));
        const LONG lNow = pTransport->GetCurrentTick();
        if (lNow < lLast)
            break;
        lLast = lNow;
    }
    RunPast(300);
    const LONG lEarly = Feed(0x503E90);
    ASSERT_LT(lEarly, lStart);
    RunPast(lEarly + 100);
    Feed(0x003E80);
    RunPast(lStart + 200);
    const LONG lSecond = Feed(0x504090);
    RunPast(lSecond + 100);
    Feed(0x004080);
    RunPast(lSecond + 110);
    ASSERT_EQ(S_OK, pTransport->Stop());
    pTransport->SetLoop(0, 3840, FALSE, FALSE);

    CTimeline* pTimeline = m_pTrack->GetTimeline();
    ASSERT_EQ(1u, pTimeline->size());
    EXPECT_EQ(lStart, (*pTimeline)[0].GetStart()) << "from the record start";
    std::vector<std::pair<LONG, int>> notes;
    for (const CNivoEvent& event : Events((*pTimeline)[0].GetPattern()))
        notes.emplace_back(LONG(event.lTime), int(event.note.bKey));
    EXPECT_EQ((std::vector<std::pair<LONG, int>>{{lFirst - lStart, 0x3C}, {lSecond - lStart, 0x40}}), notes);
}

TEST_F(RecorderTest, ConstantVelocityGivesOneHundredButANoteCutAtALoopPassKeepsItsOwn)
{
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    m_pDoc->SetActivePattern(-1, nullptr);
    m_pRecorder->SetOverwrite(FALSE);
    m_pRecorder->SetConstantVelocity(TRUE);
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kPattern));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(m_pDoc->GetActivePatternId(), &pPattern));
    ASSERT_EQ(3840, pPattern->GetDuration());
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(500);
    const LONG lPlayed = Feed(0x253C90);   // C4 at velocity 37
    RunPast(lPlayed + 100);
    const LONG lPlayedOff = Feed(0x003C80);
    const LONG lShort = Feed(0x253E90);    // D4 on and off at one tick: one tick long
    Feed(0x003E80);
    RunPast(lPlayedOff + 100);
    const LONG lHeld = Feed(0x254090);     // E4 at velocity 37, held over the pattern's end
    RunPast(3840 + 200);
    Feed(0x004080);                        // its note-off after the pass: nothing more
    RunPast(3840 + 300);
    ASSERT_EQ(S_OK, pTransport->Stop());
    m_pRecorder->SetConstantVelocity(FALSE);

    const std::vector<CNivoEvent> events = Events(pPattern);
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(lPlayed, LONG(events[0].lTime));
    EXPECT_EQ(0x3C, events[0].note.bKey);
    EXPECT_EQ(100, events[0].note.bVelocity) << "constant velocity";
    EXPECT_EQ(static_cast<DWORD>(lPlayedOff - lPlayed), static_cast<DWORD>(events[0].note.dwDuration));
    EXPECT_EQ(lShort, LONG(events[1].lTime));
    EXPECT_EQ(0x3E, events[1].note.bKey);
    EXPECT_EQ(100, events[1].note.bVelocity);
    EXPECT_EQ(1u, static_cast<DWORD>(events[1].note.dwDuration));
    EXPECT_EQ(lHeld, LONG(events[2].lTime));
    EXPECT_EQ(0x40, events[2].note.bKey);
    EXPECT_EQ(37, events[2].note.bVelocity) << "ended by the pass: its own velocity";
    EXPECT_EQ(static_cast<DWORD>(3839 - lHeld), static_cast<DWORD>(events[2].note.dwDuration)) << "up to the pattern's end";
}

// The song's position moves once per render window, so every message delivered within one
// window (a burst one JACK period carried, or messages the MIDI thread delivers late together)
// arrives at the same tick: a note whose note-off comes with it is kept, one tick long.
TEST_F(RecorderTest, ABurstOfNotesArrivingTogetherIsRecordedWhole)
{
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    const int nPatternsBefore = m_pDoc->GetPatternCount();
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(480);
    // (time, channel, key, velocity, length)
    using Note = std::tuple<LONG, int, int, int, LONG>;
    std::vector<Note> expected;
    auto velocityOf = [](int nKey, int nChannel) { return 1 + (nKey + 40 * nChannel) % 127; };
    // 256 notes, each note-on followed by its note-off, in one feed.
    std::vector<BYTE> burst;
    for (int nChannel = 0; nChannel < 2; ++nChannel)
    {
        for (int nKey = 0; nKey < 128; ++nKey)
        {
            const BYTE bVelocity = static_cast<BYTE>(velocityOf(nKey, nChannel));
            burst.insert(burst.end(), {static_cast<BYTE>(0x90 | nChannel), static_cast<BYTE>(nKey), bVelocity,
                                       static_cast<BYTE>(0x80 | nChannel), static_cast<BYTE>(nKey), 0});
        }
    }
    const LONG lBurst = pTransport->GetCurrentTick();
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::Feed(m_uKeys, burst.data(), static_cast<UINT>(burst.size()), ++m_dwStamp));
    for (int nChannel = 0; nChannel < 2; ++nChannel)
    {
        for (int nKey = 0; nKey < 128; ++nKey)
            expected.emplace_back(lBurst, nChannel, nKey, velocityOf(nKey, nChannel), 1);
    }
    // 128 note-ons in one feed, their note-offs in another, in running status.
    std::vector<BYTE> ons{0x92};
    std::vector<BYTE> offs{0x92};
    for (int nKey = 0; nKey < 128; ++nKey)
    {
        ons.insert(ons.end(), {static_cast<BYTE>(nKey), static_cast<BYTE>(velocityOf(nKey, 2))});
        offs.insert(offs.end(), {static_cast<BYTE>(nKey), 0});
    }
    RunPast(lBurst + 100);
    const LONG lOns = pTransport->GetCurrentTick();
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::Feed(m_uKeys, ons.data(), static_cast<UINT>(ons.size()), ++m_dwStamp));
    RunPast(lOns + 200);
    const LONG lOffs = pTransport->GetCurrentTick();
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::Feed(m_uKeys, offs.data(), static_cast<UINT>(offs.size()), ++m_dwStamp));
    for (int nKey = 0; nKey < 128; ++nKey)
        expected.emplace_back(lOns, 2, nKey, velocityOf(nKey, 2), lOffs - lOns);
    RunPast(lOffs + 10);
    ASSERT_EQ(S_OK, pTransport->Stop());

    ASSERT_EQ(nPatternsBefore + 1, m_pDoc->GetPatternCount());
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPatternByIndex(nPatternsBefore, &pPattern));
    std::vector<Note> notes;
    for (const CNivoEvent& event : Events(pPattern))
    {
        ASSERT_EQ(NIVO_NOTE, LONG(event.lKind));
        notes.emplace_back(LONG(event.lTime), int(event.bChannel), int(event.note.bKey), int(event.note.bVelocity),
                           LONG(event.note.dwDuration));
    }
    std::sort(notes.begin(), notes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, notes);
}

TEST_F(RecorderTest, StepRecordingPutsAChordOnOneStepAndThenAdvances)
{
    // A step-sequencer pattern of one bar.
    const short nId = CPattern::GetNextFreeId();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->CreatePatternInCommand(nId, nullptr, &pPattern, PATTERN_STEP));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(nId, nullptr));
    m_pRecorder->SetStepSize(3);   // eighths
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kStep));
    const LONG lSixteenth = 240;   // a sole step-sequencer target steps in sixteenths
    EXPECT_EQ(lSixteenth, m_pRecorder->GetStepLength(0));
    for (DWORD dwKey : {0x3Cu, 0x40u, 0x43u})
        Feed(0x600090 | (dwKey << 8));
    for (DWORD dwKey : {0x3Cu, 0x40u})
        Feed(0x000080 | (dwKey << 8));
    m_pRecorder->Flush();
    EXPECT_EQ(0, m_pRecorder->GetStepPosition()) << "a key of the chord is still held";
    Feed(0x004380);
    m_pRecorder->Flush();
    EXPECT_EQ(lSixteenth, m_pRecorder->GetStepPosition());
    EXPECT_TRUE(m_pRecorder->TakeChangedFlag()) << "the main window refreshes what was recorded";
    EXPECT_FALSE(m_pRecorder->TakeChangedFlag());
    EXPECT_EQ(S_OK, m_pRecorder->AdvanceStep()) << "a rest";
    Feed(0x504890);
    Feed(0x004880);
    ASSERT_EQ(S_OK, m_pRecorder->StopRecording(TRUE));

    const std::vector<CNivoEvent> events = Events(pPattern);
    ASSERT_EQ(4u, events.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, LONG(events[i].lTime));
        EXPECT_EQ(static_cast<DWORD>(lSixteenth), static_cast<DWORD>(events[i].note.dwDuration));
    }
    EXPECT_EQ(2 * lSixteenth, LONG(events[3].lTime)) << "the chord's step, then the rest";
    EXPECT_EQ(0x48, events[3].note.bKey);
}

TEST_F(RecorderTest, StepLengthsFollowSizeModifierAndMeter)
{
    struct Case
    {
        LONG lSize;
        LONG lModifier;
        LONG lLength;
    };
    const Case cases[] = {
        {4, 0, 240}, {4, 1, 360}, {4, 2, 160}, {1, 0, 1920}, {7, 0, 30}, {0, 0, 3840}, {9, 0, 960}, {2, 2, 640},
    };
    for (const Case& c : cases)
    {
        m_pRecorder->SetStepSize(c.lSize);
        m_pRecorder->SetStepModifier(c.lModifier);
        EXPECT_EQ(c.lLength, m_pRecorder->GetStepLength(0)) << "size " << c.lSize << " modifier " << c.lModifier;
    }
    // Size 0 is a measure of the meter in force: in 6/8, six eighths.
    CMeterKeySigMap& meters = m_pDoc->GetMeterKeySigMap();
    CMeterKey before;
    ASSERT_EQ(S_OK, meters.Get(0, &before));
    ASSERT_EQ(S_OK, meters.Set(0, CMeterKey(1, 6, 3, before.m_nKey)));
    m_pRecorder->SetStepSize(0);
    m_pRecorder->SetStepModifier(0);
    EXPECT_EQ(2880, m_pRecorder->GetStepLength(0));
    ASSERT_EQ(S_OK, meters.Set(0, before));
}

TEST_F(RecorderTest, ParameterMovesOfAnArrangementRecordingReplaceTheTracksAutomationInTheirSpan)
{
    // Volume (handle 1) of the track, recorded into the track's own automation pattern at song
    // time: an old point inside the edit's span goes, one before it stays; points closer than
    // 72 ticks to the next one of the parameter are thinned away.
    constexpr DWORD kVolume = 1;
    CPattern* pAutomation = m_pTrack->GetAutomationPattern();
    ASSERT_NE(nullptr, pAutomation);
    auto point = [](LONG lTime, float fValue) {
        CNivoEvent event(NIVO_AUTOMATION);
        event.lTime = lTime;
        event.automation.lParam = static_cast<LONG>(kVolume);
        event.automation.fValue = fValue;
        return event;
    };
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(point(100, 0.9f), FALSE, nullptr, FALSE, nullptr));
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(1000);
    ASSERT_EQ(S_OK, m_pRecorder->SetRecordOption(1));
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    EXPECT_EQ(E_UNEXPECTED, m_pRecorder->SetRecordOption(0)) << "not while recording";
    ASSERT_EQ(S_OK, m_pTrack->BeginParamEdit(kVolume, 0));
    const LONG lBegin = pTransport->GetCurrentTick();
    RunPast(lBegin + 20);
    const LONG lOld = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(point(lOld, 0.8f), FALSE, nullptr, FALSE, nullptr));
    RunPast(lOld + 100);
    const LONG lFirst = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, m_pTrack->ApplyNormalizedValue(kVolume, 0.25));
    RunPast(lFirst + 200);
    const LONG lThinned = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, m_pTrack->ApplyNormalizedValue(kVolume, 0.5));
    RunPast(lThinned + 1);
    const LONG lLast = pTransport->GetCurrentTick();
    ASSERT_LT(lLast - lThinned, CRecorder::kThinTicks);
    ASSERT_EQ(S_OK, m_pTrack->ApplyNormalizedValue(kVolume, 0.75));
    RunPast(lLast + 10);
    ASSERT_EQ(S_OK, m_pTrack->EndParamEdit(kVolume, 0));
    ASSERT_EQ(S_OK, pTransport->Stop());

    std::vector<std::pair<LONG, float>> points;
    for (const CNivoEvent& event : Events(pAutomation))
    {
        ASSERT_EQ(NIVO_AUTOMATION, LONG(event.lKind));
        points.emplace_back(LONG(event.lTime), float(event.automation.fValue));
    }
    const std::vector<std::pair<LONG, float>> expected = {{100, 0.9f}, {lFirst, 0.25f}, {lLast, 0.75f}};
    EXPECT_EQ(expected, points);

    // One undo brings the old automation back.
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    points.clear();
    for (const CNivoEvent& event : Events(pAutomation))
        points.emplace_back(LONG(event.lTime), float(event.automation.fValue));
    EXPECT_EQ((std::vector<std::pair<LONG, float>>{{100, 0.9f}, {lOld, 0.8f}}), points);
}

TEST_F(RecorderTest, InAPatternRecordingTheTracksParameterMovesJoinItsTake)
{
    constexpr DWORD kVolume = 1;
    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    m_pDoc->SetActivePattern(-1, nullptr);
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kPattern));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(m_pDoc->GetActivePatternId(), &pPattern));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(600);
    EXPECT_EQ(S_FALSE, m_pRecorder->BeginParamRecord(kVolume, m_pTrack->GetId())) << "no automation targets";
    const LONG lAt = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, m_pTrack->ApplyNormalizedValue(kVolume, 0.5));
    RunPast(lAt + 10);
    ASSERT_EQ(S_OK, pTransport->Stop());
    const std::vector<CNivoEvent> events = Events(pPattern);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(NIVO_AUTOMATION, LONG(events[0].lKind));
    EXPECT_EQ(lAt, LONG(events[0].lTime));
    EXPECT_EQ(LONG(kVolume), LONG(events[0].automation.lParam));
    // The take's first event names the pattern's lane: the track's own parameter.
    EXPECT_EQ(LONG(kVolume), pPattern->GetLaneParam(m_pTrack->GetId()));
    EXPECT_EQ(1, pPattern->GetLaneKind(m_pTrack->GetId()));
}

TEST_F(RecorderTest, RecordedAutomationPlaysBackToTheInstrumentOnTheNextPass)
{
    // The instrument's "Level" (a plug-in parameter, played as an envelope) and three of its
    // MIDI parameters (controller 74, RPN 5, NRPN 9), recorded at song time into the track's
    // automation pattern, then played.
    ISynthWrap* pSynth = m_pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    ITestPlugIn* pTest = testplugins::QueryTest(pSynth->GetFilter());
    ASSERT_NE(nullptr, pTest);
    pTest->EnableMediaParams(TRUE);
    DWORD dwBase = 0;
    ASSERT_EQ(S_OK, m_pTrack->GetParamHandle(pSynth->GetClassId(), pSynth->GetInstanceId(), 4, &dwBase));
    auto info = [](float fMax) {
        MP_PARAMINFO i = {};
        i.mpType = MPT_FLOAT;
        i.mopCaps = MP_CAPS_CURVE_JUMP;
        i.mpdMaxValue = fMax;
        return i;
    };
    const DWORD dwLevel = dwBase;
    const DWORD dwCutoff = dwBase + 1;
    const DWORD dwRpn = dwBase + 2;
    const DWORD dwNrpn = dwBase + 3;
    ASSERT_EQ(S_OK, m_pTrack->AddParam(dwLevel, info(1.0f), 0.5f, TRUE));
    ASSERT_EQ(S_OK, m_pTrack->AddParam(dwCutoff, info(127.0f), 0.0f, TRUE, CControlParamSet::kControllerParam, 74));
    ASSERT_EQ(S_OK, m_pTrack->AddParam(dwRpn, info(16383.0f), 0.0f, TRUE, CControlParamSet::kRpnParam, 5));
    ASSERT_EQ(S_OK, m_pTrack->AddParam(dwNrpn, info(16383.0f), 0.0f, TRUE, CControlParamSet::kNrpnParam, 9));
    struct Move
    {
        DWORD dwHandle;
        double dValue;
    };
    const Move moves[] = {{dwLevel, 0.25}, {dwCutoff, 1.0}, {dwRpn, 0.5}, {dwNrpn, 0.25}};
    // The instrument joins the graph (its events are delivered from then on).
    ASSERT_TRUE(SUCCEEDED(m_pDoc->RebuildTopology()));
    ASSERT_FALSE(m_pTrack->IsReconnectNeeded());

    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, m_pRecorder->SetRecordOption(1));
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(480);
    for (const Move& move : moves)
    {
        ASSERT_EQ(S_OK, m_pTrack->BeginParamEdit(move.dwHandle, 0));
        ASSERT_EQ(S_OK, m_pTrack->ApplyNormalizedValue(move.dwHandle, move.dValue));
        RunPast(pTransport->GetCurrentTick() + 100);
        ASSERT_EQ(S_OK, m_pTrack->EndParamEdit(move.dwHandle, 0));
    }
    const LONG lEnd = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, pTransport->Stop());
    ASSERT_EQ(4, m_pTrack->GetAutomationPattern()->GetEventCount());
    for (const CNivoEvent& event : Events(m_pTrack->GetAutomationPattern()))
        EXPECT_GE(LONG(event.lTime), 480);

    // The next pass: the controller and both parameter numbers reach the instrument as events
    // of the render window, the level as an envelope of its plug-in parameter.
    auto play = [&] {
        ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
        ASSERT_EQ(S_OK, pTransport->Play());
        RunPast(lEnd + 100);
        ASSERT_EQ(S_OK, pTransport->Stop());
    };
    const LONG lControllersBefore = pTest->Query(testplugins::kControllerEvents, 0);
    const LONG lEnvelopesBefore = pTest->Query(testplugins::kEnvelopes, 0);
    EXPECT_EQ(-1, pTest->Query(testplugins::kLastRpn, 0)) << "nothing was played while it was recorded";
    play();
    EXPECT_EQ((74 << 8) | 127, pTest->Query(testplugins::kLastController, 0));
    EXPECT_EQ((5 << 16) | 8192, pTest->Query(testplugins::kLastRpn, 0));
    EXPECT_EQ((9 << 16) | 4096, pTest->Query(testplugins::kLastNrpn, 0));
    EXPECT_GT(pTest->Query(testplugins::kControllerEvents, 0), lControllersBefore);
    EXPECT_GT(pTest->Query(testplugins::kEnvelopes, 0), lEnvelopesBefore);
    EXPECT_EQ(0, pTest->Query(testplugins::kLastEnvelopeIndex, 0));
    EXPECT_EQ(250, pTest->Query(testplugins::kLastEnvelopeValue, 0));

    // Played from the groove pane alone, the track leaves its automation pattern silent.
    ASSERT_EQ(S_OK, m_pTrack->SetPlaySource(1));
    const LONG lControllers = pTest->Query(testplugins::kControllerEvents, 0);
    const LONG lEnvelopes = pTest->Query(testplugins::kEnvelopes, 0);
    play();
    EXPECT_EQ(lControllers, pTest->Query(testplugins::kControllerEvents, 0));
    EXPECT_EQ(lEnvelopes, pTest->Query(testplugins::kEnvelopes, 0));
    pTest->Release();
}

TEST_F(RecorderTest, ALayersParameterMovesReplaceTheMastersAutomationAndAreNotPlayedWhileRecorded)
{
    // A layer plays the live input; its moves of the instrument's controller 74 are recorded
    // into the automation pattern it shares with its master, which plays that pattern. The
    // master's old point inside the edit's span is neither played while the edit records nor
    // kept afterwards.
    short nLayer = -1;
    ASSERT_EQ(S_OK, m_pDoc->AddLayer(m_pTrack->GetId(), &nLayer, FALSE, nullptr));
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrack(nLayer, &pLayer));
    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(FALSE));
    m_pTrack->SetSelected(FALSE);
    ASSERT_EQ(S_OK, pLayer->SetMidiInputActive(TRUE));
    pLayer->SetSelected(TRUE);
    m_pDoc->SetActiveContainer(nLayer, FALSE, nullptr);

    ISynthWrap* pSynth = m_pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    ITestPlugIn* pTest = testplugins::QueryTest(pSynth->GetFilter());
    ASSERT_NE(nullptr, pTest);
    DWORD dwCutoff = 0;
    ASSERT_EQ(S_OK, m_pTrack->GetParamHandle(pSynth->GetClassId(), pSynth->GetInstanceId(), 1, &dwCutoff));
    MP_PARAMINFO info = {};
    info.mpType = MPT_FLOAT;
    info.mpdMaxValue = 127.0f;
    ASSERT_EQ(S_OK, m_pTrack->AddParam(dwCutoff, info, 0.0f, TRUE, CControlParamSet::kControllerParam, 74));
    ASSERT_TRUE(SUCCEEDED(m_pDoc->RebuildTopology()));
    CPattern* pAutomation = m_pTrack->GetAutomationPattern();
    ASSERT_NE(nullptr, pAutomation);
    auto point = [&](LONG lTime, float fValue) {
        CNivoEvent event(NIVO_AUTOMATION);
        event.lTime = lTime;
        event.automation.lParam = static_cast<LONG>(dwCutoff);
        event.automation.fValue = fValue;
        return event;
    };
    constexpr LONG kOld = 1500;
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(point(kOld, 0.25f), FALSE, nullptr, FALSE, nullptr));

    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, m_pRecorder->SetRecordOption(1));
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(480);
    ASSERT_EQ(S_OK, pLayer->BeginParamEdit(dwCutoff, 0));
    const LONG lMove = pTransport->GetCurrentTick();
    ASSERT_EQ(S_OK, pLayer->ApplyNormalizedValue(dwCutoff, 1.0));
    RunPast(lMove + 100);
    // Asked once the recorder's thread has handled what the render posted: a recorder busy
    // with a post answers no rather than wait.
    m_pRecorder->Flush();
    EXPECT_TRUE(m_pRecorder->IsAutomationRecording(dwCutoff, m_pTrack->GetId())) << "asked by the master's playback";
    EXPECT_TRUE(m_pRecorder->IsAutomationRecording(dwCutoff, nLayer));
    const LONG lControllers = pTest->Query(testplugins::kControllerEvents, 0);
    RunPast(kOld + 100);
    EXPECT_EQ(lControllers, pTest->Query(testplugins::kControllerEvents, 0)) << "the old point was played while recorded";
    ASSERT_EQ(S_OK, pLayer->EndParamEdit(dwCutoff, 0));
    ASSERT_EQ(S_OK, pTransport->Stop());

    std::vector<std::pair<LONG, float>> points;
    for (const CNivoEvent& event : Events(pAutomation))
        points.emplace_back(LONG(event.lTime), float(event.automation.fValue));
    EXPECT_EQ((std::vector<std::pair<LONG, float>>{{lMove, 1.0f}}), points);
    pTest->Release();
}

TEST_F(RecorderTest, TheMidiEffectsHostSiteReportsTheRecordersState)
{
    CNivoHostSite* pSite = nullptr;
    ASSERT_EQ(S_OK, CNivoHostSite::Create(&pSite));
    pSite->SetDocument(m_pDoc);
    LONG lState = -1;
    NivoTime time{};
    auto locate = [&] {
        time = {};
        time.format = NIVO_TIME_TICKS;
        time.ticks = 960;
        return pSite->SetTransportTime(0, &time);
    };
    ASSERT_EQ(S_OK, pSite->GetTransportState(3, &lState));
    EXPECT_EQ(0, lState);
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    ASSERT_EQ(S_OK, pSite->GetTransportState(3, &lState));
    EXPECT_EQ(1, lState);
    EXPECT_EQ(S_FALSE, pSite->SetTransportState(3, 1)) << "already recording";
    EXPECT_EQ(E_FAIL, locate()) << "no move while recording, even stopped";
    ASSERT_EQ(S_OK, m_pRecorder->StopRecording(TRUE));
    ASSERT_EQ(S_OK, pSite->GetTransportState(3, &lState));
    EXPECT_EQ(0, lState);
    EXPECT_EQ(S_OK, locate());
    pSite->SetDocument(nullptr);
    pSite->Release();
}

TEST_F(RecorderTest, AnArrangementRecordingRecordsTheArmedBusesAutomation)
{
    // Aux bus 1 and the main bus are armed, aux bus 2 is not: the volume moves of the armed
    // ones land in their own automation patterns at song time; the other's move is only a value.
    auto auxAt = [&](int nIndex) {
        IBus* pBus = nullptr;
        EXPECT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(nIndex, &pBus));
        return static_cast<CBus*>(pBus);
    };
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    CBus* const buses[] = {auxAt(0), static_cast<CBus*>(pMain), auxAt(1)};
    for (CBus* pBus : buses)
    {
        ASSERT_NE(nullptr, pBus);
        ASSERT_NE(nullptr, pBus->GetGainPan());
    }
    buses[0]->SetArmed(TRUE);
    buses[1]->SetArmed(TRUE);
    std::vector<short> targets;
    ASSERT_EQ(S_OK, m_pDoc->GetRecordTargetIds(&targets));
    EXPECT_EQ((std::vector<short>{m_pTrack->GetId(), buses[0]->GetId(), buses[1]->GetId()}), targets);
    auto volume = [](CBus* pBus) {
        DWORD dwHandle = 0;
        EXPECT_EQ(S_OK, pBus->FindSource(pBus->GetOwnGuid(), GUID_NULL, CBus::kVolume, &dwHandle));
        return dwHandle;
    };

    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    ASSERT_EQ(S_OK, pTransport->Play());
    RunPast(480);
    struct Moved
    {
        LONG lFirst;
        LONG lLast;
    };
    std::vector<Moved> moved;
    for (CBus* pBus : buses)
    {
        const DWORD dwVolume = volume(pBus);
        ASSERT_EQ(S_OK, pBus->BeginParamEdit(dwVolume, 1));
        const LONG lFirst = pTransport->GetCurrentTick();
        // As remote control and the plug-in's own editor set it.
        ASSERT_EQ(S_OK, pBus->ApplyNormalizedValue(dwVolume, 0.25));
        RunPast(lFirst + 100);
        const LONG lLast = pTransport->GetCurrentTick();
        ASSERT_EQ(S_OK, pBus->SetParamValueRecorded(dwVolume, 0.5));
        RunPast(lLast + 10);
        // The recording holds the one open command: the edit still ends.
        pBus->EndParamEdit(dwVolume, 1);
        BOOL bEditing = TRUE;
        float fValue = 0.0f;
        float fStart = 0.0f;
        ASSERT_EQ(S_OK, pBus->GetParamEditState(dwVolume, &bEditing, &fValue, &fStart));
        EXPECT_FALSE(bEditing);
        EXPECT_FLOAT_EQ(0.5f, fValue);
        moved.push_back({lFirst, lLast});
    }
    ASSERT_EQ(S_OK, pTransport->Stop());

    for (int b = 0; b < 2; ++b)
    {
        SCOPED_TRACE(b == 0 ? "aux bus 1" : "main bus");
        CPattern* pAutomation = buses[b]->GetAutomationPattern();
        std::vector<std::pair<LONG, float>> points;
        for (const CNivoEvent& event : Events(pAutomation))
        {
            ASSERT_EQ(NIVO_AUTOMATION, LONG(event.lKind));
            EXPECT_EQ(LONG(volume(buses[b])), LONG(event.automation.lParam));
            points.emplace_back(LONG(event.lTime), float(event.automation.fValue));
        }
        EXPECT_EQ((std::vector<std::pair<LONG, float>>{{moved[b].lFirst, 0.25f}, {moved[b].lLast, 0.5f}}), points);
        // The lane shows the bus's own parameter.
        EXPECT_EQ(LONG(volume(buses[b])), pAutomation->GetLaneParam(buses[b]->GetId()));
        EXPECT_EQ(1, pAutomation->GetLaneKind(buses[b]->GetId()));
    }
    EXPECT_EQ(0, buses[2]->GetAutomationPattern()->GetEventCount());

    // One undo takes the take away from both buses.
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    for (CBus* pBus : buses)
        EXPECT_EQ(0, pBus->GetAutomationPattern()->GetEventCount());
}
