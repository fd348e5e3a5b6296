// The MIDI input source over JACK: the peer's port is found again by its saved name, its
// messages reach a listener with their port number (active sensing never does), and the router
// consumes a bound controller while the same controller on another channel reaches the tracks.
#include "CMidiInputRouter.h"
#include "CMidiMsg.h"
#include "CMidiMsgListener.h"
#include "CMidiSource.h"
#include "IMidiRouterHost.h"

#include "AfxDefs.h"
#include "CAppConfig.h"
#include "JackTestServer.h"
#include "MidiBackends.h"
#include "MidiPeerProcess.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace
{
    // Sends MIDI bytes from a peer process through JACK into a CMidiSource and checks both places
    // they can end up: a CKnob bound through a CMidiMsg on the host's router, and a CLockedSink
    // registered as a listener. The router is added as a sink, so it can consume a message before
    // the listener gets it. Both receivers store under their own mutex, because the test reads
    // them while messages may still arrive, and they notify the peer helper only after unlocking.
    // Backend and ini settings must be in place before a source opens its ports, and receivers are
    // removed before they go out of scope.
    struct CLockedSink : CMidiSink
    {
        int OnShortMsg(DWORD dwMessage, DWORD, int nPort) override
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                messages.push_back({dwMessage, nPort});
            }
            CMidiPeerProcess::NotifyArrival();
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        // Swapping empties the store under the lock and lets the caller walk the result without
        // holding it. A second call returns only what arrived since the first, so a caller that
        // polls must collect the pieces itself.
        std::vector<std::pair<DWORD, int>> Take()
        {
            std::lock_guard<std::mutex> guard(lock);
            std::vector<std::pair<DWORD, int>> out;
            out.swap(messages);
            return out;
        }
        size_t Count()
        {
            std::lock_guard<std::mutex> guard(lock);
            return messages.size();
        }
        std::mutex lock;
        std::vector<std::pair<DWORD, int>> messages;
    };

    struct CKnob : CMidiMsgListener
    {
        CKnob() : CMidiMsgListener(kAbsolute) {}
        HRESULT OnNormalizedValue(CMidiMsg*, float f) override
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                values.push_back(f);
            }
            CMidiPeerProcess::NotifyArrival();
            return S_OK;
        }
        HRESULT OnIntValue(CMidiMsg*, DWORD) override { return S_OK; }
        size_t Count()
        {
            std::lock_guard<std::mutex> guard(lock);
            return values.size();
        }
        std::mutex lock;
        std::vector<float> values;
    };

    struct CHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };
}

