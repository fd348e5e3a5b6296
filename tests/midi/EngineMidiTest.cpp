// The engine's MIDI objects at bring-up: the input source opens the saved ports, the
// remote-control router sees every message first and is the host targets bind through, the
// sync generator takes the settings and its chunk travels with the transport's; shut-down
// takes all of it away again.
#include "CEngineMidi.h"

#include "AfxDefs.h"
#include "CAppConfig.h"
#include "CControlParamSet.h"
#include "CMidiInputRouter.h"
#include "CMidiSource.h"
#include "CMidiSyncGen.h"
#include "CMidiDoc.h"
#include "CMvRCParam.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "IAudioDevice.h"
#include "IMidiRouterHost.h"
#include "LoopbackEngine.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;

namespace
{
    const GUID kClass = {0x5A5A5A5A, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

    // A set with one source of two parameters that records the values applied.
    class CSet : public CControlParamSet
    {
    public:
        CSet()
        {
            GetParamHandle(kClass, GUID_NULL, 2, &first);
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            AddParam(first, info, 0.0f, TRUE);
            AddParam(first + 1, info, 0.0f, TRUE);
        }
        HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override
        {
            applied.push_back(dValue);
            return CControlParamSet::ApplyNormalizedValue(dwHandle, dValue);
        }
        DWORD first = 0;
        std::vector<double> applied;
    };

    class EngineMidiTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp();
            m_strIni = m_engine.ini;
            m_uKeys = m_engine.keys;
            m_uSync = MidiLoopback::AddOutput(u"Sync out", TRUE);
            GetAppConfig()->SetMidiSyncOutputPort(0);
            GetAppConfig()->SetSendMidiSPP(0);
            GetAppConfig()->SetSendMidiStartNeverContinue(1);
        }
        void TearDown() override { m_engine.TearDown(); }

        loopbackmidi::CLoopbackEngine m_engine;
        CEngineHarness& m_harness = m_engine.harness;
        CString m_strIni;
        UINT m_uKeys = 0;
        UINT m_uSync = 0;
    };

    // A remote-control target on the set's parameter 1, bound to controller 74 of the channel
    // over its whole range.
    HRESULT BindKnob(CSet* pSet, int nChannel, CMvRCParam** ppTarget)
    {
        HRESULT hr = CMvRCParam::Create(pSet, kClass, GUID_NULL, ppTarget);
        if (FAILED(hr))
            return hr;
        hr = (*ppTarget)->SetParamIndex(1);
        if (FAILED(hr))
            return hr;
        auto& pattern = (*ppTarget)->GetPattern();
        pattern.m_dwType = CMidiMsg::kController;
        pattern.m_wNumber = 74;
        pattern.m_nChannel = static_cast<decltype(pattern.m_nChannel)>(nChannel);
        pattern.m_dwRange = 127;
        return (*ppTarget)->Bind();
    }

}

