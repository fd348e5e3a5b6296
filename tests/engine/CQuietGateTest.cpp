// The quiet gate on the virtual card, with the pieces as the engine assembles them: a stopped
// transport with nothing to sound leaves the graph out (the test synth, a real filter of the
// graph, processes nothing more and the card gets silence), and what can sound brings it back in
// the buffer it arrives in: a note from the MIDI keyboard, a key previewed from the editor's
// keyboard, a release tail to its end. The engine is brought up with the loopback MIDI backend on
// the on-demand card; the card's samples and the synth's counters are the final consumers.
#include "CAudioRenderer.h"
#include "CMidiDoc.h"
#include "CQuietGate.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "ISynthWrap.h"
#include "LoopbackEngine.h"
#include "MidiLoopback.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace enginetest;

namespace
{
    class QuietGateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp();
            m_hrRegistered = testplugins::RegisterTestPlugIns();
            ASSERT_TRUE(SUCCEEDED(m_hrRegistered));
            ASSERT_EQ(S_OK, m_engine.harness.BringUp());
            m_pDoc = m_engine.harness.MakeDocument();
            m_pTransport = m_engine.harness.Transport();
            ASSERT_NE(nullptr, m_pDoc);
        }
        void TearDown() override
        {
            if (m_pTransport)
                m_pTransport->Stop();
            m_engine.TearDown();
            if (SUCCEEDED(m_hrRegistered))
                testplugins::RevokeTestPlugIns();
        }

        // A track on the test synth; the engine's update opens the card and wires it.
        CTrack* AddSynthTrackAndConnect()
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
            m_pTransport->UpdateEngine();
            EXPECT_TRUE(m_pTransport->IsDeviceOpen());
            EXPECT_FALSE(pTrack->IsReconnectNeeded());
            Card().PlayIntoMemory(16 * 1024 * 1024);
            return pTrack;
        }

        // A counter of the track's instrument.
        static LONG Query(CTrack* pTrack, LONG lWhat)
        {
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            EXPECT_NE(nullptr, pTest);
            if (!pTest)
                return -1;
            const LONG lValue = pTest->Query(lWhat, 0);
            pTest->Release();
            return lValue;
        }

        // Buffers of the engine covering the milliseconds, rounded up by one.
        LONG BuffersFor(LONG lMs) const
        {
            const LONG lFrames = std::max<LONG>(m_pTransport->GetBufferFrames(), 1);
            return static_cast<LONG>(static_cast<LONGLONG>(m_pTransport->GetSampleRate()) * lMs / 1000 / lFrames) + 1;
        }

        // The stopped engine run until the quiet gate leaves the graph out: the instrument then
        // processes nothing more. Its count of processed buffers.
        LONG RunUntilTheGraphIsLeftOut(CTrack* pTrack)
        {
            m_engine.harness.RunBuffers(BuffersFor(CQuietGate::kQuietMs) + 2);
            const LONG lReceives = Query(pTrack, testplugins::kReceives);
            EXPECT_EQ(5, m_engine.harness.RunBuffers(5));
            EXPECT_EQ(lReceives, Query(pTrack, testplugins::kReceives)) << "the graph still runs";
            return lReceives;
        }

        // The first stereo frame of 16-bit samples holding more than the dither, or -1.
        static LONG FirstSoundingFrame(const std::vector<BYTE>& bytes)
        {
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            {
                const SHORT nSample = static_cast<SHORT>(bytes[i] | (bytes[i + 1] << 8));
                if (nSample > 64 || nSample < -64)
                    return static_cast<LONG>(i / 4);
            }
            return -1;
        }
        // Whether 16-bit samples hold more than the dither of a silent mix (a few steps).
        static bool AnySound(const std::vector<BYTE>& bytes) { return FirstSoundingFrame(bytes) >= 0; }
        // Whether 16-bit samples are all zero.
        static bool AllZero(const std::vector<BYTE>& bytes)
        {
            return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
        }

        CVirtualSoundCard& Card() { return m_engine.harness.Card(kDriverWdm); }

        loopbackmidi::CLoopbackEngine m_engine;
        HRESULT m_hrRegistered = E_FAIL;
        CTransport* m_pTransport = nullptr;
        CMidiDoc* m_pDoc = nullptr;
    };
}

