// MIDI clock output on a loopback port: the start sequence, clocks as the position advances,
// loop wraps, small and large moves, the Song Position's 14 bits, port choice and persistence.
#include "CMidiSyncGen.h"

#include "CAppConfig.h"
#include "CMidiDoc.h"
#include "CStoppedTransport.h"
#include "LoopbackMidi.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"
#include "TestEnvironment.h"

#include "../core/TestMemStream.h"
#include "ManualTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<BYTE>;

    struct CTestTransport : CStoppedTransport
    {
        BOOL IsPlaying() override { return playing; }
        LONG GetPlayPosition(BOOL) override { return position; }
        BOOL IsLoopOn(BOOL) override { return loopOn; }
        LONG GetLoopStart(BOOL) override { return loopStart; }
        LONG GetLoopEnd(BOOL) override { return loopEnd; }
        // The engine's clock output is the test's generator once pSync is set.
        HRESULT GetMidiSyncOutputPort(LONG* plPort) override
        {
            if (!pSync)
                return E_UNEXPECTED;
            *plPort = pSync->GetOutputPort();
            return S_OK;
        }
        HRESULT RunMidiSync(BOOL bRun) override
        {
            if (!pSync)
                return E_UNEXPECTED;
            if (bRun)
                return pSync->IsRunning() ? S_OK : pSync->Start();
            return pSync->IsRunning() ? pSync->Halt() : S_OK;
        }
        HRESULT GetDocument(CMidiDoc** ppDocument) override
        {
            *ppDocument = pDocument;
            return pDocument ? S_OK : E_FAIL;
        }
        CMidiSyncGen* pSync = nullptr;
        CMidiDoc* pDocument = nullptr;
        BOOL playing = FALSE;
        LONG position = 0;
        BOOL loopOn = FALSE;
        LONG loopStart = 0;
        LONG loopEnd = 0;
    };

    Bytes Clocks(size_t n) { return Bytes(n, 0xF8); }

    class MidiSyncGenTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            loopbackmidi::UseLoopback();
            m_uPort = MidiLoopback::AddOutput(u"Sync out", TRUE);
            SetAudioTransport(&transport);
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            ASSERT_EQ(S_OK, gen.SetDocument(m_pDoc));
            ASSERT_EQ(S_OK, gen.SetOutputPort(0));
        }
        void TearDown() override
        {
            gen.Halt();
            gen.SetDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            SetAudioTransport(nullptr);
            MidiLoopback::Clear();
        }

        Bytes Sent() { return MidiLoopback::TakeSent(m_uPort); }
        // Playback starts at a tick, as the transport starts it.
        void Play(LONG lTick)
        {
            transport.position = lTick;
            transport.playing = TRUE;
            ASSERT_EQ(S_OK, gen.Relocate());
        }
        // The position moves to a tick, then one timer period passes.
        void MoveTo(LONG lTick)
        {
            transport.position = lTick;
            timer.Advance(timer.GetPeriod());
        }

        CManualTimer timer;
        CTestTransport transport;
        CMidiSyncGen gen{&timer};
        CMidiDoc* m_pDoc = nullptr;
        UINT m_uPort = 0;
    };
}

TEST_F(MidiSyncGenTest, StartsWithSongPositionAndStartThenClocks24AQuarter)
{
    ASSERT_EQ(S_OK, gen.Start());
    EXPECT_TRUE(Sent().empty()) << "switched on while stopped: nothing until playback";
    Play(0);
    EXPECT_EQ((Bytes{0xF2, 0, 0, 0xFA}), Sent());
    for (LONG tick = 100; tick < 3840; tick += 100)
        MoveTo(tick);
    MoveTo(3840);
    EXPECT_EQ(Clocks(96), Sent()) << "one clock per 40 ticks at 960 a quarter";
    EXPECT_EQ(96, gen.GetClocksSent());
    MoveTo(3840);
    EXPECT_TRUE(Sent().empty()) << "nothing while the position stands";
    ASSERT_EQ(S_OK, gen.Relocate());
    EXPECT_EQ((Bytes{0xF2, 16, 0, 0xFB}), Sent()) << "the position read afresh: sixteenth 16, continued";
    ASSERT_EQ(S_OK, gen.Relocate());
    EXPECT_TRUE(Sent().empty()) << "the same Song Position and Continue status again";

    ASSERT_EQ(S_OK, gen.Stop());
    EXPECT_EQ((Bytes{0xFC}), Sent());
    EXPECT_EQ(S_FALSE, gen.SendStop());
    // Starting from a later position continues; with start-never-continue it starts.
    Play(1920);
    EXPECT_EQ((Bytes{0xF2, 8, 0, 0xFB}), Sent());
    ASSERT_EQ(S_OK, gen.SetStartNeverContinue(TRUE));
    EXPECT_EQ((Bytes{0xFC, 0xF2, 8, 0, 0xFA}), Sent()) << "a changed setting restarts the device";
}