TEST_F(EngineMidiTest, BringUpMakesTheSourceTheRouterAndTheSyncGeneratorAndShutDownRemovesThem)
{
    ASSERT_EQ(nullptr, GetRemoteControlHost());
    ASSERT_EQ(S_OK, m_harness.BringUp());
    CTransport* pTransport = m_harness.Transport();
    CMidiSource* pSource = pTransport->GetMidiSource();
    ASSERT_NE(nullptr, pSource);
    EXPECT_EQ(1, pSource->GetPortCount()) << "the saved port is open";
    CMidiInputRouter* pRouter = pTransport->GetMidiInputRouter();
    ASSERT_NE(nullptr, pRouter);
    ASSERT_NE(nullptr, GetRemoteControlHost());
    EXPECT_EQ(pRouter, GetRemoteControlHost()->GetMidiInputRouter()) << "targets bind to the engine's router";
    CMidiSyncGen* pSync = pTransport->GetMidiSyncGen();
    ASSERT_NE(nullptr, pSync);
    EXPECT_EQ(0, pSync->GetOutputPort());
    EXPECT_FALSE(pSync->GetSendSongPosition());
    EXPECT_TRUE(pSync->GetStartNeverContinue());

    // A knob bound through the host is consumed by the router ahead of the source's listeners;
    // another controller passes on.
    struct CListener : CMidiSink
    {
        int OnShortMsg(DWORD dwMessage, DWORD, int) override
        {
            heard.push_back(dwMessage);
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        std::vector<DWORD> heard;
    } listener;
    ASSERT_EQ(S_OK, pSource->AddListener(&listener));
    {
        CSet set;
        CMvRCParam* pTarget = nullptr;
        ASSERT_EQ(S_OK, BindKnob(&set, 2, &pTarget));
        ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x7F4AB2, 5));
        ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x404AB1, 6));
        ASSERT_EQ(1u, set.applied.size());
        EXPECT_DOUBLE_EQ(1.0, set.applied[0]);
        ASSERT_EQ(1u, listener.heard.size()) << "the bound knob is consumed";
        EXPECT_EQ(0x404AB1u, listener.heard[0]);
        delete pTarget;
    }
    ASSERT_EQ(S_OK, pSource->RemoveListener(&listener));

    // Resetting the MIDI outputs reopens the input ports; the clock was not running, so nothing
    // was sent.
    EXPECT_TRUE(SUCCEEDED(pTransport->ResetMidiOutputs()));
    EXPECT_EQ(1, pSource->GetPortCount());
    EXPECT_TRUE(MidiLoopback::TakeSent(m_uSync).empty());

    ASSERT_EQ(S_OK, pTransport->Shutdown());
    EXPECT_EQ(nullptr, pTransport->GetMidiSource());
    EXPECT_EQ(nullptr, pTransport->GetMidiInputRouter());
    EXPECT_EQ(nullptr, pTransport->GetMidiSyncGen());
    EXPECT_EQ(nullptr, GetRemoteControlHost()) << "the host before bring-up is back";
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x7F4AB2, 7)) << "the port is closed: dropped";
}

TEST_F(EngineMidiTest, WithoutTheCreatorTheEngineRunsWithoutMidi)
{
    SetEngineMidiCreator(nullptr);
    ASSERT_EQ(S_OK, m_harness.BringUp());
    EXPECT_EQ(nullptr, m_harness.Transport()->GetMidiSource());
    EXPECT_EQ(nullptr, m_harness.Transport()->GetMidiSyncGen());
    EXPECT_EQ(S_FALSE, m_harness.Transport()->ResetMidiOutputs());
}