// Stopped, with nothing that can sound, the render pass leaves the graph out once it has rendered
// a second of silence: the instrument processes no more buffers and the card gets silence. A
// play runs the graph again at once.
TEST_F(QuietGateTest, AStoppedTransportWithNothingToSoundLeavesTheGraphOut)
{
    CTrack* pTrack = AddSynthTrackAndConnect();

    EXPECT_EQ(2, m_engine.harness.RunBuffers(2));
    EXPECT_GT(Query(pTrack, testplugins::kReceives), 0) << "a graph made anew runs";
    const LONG lReceives = RunUntilTheGraphIsLeftOut(pTrack);
    Card().TakePlayed();
    EXPECT_EQ(20, m_engine.harness.RunBuffers(20));
    EXPECT_EQ(lReceives, Query(pTrack, testplugins::kReceives));
    const std::vector<BYTE> played = Card().TakePlayed();
    EXPECT_EQ(static_cast<size_t>(20 * Card().GetOutputBufferBytes()), played.size()) << "every buffer was answered";
    EXPECT_TRUE(AllZero(played));

    ASSERT_EQ(S_OK, m_pTransport->Play());
    EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
    EXPECT_GT(Query(pTrack, testplugins::kReceives), lReceives);
    ASSERT_EQ(S_OK, m_pTransport->Stop());
}

// What a user plays while the graph is left out runs it in the buffer it arrives in: the note's
// first samples are the first of the buffer the engine renders next, which the card plays after
// the WDM device's two packets in flight, exactly as a note played into a graph just made. Both
// ways in: a note on the MIDI keyboard and a key of the editor's keyboard (the track's own live
// queue). The held note keeps the graph running; its note-off lets the gate close again a second
// later.
TEST_F(QuietGateTest, ANotePlayedWhileTheGraphIsLeftOutSoundsAtOnce)
{
    CTrack* pTrack = AddSynthTrackAndConnect();
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));

    struct SCase
    {
        const char* pszName;
        std::function<void(BOOL bOn)> play;
    };
    const SCase cases[] = {
        {"the MIDI keyboard",
         [&](BOOL bOn) { ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, bOn ? 0x643C90 : 0x003C90, 1)); }},
        {"the editor's keyboard", [&](BOOL bOn) { ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 60, bOn ? 100 : 0)); }},
    };
    // Where the note is first heard: the card's buffer, counted from the first after the note
    // (0: not within 20), and the frame in it.
    struct SHeard
    {
        LONG lBuffer = 0;
        LONG lFrame = -1;
    };
    // The note played, buffer by buffer until the card gets it. The count of processed buffers
    // after the first in *plAfterFirst.
    auto heard = [&](const SCase& c, LONG* plAfterFirst) {
        Card().TakePlayed();
        c.play(TRUE);
        for (LONG n = 1; n <= 20; ++n)
        {
            EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
            if (n == 1)
                *plAfterFirst = Query(pTrack, testplugins::kReceives);
            const LONG lFrame = FirstSoundingFrame(Card().TakePlayed());
            if (lFrame >= 0)
                return SHeard{n, lFrame};
        }
        return SHeard{};
    };
    // The buffer the engine renders while the card plays the first after the note reaches the
    // card kWdmPrerollBuffers later; a live note sounds from the start of its block.
    const LONG lExpected = kWdmPrerollBuffers + 1;
    constexpr LONG kRise = 4;  // frames of the sine's rise before it passes the dither's level

    // A note into the graph the engine's update has just made.
    LONG lAfterFirst = 0;
    const SHeard fresh = heard(cases[0], &lAfterFirst);
    EXPECT_EQ(lExpected, fresh.lBuffer);
    EXPECT_LE(fresh.lFrame, kRise);
    cases[0].play(FALSE);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const LONG lReceives = RunUntilTheGraphIsLeftOut(pTrack);
        const SHeard leftOut = heard(c, &lAfterFirst);
        EXPECT_EQ(lExpected, leftOut.lBuffer);
        EXPECT_LE(leftOut.lFrame, kRise);
        EXPECT_GE(leftOut.lFrame, 0);
        EXPECT_GT(lAfterFirst, lReceives) << "the graph ran in the note's buffer";
        // Held for two seconds: it sounds to the end.
        EXPECT_EQ(BuffersFor(2000), m_engine.harness.RunBuffers(BuffersFor(2000)));
        const std::vector<BYTE> held = Card().TakePlayed();
        ASSERT_GT(held.size(), 4000u);
        EXPECT_TRUE(AnySound(std::vector<BYTE>(held.end() - 4000, held.end()))) << "the held note's last buffers";
        c.play(FALSE);
    }
    RunUntilTheGraphIsLeftOut(pTrack);
}

