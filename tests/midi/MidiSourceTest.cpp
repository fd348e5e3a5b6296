// The MIDI input source over loopback ports: dispatch to sinks and listeners, the input-enable
// flag, active sensing, the virtual ReWire port, saved ports found by name, port names, and
// receivers that leave while messages flood in.
#include "CMidiSource.h"

#include "AfxDefs.h"
#include "CAppConfig.h"
#include "MidiBackends.h"
#include "MidiHooks.h"
#include "MidiLoopback.h"
#include "ProfileApi.h"
#include "ResStrings.h"
#include "TestEnvironment.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Feeds messages into loopback devices and checks what a CMidiSource passes on to recording
    // receivers, which ports it opens and what it saves. The fixture gives each test an empty
    // device list, a fresh ini file and no saved ports; a test then adds devices, and saves names
    // where it needs them, before it opens ports. Feeding is expected to deliver before it
    // returns, so CRecordingSink needs no lock and results are checked right after a feed. Where a
    // second thread feeds, the receivers use atomics instead. Device ids and port indexes are
    // different numbers: ids follow the sorted device names, indexes the order of opening.
    struct CRecordingSink : CMidiSink
    {
        // The given value is returned for each short message: nonzero consumes it and keeps it
        // from the listeners, zero lets it through.
        explicit CRecordingSink(int nConsume = 0) : nConsume(nConsume) {}
        int OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort) override
        {
            messages.push_back({dwMessage, dwTime, nPort});
            return nConsume;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override { ++nEnableChanges; }

        struct Message
        {
            DWORD dwMessage;
            DWORD dwTime;
            int nPort;
        };
        int nConsume;
        std::vector<Message> messages;
        int nEnableChanges = 0;
    };

    class MidiSourceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Static, so the library is loaded once and the same handle serves every test of the
            // fixture.
            static HMODULE s_resources = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, s_resources) << "libJovResMv2.so is built beside the test";
            AfxSetResourceHandle(s_resources);
            MidiLoopback::Clear();
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_LOOPBACK));
            m_strIni = CString(std::u16string(TestEnvironment::ScratchDir().begin(), TestEnvironment::ScratchDir().end()).c_str()) +
                       u"/MORVANE.INI";
            // The tests share one file name, so keys left by an earlier test would otherwise be
            // read as saved ports.
            DeleteFileW(m_strIni);
            GetAppConfig()->SetIniFile(m_strIni);
            GetAppConfig()->SetReWirePanelMode(FALSE);
            GetAppConfig()->SetMidiInPortCount(0);
        }
        void TearDown() override
        {
            // The configuration outlives the fixture and one test turns this mode on, so it is put
            // back for whatever runs next.
            GetAppConfig()->SetReWirePanelMode(FALSE);
            MidiLoopback::Clear();
        }

        // Writes each name under its index as a decimal key and then the number of names. Four
        // names give keys 0 to 3 and a count of 4; keys left from a longer list stay in the file
        // but lie beyond the count.
        void SavePorts(const std::vector<const WCHAR*>& names)
        {
            for (size_t k = 0; k < names.size(); ++k)
            {
                const std::string key = std::to_string(k);
                WritePrivateProfileString(u"Options", CString(std::u16string(key.begin(), key.end()).c_str()), names[k], m_strIni);
            }
            GetAppConfig()->SetMidiInPortCount(static_cast<LONG>(names.size()));
        }

        CString ReadKey(const WCHAR* pszKey)
        {
            WCHAR buffer[64] = {};
            // A missing key reads as an empty string, so a comparison with a port name fails
            // instead of seeing stale text.
            GetPrivateProfileString(u"Options", pszKey, u"", buffer, 64, m_strIni);
            return buffer;
        }

        CString m_strIni;
    };
}

