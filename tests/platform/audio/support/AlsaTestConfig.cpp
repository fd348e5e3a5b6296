/*
 * Builds the text of an ALSA configuration in memory, writes it into the scratch folder and
 * exports its path to the process's environment. Both install calls end in one function that does
 * its work a single time. The output and input paths in the text come from the same functions a
 * test calls to read or fill those files, so the two sides agree. A fault travels through a
 * separate control file, so SetFault can change it long after the configuration was written.
 */
#include "AlsaTestConfig.h"

#include "BuildTreePath.h"
#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace
{
    std::string Path(const char* name)
    {
        return TestEnvironment::ScratchDir() + "/" + name;
    }

    // Both values of bListJack share the one flag: Install() followed by InstallListingJack()
    // leaves the JACK PCM unlisted. A thread that arrives during the first call waits in call_once
    // until the variable is set.
    void InstallOnce(bool bListJack)
    {
        static std::once_flag once;
        std::call_once(once, [bListJack] {
            // The input and control files exist, empty, before the configuration that names them
            // takes effect.
            AlsaTestConfig::WriteFile(AlsaTestConfig::FileInput(), std::string());
            AlsaTestConfig::SetFault("");
            std::ostringstream text;
            // "null" and "plug" as the machine's file defines them; ALSA's own name hints off.
            text << "pcm.null { type null }\n"
                 << "pcm.plug { @args [ SLAVE ] @args.SLAVE { type string } type plug slave.pcm $SLAVE }\n"
                 << "defaults.namehint.showall off\n"
                 << "defaults.namehint.basic off\n"
                 << "defaults.namehint.extended off\n"
                 << "pcm_type.fault { lib \"" << MORVANE_FAULT_PCM_PATH << "\" }\n"
                 << "pcm.!default {\n"
                 << "    type file\n    slave.pcm \"null\"\n    file \"" << AlsaTestConfig::DefaultOutput() << "\"\n    format \"raw\"\n"
                 << "    hint { show on description \"Test default output\" }\n}\n"
                 << "pcm.morvane_file {\n"
                 << "    type file\n    slave.pcm \"null\"\n    file \"" << AlsaTestConfig::FileOutput() << "\"\n"
                 << "    infile \"" << AlsaTestConfig::FileInput() << "\"\n    format \"raw\"\n"
                 << "    hint { show on description \"Test file PCM\" }\n}\n"
                 << "pcm.morvane_fault {\n"
                 << "    type fault\n    control \"" << Path("alsa-fault") << "\"\n"
                 << "    hint { show on description \"Test fault PCM\" }\n}\n"
                 // Two names the kernel-streaming layer tells apart.
                 << "pcm.morvane_rage { type null hint { show on description \"ATI Rage Mobility\" } }\n"
                 << "pcm.morvane_radeon { type null hint { show on description \"ATI Radeon Audio\" } }\n"
                 // The JACK server of a test (JackTestServer.h), listed only where asked for.
                 << "pcm.morvane_jack {\n    type jack\n"
                 << "    playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                 << "    capture_ports { 0 system:capture_1 1 system:capture_2 }\n"
                 << (bListJack ? "    hint { show on description \"Test JACK PCM\" }\n" : "") << "}\n";
            const std::string config = Path("asound-test.conf");
            AlsaTestConfig::WriteFile(config, text.str());
            // Set last, when the file is complete; the 1 replaces a value inherited from the
            // parent process.
            setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        });
    }
}

namespace AlsaTestConfig
{
    std::string DefaultOutput()
    {
        return Path("alsa-default.raw");
    }
    std::string FileOutput()
    {
        return Path("alsa-file.raw");
    }
    std::string FileInput()
    {
        return Path("alsa-file-in.raw");
    }

    void Install()
    {
        InstallOnce(false);
    }

    void InstallListingJack()
    {
        InstallOnce(true);
    }

    void SetFault(const std::string& fault)
    {
        // Replaced whole, so that the plug-in never reads a half-written file.
        WriteFile(Path("alsa-fault.new"), fault);
        // Both names lie in one folder, so the rename swaps the file in a single step: a reader
        // opens either the old fault or the new one.
        std::rename(Path("alsa-fault.new").c_str(), Path("alsa-fault").c_str());
    }

    std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        // Reads raw bytes, zeros included. A stream that failed to open yields the end iterator at
        // once, so a missing file and an empty one look alike.
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // An empty string still creates or truncates the file. The stream closes on return, so
        // SetFault renames a file already written out.
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}