TEST_F(EngineMidiTest, ANotePlayedOnTheInputPortReachesTheTracksSynthThroughTheEngine)
{
    testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    m_harness.BringUpWithGraph();
    CTransport* pTransport = m_harness.Transport();
    CMidiDoc* pDoc = m_harness.Document();
    ASSERT_NE(nullptr, pDoc);
    CMidiSource* pSource = pTransport->GetMidiSource();
    ASSERT_NE(nullptr, pSource);

    // Two tracks on the test synth: one takes every channel an octave up, the other only
    // channel 3; a third track's input is off.
    auto addTrack = [&](BOOL bLive) {
        CTrack* pTrack = nullptr;
        EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
        EXPECT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        if (bLive)
        {
            EXPECT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
        }
        return pTrack;
    };
    CTrack* pUp = addTrack(TRUE);
    ASSERT_EQ(S_OK, pUp->SetInputTranspose(12));
    CTrack* pChannel3 = addTrack(TRUE);
    ASSERT_EQ(S_OK, pChannel3->SetMidiInput(0xFFFFFFFF, 3));
    CTrack* pOff = addTrack(FALSE);
    // What each instrument received, in order.
    auto played = [](CTrack* pTrack) {
        std::vector<DWORD> out;
        ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        EXPECT_NE(nullptr, pTest);
        if (!pTest)
            return out;
        for (LONG i = 0; i < pTest->Query(testplugins::kLiveMessages, 0); ++i)
            out.push_back(static_cast<DWORD>(pTest->Query(testplugins::kLiveMessageAt, i)));
        pTest->Release();
        return out;
    };

    // A knob bound to a controller on channel 3 is consumed by the router ahead of the
    // document.
    CSet set;
    CMvRCParam* pTarget = nullptr;
    ASSERT_EQ(S_OK, BindKnob(&set, 3, &pTarget));

    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x643C90, 1));   // C4 on channel 0
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x504093, 2));   // E4 on channel 3
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x7F4AB3, 3));   // the knob
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x004093, 4));   // E4 off
    EXPECT_TRUE(played(pUp).empty()) << "nothing before the next buffer";
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    EXPECT_EQ((std::vector<DWORD>{0x644890, 0x504C93, 0x004C93}), played(pUp));
    EXPECT_EQ((std::vector<DWORD>{0x504093, 0x004093}), played(pChannel3));
    EXPECT_TRUE(played(pOff).empty());
    ASSERT_EQ(1u, set.applied.size()) << "the knob drove its parameter";

    // Switching MIDI input off releases every held live note; the transport's relocation
    // that follows brings the controllers of every instrument that was played back to rest
    // (modulation, sustain, the wheel centred on each channel).
    auto withReset = [](std::vector<DWORD> messages) {
        for (DWORD dwChannel = 0; dwChannel < 16; ++dwChannel)
            messages.insert(messages.end(), {0x0001B0 | dwChannel, 0x0040B0 | dwChannel, 0x4000E0 | dwChannel});
        return messages;
    };
    ASSERT_EQ(S_OK, pSource->EnableInput(FALSE));
    ASSERT_EQ(S_OK, pSource->EnableInput(TRUE));
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    EXPECT_EQ(withReset({0x644890, 0x504C93, 0x004C93, 0x4880}), played(pUp));
    EXPECT_EQ(withReset({0x504093, 0x004093}), played(pChannel3)) << "nothing held there";

    // The transport's switch (the one the freeze command turns) is the source's: switching it
    // off releases the held note, and what is played while it is off reaches no track.
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x603E90, 5));   // D4 held
    ASSERT_EQ(S_OK, pTransport->EnableMidiInput(FALSE));
    EXPECT_FALSE(pTransport->IsMidiInputEnabled());
    EXPECT_FALSE(CMidiSource::IsInputEnabled());
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x604090, 6));   // E4 while off
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    std::vector<DWORD> expected = withReset({0x644890, 0x504C93, 0x004C93, 0x4880});
    expected.insert(expected.end(), {0x604A90, 0x4A80});
    EXPECT_EQ(withReset(expected), played(pUp));
    ASSERT_EQ(S_OK, pTransport->EnableMidiInput(TRUE));
    EXPECT_TRUE(pTransport->IsMidiInputEnabled());
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x004090, 7));   // E4 off, never held
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x5F4190, 8));   // F4 once on again
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    const std::vector<DWORD> after = played(pUp);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(0x5F4D90u, after.back()) << "input plays again";
    EXPECT_EQ(0, std::count(after.begin(), after.end(), 0x604C90u)) << "the note played while off never sounds";
    delete pTarget;
}

