#pragma once

// The in-process loopback MIDI backend for a test, emptied, with a settings file of the test's
// own in the scratch folder (the MIDI tests that open ports share this start).
// Threads: the test's.

#include "CAppConfig.h"
#include "CString.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace loopbackmidi
{
    // [test] The loopback backend, emptied, and a new settings file; its path.
    inline CString UseLoopback()
    {
        MidiLoopback::Clear();
        EXPECT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_LOOPBACK));
        const std::string& dir = TestEnvironment::ScratchDir();
        CString ini = CString(std::u16string(dir.begin(), dir.end()).c_str()) + u"/MORVANE.INI";
        DeleteFileW(ini);
        GetAppConfig()->SetIniFile(ini);
        return ini;
    }
}