TEST_F(MidiSyncGenTest, ALoopWrapSendsTheOwedClocksAfterItWithoutAGap)
{
    transport.loopOn = TRUE;
    transport.loopStart = 0;
    transport.loopEnd = 3840;   // 96 clocks
    ASSERT_EQ(S_OK, gen.Start());
    Play(0);
    Sent();
    for (LONG tick = 200; tick <= 3600; tick += 200)
        MoveTo(tick);   // up to clock 90
    EXPECT_EQ(Clocks(90), Sent());
    MoveTo(200);    // wrapped: 6 owed before the end, 5 since the start
    EXPECT_EQ(Clocks(11), Sent());
    EXPECT_EQ(5, gen.GetClocksSent());
}

// A tick that runs late (a loaded machine) still owes clocks when the transport stops: none of
// them follows the Stop.
TEST_F(MidiSyncGenTest, NoClockFollowsAStop)
{
    ASSERT_EQ(S_OK, gen.Start());
    Play(0);
    Sent();
    MoveTo(400);
    EXPECT_EQ(Clocks(10), Sent());
    // The song went on to tick 600 and stopped there before the next tick.
    transport.position = 600;
    transport.playing = FALSE;
    ASSERT_EQ(S_OK, gen.Stop());
    EXPECT_EQ((Bytes{0xFC}), Sent());
    timer.Advance(timer.GetPeriod());
    EXPECT_TRUE(Sent().empty()) << "no clock after the Stop";
    // Played again, the device goes on from the next sixteenth (clock 18) and the clock from there.
    Play(600);
    EXPECT_EQ((Bytes{0xF2, 3, 0, 0xFB}), Sent());
    MoveTo(840);
    EXPECT_EQ(Clocks(3), Sent());
}

TEST_F(MidiSyncGenTest, SmallMovesBackPauseAndLargeJumpsForwardRelocateTheDevice)
{
    ASSERT_EQ(S_OK, gen.Start());
    Play(0);
    Sent();
    MoveTo(800);    // 20 clocks
    EXPECT_EQ(Clocks(20), Sent());
    MoveTo(640);    // 4 clocks back: a pause, not a wrap
    EXPECT_TRUE(Sent().empty());
    MoveTo(840);
    EXPECT_EQ(Clocks(1), Sent()) << "resumes once the position passes what was sent";
    MoveTo(1000);
    EXPECT_EQ(Clocks(4), Sent());

    // More than a quarter note within one period: Stop, Song Position, Continue.
    MoveTo(1000 + 960 * 4);   // clock 121
    EXPECT_EQ((Bytes{0xFC, 0xF2, 21, 0, 0xFB}), Sent());
    EXPECT_EQ(126, gen.GetClocksSent()) << "the device stands at sixteenth 21";
    MoveTo(126 * 40);
    EXPECT_TRUE(Sent().empty());
    MoveTo(130 * 40);
    EXPECT_EQ(Clocks(4), Sent());

    // Without playing, a move back sends nothing until the position passes the clocks sent.
    transport.playing = FALSE;
    MoveTo(0);
    MoveTo(40 * 120);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MidiSyncGenTest, SongPositionWrapsIn14Bits)
{
    ASSERT_EQ(S_OK, gen.Start());
    Play((16384 + 5) * 240);
    EXPECT_EQ((Bytes{0xF2, 5, 0, 0xFB}), Sent());
}

TEST_F(MidiSyncGenTest, SwitchingOffSendsNoStopAndClosesThePort)
{
    ASSERT_EQ(S_OK, gen.Start());
    Play(0);
    Sent();
    ASSERT_EQ(S_OK, gen.Halt());
    EXPECT_FALSE(gen.IsPortOpen());
    EXPECT_FALSE(gen.IsRunning());
    MoveTo(960);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(S_FALSE, gen.Stop());
    EXPECT_EQ(S_FALSE, gen.Locate());
    // Switching on while playing tells the device where the song is.
    ASSERT_EQ(S_OK, gen.Start());
    EXPECT_EQ((Bytes{0xFC, 0xF2, 4, 0, 0xFB}), Sent());
}

