#pragma once

// The engine brought up with JACK MIDI, as the clock-output and recording tests over JACK use
// it: the tests' shared JACK server, a MIDI peer program, a settings file of the test's own
// (ReWire panel mode off, no input port unless the test saves one), the engine's MIDI objects
// and a WDM card with speakers. The test adds its ports and settings after SetUp and then
// brings the engine up through the harness.
// Threads: the test's.

#include "CAppConfig.h"
#include "CEngineMidi.h"
#include "CMidiSink.h"
#include "CString.h"
#include "EngineTestSupport.h"
#include "IAudioDevice.h"
#include "JackTestServer.h"
#include "ManualClock.h"
#include "MidiApi.h"
#include "MidiBackends.h"
#include "MidiPeerProcess.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace jackengine
{
    // Told of every message after the engine's receivers: a clock byte that the peer sends
    // after what it played says that all of it has been dispatched.
    struct CMarkerProbe : CMidiSink
    {
        int OnShortMsg(DWORD dwMessage, DWORD, int) override
        {
            if (dwMessage == 0xF8)
            {
                markers.fetch_add(1);
                CMidiPeerProcess::NotifyArrival();
            }
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        std::atomic<int> markers{0};
    };

    inline CString Wide(const std::string& text)
    {
        return CString(std::u16string(text.begin(), text.end()).c_str());
    }

    // [test] The MIDI output device of the JACK port (its full name), or -1.
    inline int FindOutputDevice(const std::string& port)
    {
        const CString name = Wide(port);
        for (UINT id = 0; id < midiOutGetNumDevs(); ++id)
        {
            MIDIOUTCAPSW caps = {};
            if (midiOutGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(id);
        }
        return -1;
    }

    struct CJackEngine
    {
        // [test] Before the engine comes up: the server, the peer (client `peerName`), JACK
        // as the MIDI backend, a new settings file.
        void SetUp(const std::string& peerName)
        {
            CJackTestServer* pServer = CJackTestServer::Shared({48000, 256, 2, 2});
            ASSERT_NE(nullptr, pServer) << "JACK runs here: its dummy server must start";
            pServer->MakeDefault();
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_JACK));
            peer = CMidiPeerProcess::Start(peerName);
            ASSERT_NE(nullptr, peer);
            const std::string path = TestEnvironment::ScratchDir() + "/" + peerName + ".INI";
            ini = Wide(path);
            DeleteFileW(ini);
            GetAppConfig()->SetIniFile(ini);
            GetAppConfig()->SetReWirePanelMode(FALSE);
            GetAppConfig()->SetMidiInPortCount(0);
            GetAppConfig()->SetMidiSyncOutputPort(0xFFFF);
            CEngineMidi::InstallEngineCreator();
            harness.Card(kDriverWdm).AddOutput(enginetest::Endpoint(u"Speakers", enginetest::k44100Stereo16));
            harness.ProfileWdm();
        }
        // [test] Saves the peer's output port as the engine's first MIDI input port.
        void SaveInputPort(const std::string& port)
        {
            WritePrivateProfileString(u"Options", u"0", Wide(peer->ClientName() + ":" + port), ini);
            GetAppConfig()->SetMidiInPortCount(1);
        }
        // [test] The engine down while another thread moves the test's clock on (the device's
        // stop waits on it for its thread): 50 ms each 5 ms of real time until the teardown ends,
        // so the engine's threads meet their own time-outs long before the bounded waits for
        // them run out; then as TearDown.
        void TearDownUnder(ManualClock& clock)
        {
            std::mutex lock;
            std::condition_variable ended;
            bool bEnded = false;
            std::thread mover([&] {
                std::unique_lock<std::mutex> guard(lock);
                while (!ended.wait_for(guard, std::chrono::milliseconds(5), [&] { return bEnded; }))
                    clock.AdvanceBy(std::chrono::milliseconds(50));
            });
            TearDown();
            {
                std::lock_guard<std::mutex> guard(lock);
                bEnded = true;
            }
            ended.notify_all();
            mover.join();
        }
        // [test] The engine down, its MIDI creator gone, the peer ended.
        void TearDown()
        {
            harness.TearDown();
            SetEngineMidiCreator(nullptr);
            GetAppConfig()->SetMidiInPortCount(0);
            GetAppConfig()->SetMidiSyncOutputPort(0xFFFF);
            peer.reset();
        }

        enginetest::CEngineHarness harness;
        std::unique_ptr<CMidiPeerProcess> peer;
        CString ini;
    };
}
