// A phrase a JACK peer plays while the song records: the engine's input port is the peer's
// output, and the phrase lands in the new pattern in its order, with its keys, velocities and
// lengths, each note at the tick at which it arrived (overlapping notes, a chord, a note-on of
// velocity 0 as a note-off, running status).
#include "CMidiDoc.h"
#include "CMidiSource.h"
#include "CPattern.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "JackEngine.h"
#include "RecorderDocument.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <vector>

namespace
{
    class RecorderJackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp("recpeer");
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(m_engine.peer->AddOutput("keys"));
            m_engine.SaveInputPort("keys");
            recordertest::BringUpRecorderDocument(m_harness, &m_pDoc, &m_pRecorder, &m_pTrack);
        }
        void TearDown() override
        {
            m_engine.TearDown();
            recordertest::TearDownRecorder();
        }

        jackengine::CJackEngine m_engine;
        enginetest::CEngineHarness& m_harness = m_engine.harness;
        CMidiDoc* m_pDoc = nullptr;
        CRecorder* m_pRecorder = nullptr;
        CTrack* m_pTrack = nullptr;
    };
}

TEST_F(RecorderJackTest, APhrasePlayedByThePeerLandsInThePatternInOrderWithItsKeysAndVelocities)
{
    using Message = std::vector<uint8_t>;
    // The phrase: moments of messages the peer sends together, with the buffers the song plays
    // after each.
    const struct
    {
        std::vector<Message> messages;
        LONG lBuffers;
    } phrase[] = {
        {{{0x90, 60, 100}}, 3},                 // C4
        {{{0x90, 64, 80}}, 2},                  // E4 while C4 sounds
        {{{0x80, 60, 0}}, 1},                   // C4 off
        {{{0x90, 67, 64}, {69, 30}}, 4},        // G4 and, in running status, A4
        {{{0x90, 64, 0}}, 2},                   // E4 ends by velocity 0
        {{{0x80, 67, 5}, {0x80, 69, 5}}, 2},    // G4 and A4 off
        {{{0x91, 72, 127}}, 5},                 // C5 on the second channel
        {{{0x81, 72, 0}}, 1},
    };
    CMidiSource* pSource = m_harness.Transport()->GetMidiSource();
    ASSERT_NE(nullptr, pSource);
    ASSERT_EQ(1, pSource->GetPortCount()) << "the peer's port, by its saved name";
    jackengine::CMarkerProbe probe;
    ASSERT_EQ(S_OK, pSource->AddListener(&probe));

    CTransport* pTransport = m_harness.Transport();
    ASSERT_EQ(S_OK, pTransport->LocateAndRestart(960, TRUE));
    const int nPatternsBefore = m_pDoc->GetPatternCount();
    ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kArrangement));
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_EQ(2, m_harness.RunBuffers(2));
    // The tick at which each moment arrived (the song stands still until it has).
    std::vector<LONG> arrivals;
    for (const auto& moment : phrase)
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> script;
        for (const Message& message : moment.messages)
            script.push_back({static_cast<uint32_t>(script.size() * 8), message});
        script.push_back({static_cast<uint32_t>(script.size() * 8), {0xF8}});
        const int nMarkers = probe.markers.load();
        // Sent again only when an xrun lost it: the notes of a lost moment never arrived.
        ASSERT_TRUE(m_engine.peer->Exchange([] {}, [&] { m_engine.peer->Send("keys", script); },
                                            [&] { return probe.markers.load() > nMarkers; }));
        arrivals.push_back(pTransport->GetCurrentTick());
        ASSERT_EQ(moment.lBuffers, m_harness.RunBuffers(moment.lBuffers));
    }
    ASSERT_EQ(S_OK, pTransport->Stop());
    ASSERT_EQ(S_OK, pSource->RemoveListener(&probe));

    ASSERT_EQ(nPatternsBefore + 1, m_pDoc->GetPatternCount());
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPatternByIndex(nPatternsBefore, &pPattern));
    // (start, channel, key, velocity, length), the start from the record start at 960.
    using Note = std::tuple<LONG, int, int, int, LONG>;
    std::vector<Note> notes;
    for (int i = 0; i < pPattern->GetEventCount(); ++i)
    {
        const CNivoEvent& event = (*pPattern)[static_cast<size_t>(i)];
        ASSERT_EQ(NIVO_NOTE, LONG(event.lKind)) << i;
        notes.emplace_back(LONG(event.lTime), int(event.bChannel), int(event.note.bKey), int(event.note.bVelocity),
                           LONG(event.note.dwDuration));
    }
    auto at = [&](size_t nMoment) { return arrivals[nMoment] - 960; };
    auto between = [&](size_t nOn, size_t nOff) { return arrivals[nOff] - arrivals[nOn]; };
    const std::vector<Note> expected = {
        {at(0), 0, 60, 100, between(0, 2)}, {at(1), 0, 64, 80, between(1, 4)}, {at(3), 0, 67, 64, between(3, 5)},
        {at(3), 0, 69, 30, between(3, 5)},  {at(6), 1, 72, 127, between(6, 7)},
    };
    EXPECT_EQ(expected, notes);
}