TEST_F(MidiSourceTest, SinksSeeEverythingFirstAndListenersWhatNoSinkConsumed)
{
    // The value returned here names the device for feeding, while OpenPort below takes the device
    // id.
    const UINT keys = MidiLoopback::AddInput(u"Keys");
    CMidiSource source;
    ASSERT_EQ(S_OK, source.OpenPort(0));
    // The consuming sink is added before the passing one, so the check below also shows that
    // consuming does not end the round of sinks.
    CRecordingSink consuming(1), passing(0), listener;
    ASSERT_EQ(S_OK, source.AddSink(&consuming));
    ASSERT_EQ(S_OK, source.AddSink(&passing));
    ASSERT_EQ(S_OK, source.AddListener(&listener));
    EXPECT_EQ(E_FAIL, source.AddListener(&consuming)) << "one role only";
    EXPECT_EQ(E_FAIL, source.AddSink(&listener));
    EXPECT_EQ(E_FAIL, source.AddSink(&passing)) << "once";
    EXPECT_EQ(E_FAIL, source.RemoveListener(&passing)) << "not in that set";

    // Consumed: every sink sees it, no listener does.
    MidiLoopback::FeedShort(keys, 0x403C90, 10);
    EXPECT_EQ(1u, consuming.messages.size());
    EXPECT_EQ(1u, passing.messages.size());
    EXPECT_TRUE(listener.messages.empty());
    ASSERT_EQ(S_OK, source.RemoveSink(&consuming));
    // Active sensing never arrives; timing clock and start do.
    for (DWORD message : {0xFEu, 0xF8u, 0xFAu, 0x003C80u})
        MidiLoopback::FeedShort(keys, message, 20);
    // Four messages were fed and 0xFE is missing, so index 0 is the clock, 1 the start and 2 the
    // note off. The passing sink is still registered and holds nothing back.
    ASSERT_EQ(3u, listener.messages.size());
    EXPECT_EQ(0xF8u, listener.messages[0].dwMessage);
    EXPECT_EQ(0x003C80u, listener.messages[2].dwMessage);
    EXPECT_EQ(20u, listener.messages[2].dwTime);
    EXPECT_EQ(0, listener.messages[2].nPort);

    // The enable flag: listeners are told either way; device messages wait for it.
    ASSERT_EQ(S_OK, source.EnableInput(FALSE));
    EXPECT_EQ(1, listener.nEnableChanges);
    EXPECT_EQ(0, passing.nEnableChanges) << "sinks are not told";
    MidiLoopback::FeedShort(keys, 0x403C90, 30);
    EXPECT_EQ(3u, listener.messages.size());
    ASSERT_EQ(S_OK, source.EnableInput(TRUE));
    EXPECT_EQ(2, listener.nEnableChanges);
    MidiLoopback::FeedShort(keys, 0x403C90, 40);
    // Four and not five: the message fed while input was off was dropped, not kept for later
    // delivery.
    EXPECT_EQ(4u, listener.messages.size());
    EXPECT_EQ(S_OK, source.RemoveSink(&passing));
    EXPECT_EQ(S_OK, source.RemoveListener(&listener));
}

TEST_F(MidiSourceTest, SavedPortsAreFoundByNameInTheirOrder)
{
    MidiLoopback::AddInput(u"Pads");   // device 1 (name order)
    MidiLoopback::AddInput(u"Keys");   // device 0
    MidiLoopback::AddInput(u"Wind");   // device 2
    // A name without a device does not end the reading. Wind becomes port 0, and Keys, saved under
    // key 3, moves up to port 1.
    SavePorts({u"Wind", u"Gone", u"", u"Keys"});
    {
        CMidiSource source;
        EXPECT_EQ(E_UNEXPECTED, source.OpenConfiguredPorts()) << "a saved name no device has";
        ASSERT_EQ(2, source.GetPortCount());
        EXPECT_EQ(2u, source.GetPortDeviceId(0));
        EXPECT_EQ(0u, source.GetPortDeviceId(1)) << "renumbered without gaps";
        // The value returned for an index past the last port.
        EXPECT_EQ(0x7FFFFFFFu, source.GetPortDeviceId(2));
        // IsPortOpen takes a device id, not a port index: Keys (0) is open and Pads (1) is not,
        // although port index 1 exists.
        EXPECT_TRUE(source.IsPortOpen(0));
        EXPECT_FALSE(source.IsPortOpen(1));
        WCHAR name[64];
        ASSERT_EQ(S_OK, source.GetPortName(0, name, 64));
        EXPECT_EQ(std::u16string(u"Port 1 (Wind)"), name);
        // An index without a port still succeeds and gives a placeholder name, so the result code
        // does not tell whether the port exists.
        ASSERT_EQ(S_OK, source.GetPortName(5, name, 64));
        EXPECT_EQ(std::u16string(u"Port 6 (no device)"), name);
        // Seven characters hold six of the name and the terminator, which leaves "Port 2" of "Port
        // 2 (Keys)".
        ASSERT_EQ(S_OK, source.GetPortName(1, name, 7));
        EXPECT_EQ(std::u16string(u"Port 2"), name) << "cut to the buffer";
        // Destruction saves the ports.
    }
    // The saved list now matches the ports that were open: the count fell from 4 to 2 and Keys
    // moved from key 3 to key 1.
    EXPECT_EQ(2, GetAppConfig()->GetMidiInPortCount());
    EXPECT_EQ(CString(u"Wind"), ReadKey(u"0"));
    EXPECT_EQ(CString(u"Keys"), ReadKey(u"1"));

    // An open that fails ends the reading: the keys after it are not read.
    HMIDIIN held = nullptr;
    // Occupies device 0, which is Keys, so the source cannot open it. Pads opens first, Keys then
    // fails, and Wind is not tried, which leaves one port. The result is E_FAIL here, against
    // E_UNEXPECTED for a name that no device has.
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&held, 0, 0, 0, CALLBACK_NULL));
    SavePorts({u"Pads", u"Keys", u"Wind"});
    {
        CMidiSource source;
        EXPECT_EQ(E_FAIL, source.OpenConfiguredPorts());
        ASSERT_EQ(1, source.GetPortCount());
        EXPECT_EQ(1u, source.GetPortDeviceId(0));
        EXPECT_EQ(S_OK, source.CloseAllPorts());
    }
    midiInClose(held);
}