TEST_F(EngineMidiTest, ATrackDeletedDuringAFloodIsNeverHandedAMessageAgain)
{
    testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    m_harness.BringUpWithGraph();
    CMidiDoc* pDoc = m_harness.Document();
    ASSERT_NE(nullptr, pDoc);
    CTrack* tracks[2] = {};
    for (CTrack*& pTrack : tracks)
    {
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
        ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    }

    // Another thread plays notes as fast as it can; every 64 messages it says how far it got.
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::thread flood([&] {
        DWORD dwStamp = 0;
        while (!stop.load())
        {
            for (int i = 0; i < 32; ++i)
            {
                MidiLoopback::FeedShort(m_uKeys, 0x643C90 | (static_cast<DWORD>(i) << 8), ++dwStamp);
                MidiLoopback::FeedShort(m_uKeys, 0x003C90 | (static_cast<DWORD>(i) << 8), ++dwStamp);
            }
            batches.fetch_add(1);
            batches.notify_all();
        }
    });
    auto waitForBatches = [&](int nMore) {
        const int nUntil = batches.load() + nMore;
        for (int n = batches.load(); n < nUntil; n = batches.load())
            batches.wait(n);
    };
    waitForBatches(4);
    // Deleted while the notes arrive: the document never hands it another one (the address
    // checker would see it), and the other track plays on.
    const short nGone = tracks[1]->GetId();
    ASSERT_EQ(S_OK, pDoc->RemoveTrack(nGone, nullptr));   // without a command the track is freed at once
    tracks[1] = nullptr;
    waitForBatches(4);
    stop = true;
    flood.join();
    CTrack* pFound = nullptr;
    EXPECT_TRUE(FAILED(pDoc->GetTrack(nGone, &pFound)) || pFound == nullptr);
    ITestPlugIn* pTest = testplugins::QueryTest(tracks[0]->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    EXPECT_GT(pTest->Query(testplugins::kLiveMessages, 0), 0);
    pTest->Release();
}

TEST_F(EngineMidiTest, TheDocumentsSyncSwitchRunsTheClockOutputOnItsPort)
{
    m_harness.BringUpWithGraph();
    CTransport* pTransport = m_harness.Transport();
    CMidiDoc* pDoc = m_harness.Document();
    ASSERT_NE(nullptr, pDoc);
    CMidiSyncGen* pSync = pTransport->GetMidiSyncGen();
    ASSERT_NE(nullptr, pSync);
    auto sent = [&] {
        std::vector<BYTE> bytes = MidiLoopback::TakeSent(m_uSync);
        // Clocks come with the timer; the system messages are what the switch decides.
        bytes.erase(std::remove(bytes.begin(), bytes.end(), BYTE{0xF8}), bytes.end());
        return bytes;
    };

    // Off: playing sends nothing.
    ASSERT_EQ(S_OK, pDoc->EnableMidiSyncOut(0));
    EXPECT_EQ(0, pDoc->IsMidiSyncOutEnabled());
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_TRUE(sent().empty());

    // On: the generator runs; playing sends Start (after the Stop that halting the renderers
    // for the start's relocation sends), stopping Stop.
    ASSERT_EQ(S_OK, pDoc->EnableMidiSyncOut(1));
    EXPECT_EQ(1, pDoc->IsMidiSyncOutEnabled());
    EXPECT_TRUE(pSync->IsRunning());
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_EQ((std::vector<BYTE>{0xFC, 0xFA, 0xFC}), sent());

    // Off again: halted and quiet.
    ASSERT_EQ(S_OK, pDoc->EnableMidiSyncOut(0));
    EXPECT_FALSE(pSync->IsRunning());
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_TRUE(sent().empty());

    // With no output device chosen the switch cannot go on.
    ASSERT_EQ(S_FALSE, pSync->SetOutputPort(0xFFFF));
    EXPECT_EQ(S_FALSE, pDoc->EnableMidiSyncOut(1));
    EXPECT_EQ(0, pDoc->IsMidiSyncOutEnabled());
    EXPECT_EQ(0, pDoc->GetMidiSyncOutSwitch());
}

TEST_F(EngineMidiTest, ANoteHeldWhileTheSongStartsSoundsAgainAndIsReleasedOncePerNoteOn)
{
    testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    m_harness.BringUpWithGraph();
    CTransport* pTransport = m_harness.Transport();
    CMidiDoc* pDoc = m_harness.Document();
    ASSERT_NE(nullptr, pDoc);
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
    ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    auto played = [&] {
        std::vector<DWORD> out;
        ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        EXPECT_NE(nullptr, pTest);
        if (!pTest)
            return out;
        for (LONG i = 0; i < pTest->Query(testplugins::kLiveMessages, 0); ++i)
            out.push_back(static_cast<DWORD>(pTest->Query(testplugins::kLiveMessageAt, i)));
        pTest->Release();
        return out;
    };
    auto count = [](const std::vector<DWORD>& messages, DWORD dwMessage) {
        return std::count(messages.begin(), messages.end(), dwMessage);
    };

    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x503C90, 1));   // C4 held
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    EXPECT_EQ(1, count(played(), 0x503C90));

    // The start's chase strikes the held note again after the instrument's start.
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(2, m_harness.RunBuffers(2));
    EXPECT_EQ(2, count(played(), 0x503C90));
    std::map<DWORD, CNoteInfo> held;
    ASSERT_EQ(S_OK, pTrack->GetHeldNotes(&held));
    ASSERT_EQ(1u, held.size());
    EXPECT_EQ(1, held.begin()->second.lExtraNoteOns);

    // Letting go sends one note-off for each note-on: nothing keeps sounding.
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, 0x003C80, 2));
    EXPECT_EQ(1, m_harness.RunBuffers(1));
    EXPECT_EQ(2, count(played(), 0x003C80));
    held.clear();
    ASSERT_EQ(S_OK, pTrack->GetHeldNotes(&held));
    EXPECT_TRUE(held.empty());
    ASSERT_EQ(S_OK, pTransport->Stop());
}

