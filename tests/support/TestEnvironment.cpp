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
            // The user's music and data folders, where the program keeps what a user makes.
            const std::string musicDir = root + "/music";
            std::filesystem::create_directories(musicDir);
            setenv("XDG_MUSIC_DIR", musicDir.c_str(), 1);
            setenv("XDG_DATA_HOME", (root + "/data-home").c_str(), 1);
            // Named objects (events, mappings, mailslots, mutexes) of this process live in a
            // runtime folder of its own; a child test process keeps the folder it inherits, so
            // that the two see each other's objects.
            if (!std::getenv("MORVANE_TEST_RUNTIME_DIR"))
            {
                const std::string runtimeDir = root + "/runtime";
                std::filesystem::create_directories(runtimeDir);
                std::filesystem::permissions(runtimeDir, std::filesystem::perms::owner_all);
                setenv("MORVANE_TEST_RUNTIME_DIR", runtimeDir.c_str(), 1);
                setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            }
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
