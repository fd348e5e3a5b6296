// scripts/run builds the program's modules and registers them with scripts/register-modules:
// after the script, run on this tree's program folder, the ASIO driver over JACK is listed as
// "JACK" and loads, as the audio options list and load it.

#include "AsioDrivers.h"
#include "BuildTreePath.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(RegisterModules, TheScriptRegistersTheModulesOfAFolderAndJackIsAnAsioDriver)
{
    const std::string script = TestEnvironment::DataDir() + "/../../scripts/register-modules";
    const std::vector<std::string> before = CAsioDriverList::GetDriverNames();
    ASSERT_EQ(before.end(), std::find(before.begin(), before.end(), "JACK"));

    ASSERT_EQ(0, ChildProcess::Run({script, MORVANE_PROGRAM_FOLDER}));
    const std::vector<std::string> names = CAsioDriverList::GetDriverNames();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "JACK"));
    ASSERT_EQ(S_OK, CAsioDriverList::LoadDriver("JACK"));
    EXPECT_EQ("JACK", CAsioDriverList::GetCurrentDriverName());
    CAsioDriverList::RemoveCurrentDriver();

    // A folder without the modules fails the script.
    EXPECT_NE(0, ChildProcess::Run({script, TestEnvironment::ScratchDir()}));
}