TEST(MidiSourceJack, APeersPortIsFoundByNameAndDispatched)
{
    static HMODULE s_resources = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, s_resources) << "libJovResMv2.so is built beside the test";
    AfxSetResourceHandle(s_resources);
    CJackTestServer* pServer = CJackTestServer::Shared({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer) << "JACK runs here: its dummy server must start";
    pServer->MakeDefault();
    ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_JACK));
    std::unique_ptr<CMidiPeerProcess> peer = CMidiPeerProcess::Start("sourcepeer");
    ASSERT_NE(nullptr, peer);
    // Two ports exist and only the second one is saved, so taking the first port of the peer would
    // not pass for finding it by name.
    ASSERT_TRUE(peer->AddOutput("pads"));
    ASSERT_TRUE(peer->AddOutput("keys"));
    const std::string keys = peer->ClientName() + ":keys";

    const std::string ini = TestEnvironment::ScratchDir() + "/MIDISOURCE.INI";
    const CString strIni(std::u16string(ini.begin(), ini.end()).c_str());
    GetAppConfig()->SetIniFile(strIni);
    GetAppConfig()->SetReWirePanelMode(FALSE);
    // Key "0" is the index of the saved port, and the count set below says how many such keys
    // there are to read.
    WritePrivateProfileString(u"Options", u"0", CString(std::u16string(keys.begin(), keys.end()).c_str()), strIni);
    GetAppConfig()->SetMidiInPortCount(1);

    CHost host;
    CMidiSource source;
    ASSERT_EQ(S_OK, source.Initialize());
    ASSERT_EQ(1, source.GetPortCount()) << "the saved port, by its name";
    ASSERT_EQ(S_OK, source.AddSink(&host.router));
    CLockedSink tracks;
    ASSERT_EQ(S_OK, source.AddListener(&tracks));
    CMidiMsg cutoff(&host);
    cutoff.m_dwType = CMidiMsg::kController;
    cutoff.m_wNumber = 74;
    // Channels count from zero here: 2 matches the status byte 0xB2, while 0xB1 is channel 1 and
    // stays unbound.
    cutoff.m_nChannel = 2;  // the third channel
    cutoff.m_dwRange = 127;
    CKnob knob;
    ASSERT_EQ(S_OK, cutoff.AddListener(&knob));

    std::vector<std::pair<DWORD, int>> got;
    // The first callback empties every store, so the exact counts below belong to one sending. The
    // second sends four packets, the last holding a controller message and a timing clock
    // together, which must come out as two messages.
    ASSERT_TRUE(peer->Exchange(
        [&] {
            got.clear();
            tracks.Take();
            std::lock_guard<std::mutex> guard(knob.lock);
            knob.values.clear();
        },
        [&] { peer->Send("keys", {{0, {0x92, 74, 0x40}}, {10, {0xFE}}, {20, {0xB2, 74, 127}}, {30, {0xB1, 74, 64, 0xF8}}}); },
        [&] {
            // Each poll takes only the new messages, so they are added to those of earlier polls.
            for (auto& message : tracks.Take())
                got.push_back(message);
            return got.size() >= 3 && knob.Count() >= 1;
        }));
    ASSERT_EQ(3u, got.size()) << "active sensing never arrives; the bound controller is consumed";
    // The status is the low byte, then the two data bytes: 0x92, 74 (0x4A) and 0x40 pack into
    // 0x404A92.
    EXPECT_EQ((std::pair<DWORD, int>{0x404A92, 0}), got[0]);
    EXPECT_EQ((std::pair<DWORD, int>{0x404AB1, 0}), got[1]) << "the same controller on another channel plays the track";
    EXPECT_EQ((std::pair<DWORD, int>{0xF8, 0}), got[2]);
    {
        std::lock_guard<std::mutex> guard(knob.lock);
        ASSERT_EQ(1u, knob.values.size());
        // The controller value 127 over the range of 127 gives 1.0.
        EXPECT_FLOAT_EQ(1.0f, knob.values[0]);
    }
    ASSERT_EQ(S_OK, cutoff.RemoveListener(&knob));
    ASSERT_EQ(S_OK, source.RemoveListener(&tracks));
    ASSERT_EQ(S_OK, source.RemoveSink(&host.router));
    // Saved while the port is still open, so its name is there for the second source to read.
    ASSERT_EQ(S_OK, source.SavePortSettings());

    // The port goes and comes back: a new source finds it again by its name.
    ASSERT_EQ(S_OK, source.CloseAllPorts());
    ASSERT_TRUE(peer->Drop("keys"));
    ASSERT_TRUE(peer->AddOutput("keys"));
    CMidiSource again;
    ASSERT_EQ(S_OK, again.OpenConfiguredPorts());
    ASSERT_EQ(1, again.GetPortCount());
    WCHAR name[64];
    ASSERT_EQ(S_OK, again.GetPortName(0, name, 64));
    // The displayed number is the port index plus one, followed by the device name in brackets.
    const std::string expected = "Port 1 (" + keys + ")";
    EXPECT_EQ(std::u16string(expected.begin(), expected.end()), name);
    CLockedSink listener;
    ASSERT_EQ(S_OK, again.AddListener(&listener));
    // A message that arrives shows the port found again is really connected, not just listed.
    ASSERT_TRUE(peer->Exchange([&] { listener.Take(); }, [&] { peer->Send("keys", {{0, {0x90, 60, 1}}}); },
                               [&] { return listener.Count() >= 1; }));
    ASSERT_EQ(S_OK, again.RemoveListener(&listener));
    EXPECT_EQ(S_OK, again.CloseAllPorts());
}