TEST_F(MidiSyncGenTest, PortChoiceAndPersistence)
{
    EXPECT_EQ(S_FALSE, gen.SetOutputPort(CMidiSyncGen::kNoPort));
    EXPECT_EQ(CMidiSyncGen::kNoPort, gen.GetOutputPort());
    EXPECT_EQ(S_FALSE, gen.SetOutputPort(7)) << "a stored port of a device gone since";
    EXPECT_EQ(CMidiSyncGen::kNoPort, gen.GetOutputPort());
    EXPECT_EQ(S_OK, gen.Start()) << "no port: runs without sending";
    EXPECT_EQ(S_FALSE, gen.SendClock());
    ASSERT_EQ(S_OK, gen.Halt());

    UINT uCount = 0;
    ASSERT_EQ(S_OK, CMidiSyncGen::GetMidiOutDeviceCount(&uCount));
    EXPECT_EQ(1u, uCount);
    CString name;
    BOOL bPort = FALSE;
    ASSERT_EQ(S_OK, CMidiSyncGen::GetMidiOutDeviceName(0, &name, &bPort));
    EXPECT_EQ(CString(u"Sync out"), name);
    EXPECT_TRUE(bPort);
    EXPECT_EQ(E_INVALIDARG, CMidiSyncGen::GetMidiOutDeviceName(1, &name, &bPort));
    EXPECT_EQ(E_POINTER, CMidiSyncGen::GetMidiOutDeviceName(0, nullptr, &bPort));

    ASSERT_EQ(S_OK, gen.SetOutputPort(0));
    ASSERT_EQ(S_OK, gen.SetSendSongPosition(FALSE));
    CTestMemStream saved;
    ASSERT_EQ(S_OK, gen.Save(&saved, TRUE));
    const Bytes bytes = saved.Data();
    ASSERT_EQ(12u + 12u, bytes.size());
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes(bytes.begin() + 12, bytes.end()));

    CMidiSyncGen loaded(&timer);
    gen.SetOutputPort(CMidiSyncGen::kNoPort);
    CTestMemStream in(bytes);
    ASSERT_EQ(S_OK, loaded.Load(&in));
    EXPECT_FALSE(loaded.GetSendSongPosition());
    EXPECT_EQ(0, loaded.GetOutputPort());
    CTestMemStream stream;
    CPersistArchive archive(&stream, TRUE, TRUE);
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, loaded.PersistData(1, &archive));
}

TEST_F(MidiSyncGenTest, TheDocumentsSwitchStartsAndHaltsTheClockAndItsCloseSwitchesItOff)
{
    // Without a generator the switch is kept for the project, and nothing runs.
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->EnableMidiSyncOut(1));
    EXPECT_EQ(1, m_pDoc->GetMidiSyncOutSwitch());
    EXPECT_EQ(0, m_pDoc->IsMidiSyncOutEnabled());
    EXPECT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(0));
    EXPECT_EQ(0, m_pDoc->GetMidiSyncOutSwitch());

    // A document the transport is not attached to keeps its switch but leaves the clock alone.
    transport.pSync = &gen;
    ASSERT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(1));
    EXPECT_FALSE(gen.IsRunning());
    ASSERT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(0));

    transport.pDocument = m_pDoc;
    ASSERT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(1));
    EXPECT_TRUE(gen.IsRunning());
    EXPECT_EQ(1, m_pDoc->IsMidiSyncOutEnabled());
    Play(0);
    EXPECT_EQ((Bytes{0xF2, 0, 0, 0xFA}), Sent());
    ASSERT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(0));
    EXPECT_FALSE(gen.IsRunning());
    EXPECT_EQ(0, m_pDoc->IsMidiSyncOutEnabled());

    // No port chosen: nothing to switch on; the switch stays off.
    ASSERT_EQ(S_FALSE, gen.SetOutputPort(CMidiSyncGen::kNoPort));
    EXPECT_EQ(S_FALSE, m_pDoc->EnableMidiSyncOut(1));
    EXPECT_EQ(0, m_pDoc->GetMidiSyncOutSwitch());
    EXPECT_FALSE(gen.IsRunning());

    // A running clock stops when its document closes.
    ASSERT_EQ(S_OK, gen.SetOutputPort(0));
    ASSERT_EQ(S_OK, m_pDoc->EnableMidiSyncOut(1));
    ASSERT_TRUE(gen.IsRunning());
    EXPECT_EQ(S_OK, m_pDoc->Close());
    EXPECT_FALSE(gen.IsRunning());
    EXPECT_FALSE(gen.IsPortOpen());
}
