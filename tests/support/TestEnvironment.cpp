#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
    struct Folders
    {
        std::string configDir;
        std::string scratchDir;

        Folders()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
            char* made = mkdtemp(pattern.data());
            std::string root = made ? made : pattern;
            configDir = root + "/config";
            scratchDir = root + "/scratch";
            std::filesystem::create_directories(configDir);
            std::filesystem::create_directories(scratchDir);
            setenv("MORVANE_CONFIG_DIR", configDir.c_str(), 1);
            setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
            m_root = root;
        }

        ~Folders()
        {
            std::error_code ec;
            std::filesystem::remove_all(m_root, ec);
        }

        std::string m_root;
    };

    Folders& TheFolders()
    {
        static Folders folders;
        return folders;
    }
}

namespace TestEnvironment
{
    const std::string& ConfigDir()
    {
        return TheFolders().configDir;
    }

    const std::string& ScratchDir()
    {
        return TheFolders().scratchDir;
    }

    std::string DataDir()
    {
        const char* dir = std::getenv("MORVANE_TEST_DATA");
        return dir ? dir : "tests/data";
    }
}
