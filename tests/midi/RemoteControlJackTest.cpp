// Remote control end to end over JACK: a peer's knob (controller 74 on the third channel) is
// learned, the learned binding is assigned to a parameter as one undoable command, then the knob
// drives the parameter and is consumed while the same controller on another channel reaches the
// tracks; undo unbinds it (the knob reaches the tracks again), redo binds it.
#include "CCommandHistory.h"
#include "CControlParamSet.h"
#include "CMidiInputRouter.h"
#include "CMidiSource.h"
#include "CMvRCParam.h"
#include "CRCLearner.h"
#include "CRCParamMap.h"
#include "IMidiRouterHost.h"
#include "RCQuickModControls.h"

#include "AfxDefs.h"
#include "CAppConfig.h"
#include "JackTestServer.h"
#include "MidiBackends.h"
#include "MidiPeerProcess.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // This pair names the same plug-in in CSet's constructor and in CMvRCParam::Create below. The
    // two must agree, or the binding would not refer to the parameters the set registered.
    const GUID kClass = {0x5A5A5A5A, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const GUID kInstance = {0x6B6B6B6B, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

    // Gives the remote control code a router that belongs to the test. Bindings land here once
    // SetRemoteControlHost has been called, so they can be counted and the router can be attached
    // to the source as a sink.
    struct CRemoteControlJackHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    // Stands in for the tracks: it records the messages that no sink consumed. Delivery and Take
    // can run on different threads, so both touch the vector only under the lock.
    struct CTracks : CMidiSink
    {
        int OnShortMsg(DWORD dwMessage, DWORD, int) override
        {
            {
                // The guard's scope ends before NotifyArrival, so a waiter that wakes and calls
                // Take does not find the lock still held.
                std::lock_guard<std::mutex> guard(lock);
                messages.push_back(dwMessage);
            }
            CMidiPeerProcess::NotifyArrival();
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        // Hands over the messages received so far and leaves the store empty. Each message is
        // returned once, so a caller that polls must add the results together.
        std::vector<DWORD> Take()
        {
            std::lock_guard<std::mutex> guard(lock);
            std::vector<DWORD> out;
            out.swap(messages);
            return out;
        }
        std::mutex lock;
        std::vector<DWORD> messages;
    };

    struct CLearner : CRCLearner
    {
        void OnLearned() override
        {
            // The count changes before the wake-up, so the waiting condition sees the new value
            // when it is evaluated again.
            ++learned;
            CMidiPeerProcess::NotifyArrival();
        }
        std::atomic<int> learned{0};
    };

    // A set whose applied values the test reads.
    class CSet : public CControlParamSet
    {
    public:
        CSet()
        {
            // Asks for two consecutive handles: first is parameter 0 and first + 1 is parameter 1,
            // the one that gets bound. The zeroed info leaves the minimum at 0, so both run from 0
            // to 1.
            GetParamHandle(kClass, kInstance, 2, &first);
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            AddParam(first, info, 0.0f, TRUE);
            AddParam(first + 1, info, 0.0f, TRUE);
        }
        HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override
        {
            ++applied;
            last = dValue;
            // The base still applies the value, and its result is returned unchanged, so recording
            // does not alter how the parameter behaves.
            const HRESULT hr = CControlParamSet::ApplyNormalizedValue(dwHandle, dValue);
            CMidiPeerProcess::NotifyArrival();
            return hr;
        }
        DWORD first = 0;
        std::atomic<int> applied{0};
        std::atomic<double> last{0.0};
    };
}

TEST(RemoteControlJack, AKnobLearnedFromAPeerDrivesItsParameterUntilUndone)
{
    static HMODULE s_resources = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, s_resources) << "libJovResMv2.so is built beside the test";
    AfxSetResourceHandle(s_resources);
    CJackTestServer* pServer = CJackTestServer::Shared({48000, 256, 2, 2});
    ASSERT_NE(nullptr, pServer) << "JACK runs here: its dummy server must start";
    // The server is running and is the default before the JACK backend is selected and the peer
    // starts.
    pServer->MakeDefault();
    ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_JACK));
    std::unique_ptr<CMidiPeerProcess> peer = CMidiPeerProcess::Start("rcpeer");
    ASSERT_NE(nullptr, peer);
    ASSERT_TRUE(peer->AddOutput("knobs"));
    // JACK names a port as client:port. This full name is stored as input 0 in the INI file, and
    // the port count is set to 1. Both must be in place before source.Initialize, which is
    // expected to end up with exactly that one port.
    const std::string knobs = peer->ClientName() + ":knobs";
    const std::string ini = TestEnvironment::ScratchDir() + "/REMOTE.INI";
    const CString strIni(std::u16string(ini.begin(), ini.end()).c_str());
    GetAppConfig()->SetIniFile(strIni);
    GetAppConfig()->SetReWirePanelMode(FALSE);
    WritePrivateProfileString(u"Options", u"0", CString(std::u16string(knobs.begin(), knobs.end()).c_str()), strIni);
    GetAppConfig()->SetMidiInPortCount(1);

    CRemoteControlJackHost host;
    IMidiRouterHost* pPreviousHost = SetRemoteControlHost(&host);
    CMidiSource source;
    ASSERT_EQ(S_OK, source.Initialize());
    ASSERT_EQ(1, source.GetPortCount());
    // The router is a sink and the tracks are a listener. A message that a sink consumes does not
    // reach the listeners, and the checks below depend on that order.
    ASSERT_EQ(S_OK, source.AddSink(&host.router));
    CTracks tracks;
    ASSERT_EQ(S_OK, source.AddListener(&tracks));
    CSet set;
    CRCParamMap map(&set);

    // Learn: the dialog's copy of a new binding for parameter 1.
    CMvRCParam* pCopy = nullptr;
    ASSERT_EQ(S_OK, CMvRCParam::Create(&set, kClass, kInstance, nullptr, &pCopy));
    ASSERT_EQ(S_OK, pCopy->SetParamIndex(1));
    CLearner learner;
    ASSERT_EQ(S_OK, learner.SetTarget(pCopy));
    ASSERT_EQ(S_OK, source.AddSink(&learner));
    // Waits for both knob messages before the learner is removed. With no binding yet, one still
    // on its way would pass the router and reach the tracks.
    ASSERT_TRUE(peer->Exchange([&] { tracks.Take(); }, [&] { peer->Send("knobs", {{0, {0xB2, 74, 10}}, {64, {0xB2, 74, 20}}}); },
                               [&] { return learner.learned.load() >= 2; }));
    ASSERT_EQ(S_OK, source.RemoveSink(&learner));
    EXPECT_TRUE(tracks.Take().empty()) << "what is learned does not reach the tracks";
    // Until this call the learned pattern stays in the learner; now it is written into pCopy. The
    // shown channel is zero-based, so status 0xB2 gives 2.
    ASSERT_EQ(S_OK, learner.ApplyLearned());
    CRCQuickModControls shown;
    ASSERT_EQ(S_OK, ShowRCTarget(pCopy, &shown));
    EXPECT_EQ(CRCQuickModControls::kOtherController, shown.nRadio);
    EXPECT_EQ(74u, shown.dwController);
    EXPECT_EQ(2, shown.nChannel);
    EXPECT_EQ(0, shown.nPort);

    // OK: one command binds it.
    ASSERT_EQ(S_OK, map.AssignParam(set.first + 1, pCopy, nullptr));
    // Assigning must leave a single entry in the history, so that one Undo removes the whole
    // binding.
    int nCommands = 0;
    GetCommandHistory()->GetCount(&nCommands);
    EXPECT_EQ(1, nCommands);
    std::vector<DWORD> reached;
    // Sends one message for each route: 0xB2 matches the binding and 0xB1 does not. The wait ends
    // only when the parameter has been applied and the tracks have received something.
    ASSERT_TRUE(peer->Exchange(
        [&] {
            reached.clear();
            tracks.Take();
            set.applied = 0;
        },
        [&] { peer->Send("knobs", {{0, {0xB2, 74, 127}}, {32, {0xB1, 74, 64}}}); },
        [&] {
            for (DWORD message : tracks.Take())
                reached.push_back(message);
            return set.applied.load() >= 1 && !reached.empty();
        }));
    EXPECT_EQ(1, set.applied.load());
    // The knob's value 127 is divided by the controller range 127, giving the normalized value
    // 1.0.
    EXPECT_DOUBLE_EQ(1.0, set.last.load());
    // Packed with the status in the low byte: 0xB1, then controller 0x4A (74), then value 0x40
    // (64).
    EXPECT_EQ((std::vector<DWORD>{0x404AB1}), reached) << "the knob is consumed; channel 2 plays the track";

    // Undo unbinds: the knob plays the track again. Redo binds it.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    // Only the tracks are waited for, since the unbound knob should no longer touch the parameter.
    // The applied count is reset first, so the check for 0 covers this message alone.
    ASSERT_TRUE(peer->Exchange(
        [&] {
            reached.clear();
            tracks.Take();
            set.applied = 0;
        },
        [&] { peer->Send("knobs", {{0, {0xB2, 74, 5}}}); },
        [&] {
            for (DWORD message : tracks.Take())
                reached.push_back(message);
            return !reached.empty();
        }));
    EXPECT_EQ((std::vector<DWORD>{0x054AB2}), reached);
    EXPECT_EQ(0, set.applied.load());
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(1u, host.router.GetBindingCount());

    // The history is global while the set and the map are locals, so its commands are dropped
    // while those objects still exist.
    GetCommandHistory()->Clear();
    // tracks is declared after source and is destroyed before it, so it must be unregistered here
    // or source would keep a dangling pointer.
    ASSERT_EQ(S_OK, source.RemoveListener(&tracks));
    ASSERT_EQ(S_OK, source.RemoveSink(&host.router));
    EXPECT_EQ(S_OK, source.CloseAllPorts());
    SetRemoteControlHost(pPreviousHost);
}
