#pragma once

// The ALSA configuration of a test process: a file of the test's own alone (ALSA_CONFIG_PATH),
// written into the process's scratch folder before the first ALSA call. The machine's file is
// left out: listing the devices evaluated each of its definitions and those of its plug-ins'
// files, and each evaluation loads a library, which makes a sanitizer rescan every module of the
// process (under ThreadSanitizer seconds a list). Besides "null" and "plug", which the engine's
// device names use, it defines, with hints so that the device lists show them:
//   "default"        a "file" PCM (over "null") playing into DefaultOutput(); the system's
//                    "default" cannot open on a machine without a card;
//   "morvane_file"   a "file" PCM playing into FileOutput() and capturing from FileInput();
//   "morvane_fault"  the test-only "fault" plug-in, steered by SetFault();
//   "morvane_rage", "morvane_radeon"  "null" PCMs described "ATI Rage Mobility" and "ATI Radeon
//                    Audio";
//   "morvane_jack"   the "jack" plug-in on the test's JACK server: by name only, or listed as
//                    "Test JACK PCM" in a process that installs with InstallListingJack (the
//                    other processes' lists stay as they are).
// Threads: [any]; Install must run before any other thread uses ALSA.

#include <string>

namespace AlsaTestConfig
{
    // [any] may block. Writes the configuration and points ALSA_CONFIG_PATH at it (once per
    // process: the first of the two calls decides).
    void Install();
    void InstallListingJack();

    std::string DefaultOutput();
    std::string FileOutput();
    std::string FileInput();

    // [any] may block. Asks the fault PCM for a fault: "busy", "nodev", "stall", or "" (none).
    void SetFault(const std::string& fault);

    // [any] may block. The bytes of a file ("" when missing); writes a file.
    std::string ReadFile(const std::string& path);
    void WriteFile(const std::string& path, const std::string& bytes);
}