// A release longer than the gate's quiet time plays to its end after the note-off (the gate
// watches the mix, not only the events); then the graph is left out again.
TEST_F(QuietGateTest, AReleaseTailPlaysToItsEndBeforeTheGraphIsLeftOut)
{
    CTrack* pTrack = AddSynthTrackAndConnect();
    ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    const LONG lRate = m_pTransport->GetSampleRate();
    pTest->SetReleaseFrames(lRate * 3 / 2);
    pTest->Release();

    RunUntilTheGraphIsLeftOut(pTrack);
    ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 60, 100));
    EXPECT_EQ(3, m_engine.harness.RunBuffers(3));
    ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 60, 0));
    EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
    Card().TakePlayed();
    // 1.4 s of the 1.5 s release: its last 100 ms still reach the card.
    EXPECT_EQ(BuffersFor(1400), m_engine.harness.RunBuffers(BuffersFor(1400)));
    const std::vector<BYTE> tail = Card().TakePlayed();
    const size_t cbTenth = static_cast<size_t>(lRate / 10) * 4;
    ASSERT_GT(tail.size(), cbTenth);
    EXPECT_TRUE(AnySound(std::vector<BYTE>(tail.end() - static_cast<std::ptrdiff_t>(cbTenth), tail.end())));
    // The release ends; a second of silence later the graph is left out.
    EXPECT_EQ(BuffersFor(200), m_engine.harness.RunBuffers(BuffersFor(200)));
    const std::vector<BYTE> after = Card().TakePlayed();
    ASSERT_GT(after.size(), 400u);
    EXPECT_FALSE(AnySound(std::vector<BYTE>(after.end() - 400, after.end())));
    RunUntilTheGraphIsLeftOut(pTrack);
}


// Once the graph is left out the stopped pass visits no track, yet each way something can sound
// while stopped brings the tracks and the graph back in the buffer it arrives in: a key of the
// editor's keyboard, a controller reset, and a key after a stretch of idle passes long enough that
// the position and the render tick have moved far on (the track's first window starts where the
// idle passes ended, so its instrument gets the window it would have got).
TEST_F(QuietGateTest, IdlePassesGiveWayToWhatCanSoundInTheBufferItArrives)
{
    CTrack* pTrack = AddSynthTrackAndConnect();
    struct SCase
    {
        const char* pszName;
        LONG lIdleBuffers;
        std::function<void()> act;
        bool bSounds;
    };
    const SCase cases[] = {
        {"a key", 0, [&] { ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 60, 100)); }, true},
        {"a controller reset", 0, [&] { ASSERT_EQ(S_OK, pTrack->QueueControllerReset()); }, false},
        {"a key after a minute of idle passes", BuffersFor(60000), [&] { ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 62, 100)); }, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const LONG lReceives = RunUntilTheGraphIsLeftOut(pTrack);
        const LONGLONG llSkipped = m_pTransport->GetAudioRenderer()->GetQuietGate().GetSkippedWindows();
        EXPECT_EQ(c.lIdleBuffers, m_engine.harness.RunBuffers(c.lIdleBuffers));
        EXPECT_EQ(lReceives, Query(pTrack, testplugins::kReceives));
        EXPECT_GE(m_pTransport->GetAudioRenderer()->GetQuietGate().GetSkippedWindows() - llSkipped, c.lIdleBuffers);
        // The render tick follows the position through the idle passes.
        const LONG lTick = static_cast<LONG>(m_pDoc->GetSongTempoMap().SamplesToTicks64(
            m_pTransport->GetAudioRenderer()->GetRenderedSamples(), m_pTransport->GetSampleRate()));
        EXPECT_EQ(lTick + 2, m_pTransport->GetRenderTick());
        Card().TakePlayed();
        c.act();
        EXPECT_EQ(1, m_engine.harness.RunBuffers(1));
        EXPECT_GT(Query(pTrack, testplugins::kReceives), lReceives) << "the graph ran in the buffer";
        EXPECT_EQ(kWdmPrerollBuffers + 1, m_engine.harness.RunBuffers(kWdmPrerollBuffers + 1));
        EXPECT_EQ(c.bSounds, AnySound(Card().TakePlayed()));
        if (c.bSounds)
        {
            ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 60, 0));
        }
        ASSERT_EQ(S_OK, pTrack->SendNoteOn(0, 62, 0));
    }
    RunUntilTheGraphIsLeftOut(pTrack);
}