TEST_F(EngineMidiTest, InReWirePanelModeOnlyTheHostsPortsMessagesCarryTheirTimeInTicks)
{
    testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    m_harness.BringUpWithGraph();
    CTransport* pTransport = m_harness.Transport();
    CMidiDoc* pDoc = m_harness.Document();
    ASSERT_NE(nullptr, pDoc);
    CMidiSource* pSource = pTransport->GetMidiSource();
    ASSERT_NE(nullptr, pSource);
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack)));
    ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));

    // The ReWire host's virtual port comes after "Keys".
    GetAppConfig()->SetReWirePanelMode(TRUE);
    ASSERT_EQ(S_OK, pSource->ReopenPorts());
    MidiInPort* pHost = pSource->GetReWirePort();
    ASSERT_NE(nullptr, pHost);
    ASSERT_EQ(1, pHost->Index);

    // What the instrument got last: the message and the time it carried.
    auto last = [&]() {
        EXPECT_TRUE(SUCCEEDED(pTrack->ProcessLiveInput()));
        ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        EXPECT_NE(nullptr, pTest);
        std::pair<LONG, LONG> out{-1, -1};
        if (pTest)
        {
            out = {pTest->Query(testplugins::kLastLiveMessage, 0), pTest->Query(testplugins::kLastLiveTime, 0)};
            pTest->Release();
        }
        return out;
    };
    // The host's milliseconds become the ticks of that moment; the keyboard's stamp is dropped.
    LONG lHalfSecond = 0;
    ASSERT_EQ(S_OK, pTransport->SampleToTick(pTransport->GetSampleRate() / 2, &lHalfSecond));
    ASSERT_GT(lHalfSecond, 0);
    const struct
    {
        bool bHost;
        DWORD dwMessage;
        DWORD dwTime;
        LONG lTicks;
    } cases[] = {
        {true, 0x643C90, 500, lHalfSecond},
        {true, 0x003C90, 0, 0},
        {false, 0x644090, 500, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dwMessage);
        if (c.bHost)
            CMidiSource::DispatchFromPort(pHost, c.dwMessage, c.dwTime);
        else
            ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, c.dwMessage, c.dwTime));
        EXPECT_EQ(std::make_pair(static_cast<LONG>(c.dwMessage), c.lTicks), last());
    }

    GetAppConfig()->SetReWirePanelMode(FALSE);
    ASSERT_EQ(S_OK, pSource->ReopenPorts());
}
