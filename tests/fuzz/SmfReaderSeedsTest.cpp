#include "SmfReaderFuzz.h"

#include "TestEnvironment.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Every seed of the MIDI file reader's corpus goes through the fuzz entry point under the
// sanitizers of this build. Seeds whose names start with "valid" must be read; every other
// seed must be refused. Each valid seed is also cut and bit-flipped through the reader.

namespace
{
    std::filesystem::path SeedDir() { return std::filesystem::path(TestEnvironment::DataDir()) / "fuzz" / "smf"; }

    std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

TEST(SmfReaderSeeds, EverySeedIsReadOrRefused)
{
    ASSERT_TRUE(std::filesystem::is_directory(SeedDir())) << SeedDir();
    int nValid = 0;
    int nDamaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SeedDir()))
    {
        if (!entry.is_regular_file())
            continue;
        std::vector<uint8_t> bytes = ReadAll(entry.path());
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
        const std::string name = entry.path().filename().string();
        if (name.rfind("valid", 0) == 0)
        {
            EXPECT_EQ(S_OK, SmfReaderFuzzLastResult()) << name;
            ++nValid;
            for (size_t n = 0; n < bytes.size(); ++n)
            {
                LLVMFuzzerTestOneInput(bytes.data(), n);
                std::vector<uint8_t> flipped = bytes;
                flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
                LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
            }
        }
        else
        {
            EXPECT_TRUE(FAILED(SmfReaderFuzzLastResult())) << name;
            ++nDamaged;
        }
    }
    EXPECT_GT(nValid, 0);
    EXPECT_GT(nDamaged, 0);
}
