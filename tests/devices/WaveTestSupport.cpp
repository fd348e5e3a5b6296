/*
 * Feeds audio-file tests with generated wave data and records what the code under test tells its
 * user interface. Samples come from Signal, pass through sox by way of RunTool, and come back as
 * byte strings that Chunks walks and Splice extends. The fake windows share one static log, so
 * InstallFakeUi has to run before a test sets cancelAt or reads any entries. Scratch files live
 * under the test environment's scratch folder, and a tool that fails is reported through gtest's
 * own failures.
 */
#include "WaveTestSupport.h"

#include "AfxDefs.h"
#include "AudioFileUi.h"
#include "ModuleApi.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace WaveTest
{
    void UseResourceLibrary()
    {
        static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
        // A failed ASSERT returns from this function alone; the calling test runs on unless it
        // checks for fatal failures itself.
        ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
        // Set on every call, not just the first, so a test that changed the handle does not affect
        // the next one.
        AfxSetResourceHandle(s_hLibrary);
    }

    SUiLog& UiLog()
    {
        static SUiLog s_log;
        return s_log;
    }

    namespace
    {
        // Keeps nothing but the Cancel state; the rest goes to the shared log, which outlives the
        // dialog and can be read after Destroy.
        class CFakeProgress final : public IAudioFileProgress
        {
        public:
            void SetCaption(LPCWSTR p) override { UiLog().captions.push_back(p); }
            void SetText(LPCWSTR p) override { UiLog().texts.push_back(p); }
            void SetRange(int, int) override {}
            void SetPos(int n) override
            {
                UiLog().positions.push_back(n);
                // Worked out afresh at each position: with cancelAt 50, position 49 leaves it
                // clear, 50 sets it, and a later 10 would clear it again. A negative cancelAt
                // never cancels.
                m_bCancelled = UiLog().cancelAt >= 0 && n >= UiLog().cancelAt;
            }
            BOOL IsCancelled() override { return m_bCancelled; }
            void Destroy() override
            {
                ++UiLog().destroyed;
                // The object comes from new in InstallFakeUi's factory and ends itself here, so
                // the caller must not touch it after Destroy.
                delete this;
            }

        private:
            BOOL m_bCancelled = FALSE;
        };
    }

    void InstallFakeUi()
    {
        // Resets cancelAt to -1 as well, so a test sets its cancel point after this call.
        UiLog() = SUiLog{};
        AudioFileUiHooks hooks{[]() -> IAudioFileProgress* { return new CFakeProgress; },
                               [](BOOL b) { UiLog().modal.push_back(b); },
                               [](UINT id, UINT style) {
                                   UiLog().boxes.push_back({id, style});
                                   return 1;
                               }};
        SetAudioFileUiHooks(&hooks);
    }

    // Needs a running test, since the name comes from current_test_info. A second call in the same
    // test deletes what the first one's folder held.
    std::string Folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterized tests have slashes in their names, which would make nested folders:
        // "Rates/Wave" and "Reads/0" become "Rates_Wave-Reads_0".
        for (char& c : name)
        {
            if (c == '/')
                c = '_';
        }
        std::string folder = TestEnvironment::ScratchDir() + "/" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::u16string Win(const std::string& host)
    {
        return WindowsPathFromHost(host.c_str());
    }

    int RunTool(const std::vector<std::string>& argv, std::string* pOut)
    {
        // Output goes to a file instead of a pipe, so a tool with much to say cannot block on a
        // full pipe while waitpid waits for it. The process id keeps test programs running side by
        // side apart.
        std::string outPath = TestEnvironment::ScratchDir() + "/tool-output-" + std::to_string(getpid());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        // The pointers refer to the strings in argv, which must stay unchanged until the spawn
        // returns; the list ends with a null pointer as exec requires.
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
        {
            ADD_FAILURE() << argv[0] << " cannot be started (" << std::strerror(rc)
                          << "); scripts/install-deps installs it";
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Read after waitpid, when the tool has ended and its output is complete.
        if (pOut)
            *pOut = ReadBytes(outPath);
        std::filesystem::remove(outPath);
        // A spawn may succeed and the exec still fail in the child, which then exits with 127;
        // this catches a missing tool that rc did not show.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            ADD_FAILURE() << argv[0] << " is not installed; scripts/install-deps installs it";
        // A tool ended by a signal has no exit status and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string ReadBytes(const std::string& host)
    {
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string ReadHead(const std::string& host, size_t n)
    {
        std::string out(n, '\0');
        std::ifstream in(host, std::ios::binary);
        in.read(out.data(), static_cast<std::streamsize>(n));
        // Cuts the buffer to what was read: a 10-byte file asked for 44 gives 10 bytes, a missing
        // one an empty string.
        out.resize(static_cast<size_t>(in.gcount()));
        return out;
    }

    void WriteBytes(const std::string& host, const std::string& bytes)
    {
        std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Gives 0 when fewer than four bytes remain at the offset. memcpy allows any alignment and
    // takes the host's byte order, which is RIFF's on a little-endian machine.
    uint32_t Get32(const std::string& bytes, size_t at)
    {
        uint32_t v = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }

    // Overwrites in place and never grows the string, so four bytes must already exist at the
    // offset.
    void Put32(std::string& bytes, size_t at, uint32_t v)
    {
        std::memcpy(&bytes[at], &v, 4);
    }

    std::string Le32(uint32_t v)
    {
        return std::string(reinterpret_cast<const char*>(&v), 4);
    }

    std::string Chunk(const std::string& id, const std::string& body)
    {
        // The size field counts the body without its pad: a 3-byte body stores 3 and makes 8 + 3 +
        // 1 = 12 bytes in all.
        std::string out = id.substr(0, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
        if (body.size() & 1)
            out.push_back('\0');
        return out;
    }

    std::vector<SChunk> Chunks(const std::string& wav)
    {
        std::vector<SChunk> out;
        // The first chunk follows "RIFF", the RIFF size and the form type, four bytes each.
        size_t at = 12;
        while (at + 8 <= wav.size())
        {
            uint32_t size = Get32(wav, at + 4);
            // Listed before its size is compared with the file's length, so a truncated chunk
            // still appears with the size it declares.
            out.push_back({wav.substr(at, 4), at, size});
            at += 8 + size + (size & 1);
        }
        return out;
    }

    std::string Splice(const std::string& wav, const std::string& chunkBytes, const std::string& afterId)
    {
        size_t at = 12;
        if (!afterId.empty())
        {
            at = wav.size();
            for (const SChunk& c : Chunks(wav))
            {
                if (c.id == afterId)
                {
                    // A chunk may declare more bytes than the file has; without the limit, substr
                    // would throw for a start past the end.
                    at = std::min(wav.size(), c.offset + 8 + c.size + (c.size & 1));
                    break;
                }
            }
        }
        std::string out = wav.substr(0, at) + chunkBytes + wav.substr(at);
        // The RIFF size leaves out its own 8-byte header, so a 100-byte file stores 92.
        Put32(out, 4, static_cast<uint32_t>(out.size() - 8));
        return out;
    }

    std::string Signal(int frames, int channels, int bytesPerSample, bool unsigned8)
    {
        std::string out;
        // The seed depends on width and channel count alone, so a format gets the same bytes on
        // each run. 16-bit stereo adds 2 * 7 + 2 = 16.
        uint32_t seed = 0x1234567u + static_cast<uint32_t>(bytesPerSample * 7 + channels);
        for (int i = 0; i < frames * channels; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            uint32_t v = seed;
            if (bytesPerSample == 1 && unsigned8)
                v = (seed >> 24);
            for (int b = 0; b < bytesPerSample; ++b)
                out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        }
        return out;
    }

    std::string SoxWave(const std::string& folder, const std::string& name, const std::string& raw, int rate,
                        int channels, const std::string& encoding, int bits, bool plain)
    {
        std::string rawPath = folder + "/" + name + ".raw";
        std::string wavPath = folder + "/" + name + ".wav";
        WriteBytes(rawPath, raw);
        // Options before rawPath describe the headerless input, those after it the output. -D
        // turns off dithering, which would alter samples.
        std::vector<std::string> argv = {"sox", "-D", "-t", "raw", "-r", std::to_string(rate), "-e", encoding, "-b",
                                         std::to_string(bits), "-c", std::to_string(channels), "-L", rawPath};
        if (plain)
        {
            argv.push_back("-t");
            // The wavpcm type makes sox write the plain PCM format tag where it would otherwise
            // choose the extensible header.
            argv.push_back("wavpcm");
        }
        argv.push_back(wavPath);
        EXPECT_EQ(0, RunTool(argv)) << "sox could not make " << wavPath;
        return wavPath;
    }

    std::string SoxRaw(const std::string& wav)
    {
        std::string out;
        // The "-" sends the samples to standard output, which RunTool captures into out.
        EXPECT_EQ(0, RunTool({"sox", "-D", wav, "-t", "raw", "-"}, &out)) << "sox could not read " << wav;
        return out;
    }
}
