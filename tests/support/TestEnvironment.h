#pragma once

#include <string>

// Every test process runs against folders of its own: a configuration folder (the registry
// store and per-user state), a program folder (the INI file, start-up projects) and the user's
// music and data folders (XDG_MUSIC_DIR, XDG_DATA_HOME: what the program keeps for the user),
// all made fresh under the system's temporary folder and removed when the process ends, so
// that tests never read or write the user's own configuration or files.
namespace TestEnvironment
{
    // [any] never blocks. The configuration folder of this test process (MORVANE_CONFIG_DIR).
    const std::string& ConfigDir();

    // [any] never blocks. A scratch folder of this test process, emptied at exit.
    const std::string& ScratchDir();

    // [any] never blocks. The folder of tests/data in the source tree.
    std::string DataDir();
}