TEST_F(MidiSourceTest, TheVirtualPortIsLastAndNotSavedAndIgnoresTheEnableFlag)
{
    MidiLoopback::AddInput(u"Keys");
    // Must be set before Initialize, which adds the virtual port after the saved ones.
    GetAppConfig()->SetReWirePanelMode(TRUE);
    SavePorts({u"Keys"});
    CMidiSource source;
    ASSERT_EQ(S_OK, source.Initialize());
    ASSERT_EQ(2, source.GetPortCount());
    UINT uCount = 0;
    // The count includes the virtual device after the real one, so ids 0 and 1 are valid and 2,
    // tried below, is the first invalid one.
    ASSERT_EQ(S_OK, CMidiSource::GetDeviceCount(&uCount));
    EXPECT_EQ(2u, uCount);
    EXPECT_TRUE(source.IsPortOpen(1)) << "the virtual device";
    EXPECT_TRUE(source.IsVirtualPortIndex(1));
    MidiInPort* pVirtual = source.GetReWirePort();
    ASSERT_NE(nullptr, pVirtual);
    EXPECT_EQ(1, pVirtual->Index);
    WCHAR name[64];
    ASSERT_EQ(S_OK, source.GetPortName(1, name, 64));
    EXPECT_EQ(std::u16string(u"ReWire MIDI Input"), name);
    CString strName;
    EXPECT_EQ(E_INVALIDARG, CMidiSource::GetDeviceName(2, &strName));

    CRecordingSink listener;
    ASSERT_EQ(S_OK, source.AddListener(&listener));
    ASSERT_EQ(S_OK, source.EnableInput(FALSE));
    // The message is handed in on the port object itself, since the only loopback device here
    // belongs to port 0.
    CMidiSource::DispatchFromPort(pVirtual, 0x403C90, 5);
    ASSERT_EQ(1u, listener.messages.size()) << "the virtual port is not held by the flag";
    EXPECT_EQ(1, listener.messages[0].nPort);
    ASSERT_EQ(S_OK, source.EnableInput(TRUE));
    ASSERT_EQ(S_OK, source.ReopenPorts());
    ASSERT_EQ(2, source.GetPortCount());
    // Asked for again after reopening; the pointer taken earlier is not used past that point.
    EXPECT_NE(nullptr, source.GetReWirePort());
    ASSERT_EQ(S_OK, source.SavePortSettings());
    EXPECT_EQ(1, GetAppConfig()->GetMidiInPortCount()) << "the virtual port is not saved";
    EXPECT_EQ(S_OK, source.RemoveListener(&listener));
}

TEST_F(MidiSourceTest, NoMoreThanSixtyFourPortsAreOpen)
{
    // One device more than the limit, so id 64 exists and its refusal comes from the limit.
    // Numbering from 100 keeps all names the same length, so sorting by name keeps the numeric
    // order; "In 10" would sort before "In 2".
    for (int i = 0; i < 65; ++i)
    {
        const std::string name = "In " + std::to_string(100 + i);
        MidiLoopback::AddInput(CString(std::u16string(name.begin(), name.end()).c_str()));
    }
    CMidiSource source;
    for (UINT id = 0; id < 64; ++id)
        ASSERT_EQ(S_OK, source.OpenPort(id)) << id;
    EXPECT_EQ(E_FAIL, source.OpenPort(64));
    EXPECT_EQ(64, source.GetPortCount());
    EXPECT_EQ(E_FAIL, source.OpenPort(200)) << "no such device";
    EXPECT_EQ(S_OK, source.CloseAllPorts());
}

