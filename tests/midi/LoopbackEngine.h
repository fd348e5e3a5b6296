#pragma once

// The engine brought up over the loopback MIDI backend, as the tests of the engine's MIDI
// objects and of the recorder use it: ReWire panel mode off, an input "Keys" saved as the first
// port, the engine's MIDI objects, a WDM card with speakers. The test adds what it needs more
// (ports, settings, creators) and then brings the engine up through the harness.
// Threads: the test's.

#include "CEngineMidi.h"
#include "EngineTestSupport.h"
#include "LoopbackMidi.h"

namespace loopbackmidi
{
    struct CLoopbackEngine
    {
        // [test] Before the engine comes up.
        void SetUp()
        {
            ini = UseLoopback();
            GetAppConfig()->SetReWirePanelMode(FALSE);
            keys = MidiLoopback::AddInput(u"Keys", TRUE);
            WritePrivateProfileString(u"Options", u"0", u"Keys", ini);
            GetAppConfig()->SetMidiInPortCount(1);
            CEngineMidi::InstallEngineCreator();
            harness.Card(kDriverWdm).AddOutput(enginetest::Endpoint(u"Speakers", enginetest::k44100Stereo16));
            harness.ProfileWdm();
        }
        // [test] The engine down, its MIDI creator and ports gone.
        void TearDown()
        {
            harness.TearDown();
            SetEngineMidiCreator(nullptr);
            GetAppConfig()->SetMidiInPortCount(0);
            MidiLoopback::Clear();
        }

        enginetest::CEngineHarness harness;
        CString ini;     // the settings file
        UINT keys = 0;   // the loopback input "Keys"
    };
}