// Receivers that leave while another thread floods the port are never called once their
// removal returned, and one that removes itself from its own call does not wait for itself.
TEST_F(MidiSourceTest, ARemovedReceiverIsNeverCalledAgain)
{
    const UINT keys = MidiLoopback::AddInput(u"Keys");
    CMidiSource source;
    ASSERT_EQ(S_OK, source.OpenPort(0));

    // The test sets removed once the removal has returned, so a call that finds it set came too
    // late. The fields are atomic because the flooding thread makes the calls while the test
    // thread reads them.
    struct CGuardedSink : CMidiSink
    {
        std::atomic<bool> removed{false};
        std::atomic<int> lateCalls{0};
        std::atomic<int> calls{0};
        int OnShortMsg(DWORD, DWORD, int) override
        {
            if (removed.load())
                ++lateCalls;
            ++calls;
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
    };
    struct CSelfRemovingSink : CMidiSink
    {
        CMidiSource* pSource = nullptr;
        std::atomic<int> calls{0};
        // E_PENDING means the removal has not finished yet; the loop below runs until another
        // value replaces it.
        std::atomic<HRESULT> hrRemove{E_PENDING};
        int OnShortMsg(DWORD, DWORD, int) override
        {
            // Only the first call removes the receiver. A further call would raise the count,
            // which must still be 1 at the end.
            if (++calls == 1)
                hrRemove = pSource->RemoveListener(this);
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
    };

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        DWORD stamp = 0;
        while (!stop.load())
            MidiLoopback::FeedShort(keys, 0x403C90, ++stamp);
    });
    // Both receivers live for one round on the stack, so a call after removal could reach a
    // destroyed object. Repeating gives the removal many chances to meet a call in progress.
    for (int round = 0; round < 50; ++round)
    {
        CGuardedSink sink;
        CGuardedSink listener;
        ASSERT_EQ(S_OK, source.AddSink(&sink));
        ASSERT_EQ(S_OK, source.AddListener(&listener));
        // Waits until both have been called, so the removals below happen under live traffic.
        ASSERT_TRUE(Waits::Until([&] { return sink.calls.load() > 0 && listener.calls.load() > 0; }));
        ASSERT_EQ(S_OK, source.RemoveSink(&sink));
        // Set after the removal returns and not before, because a call still running during the
        // removal is allowed.
        sink.removed = true;
        ASSERT_EQ(S_OK, source.RemoveListener(&listener));
        listener.removed = true;
        const int before = listener.calls.load();
        EXPECT_EQ(0, sink.lateCalls.load());
        EXPECT_EQ(0, listener.lateCalls.load());
        EXPECT_EQ(before, listener.calls.load());
    }
    // It removes itself while this thread keeps changing the sets: neither waits for the other.
    CSelfRemovingSink self;
    self.pSource = &source;
    CGuardedSink other;
    // The time limit turns a deadlock into a failed test instead of a hang. One could arise if
    // this thread waited for the running call while that call, removing its own receiver, waited
    // for this thread.
    ASSERT_TRUE(Waits::FinishesWithin(
        [&] {
            ASSERT_EQ(S_OK, source.AddListener(&self));
            while (self.hrRemove.load() == E_PENDING)
            {
                EXPECT_EQ(S_OK, source.AddSink(&other));
                EXPECT_EQ(S_OK, source.RemoveSink(&other));
            }
        },
        10000, "registering while a receiver removes itself"));
    EXPECT_EQ(S_OK, self.hrRemove);
    // The flooding thread uses the source and the stop flag, both locals, so it has to end before
    // they do. Joining also makes the count below final.
    stop = true;
    flood.join();
    EXPECT_EQ(1, self.calls.load());
}

TEST_F(MidiSourceTest, TheDevicesDialogShowsAtStartUpOnlyWithoutPortsAndWhenAsked)
{
    // Static, so the hook can count without capturing anything.
    static int s_shown = 0;
    MidiHooks::SetPortWarningHook([] { ++s_shown; });
    MidiLoopback::AddInput(u"Keys");
    // Kept to be put back at the end, since the loop changes the shared configuration.
    const LONG nWarn = GetAppConfig()->GetMidiNoDeviceWarn();
    struct Case
    {
        LONG warn;
        bool port;
        int shown;
    };
    // The dialog needs both the warning switched on and no open port: only the first case has
    // both, and each of the others lacks one.
    for (const Case& c : {Case{1, false, 1}, Case{0, false, 0}, Case{1, true, 0}})
    {
        s_shown = 0;
        GetAppConfig()->SetMidiNoDeviceWarn(c.warn);
        CMidiSource source;
        if (c.port)
        {
            ASSERT_EQ(S_OK, source.OpenPort(0));
        }
        // The result is S_OK whether or not the dialog shows, so only the hook's counter tells the
        // cases apart.
        EXPECT_EQ(S_OK, source.CheckPortsAtStartup());
        EXPECT_EQ(c.shown, s_shown) << c.warn << " " << c.port;
        source.CloseAllPorts();
    }
    GetAppConfig()->SetMidiNoDeviceWarn(nWarn);
    MidiHooks::SetPortWarningHook(nullptr);
}
