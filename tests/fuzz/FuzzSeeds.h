#pragma once

// What the seed tests of the loaders' fuzz targets share: every seed of a folder under
// tests/data/fuzz goes through the target's entry point under the sanitizers of the build.
// Seeds whose names start with "valid" must be read; every other seed must be refused. Each
// valid seed is also cut short and bit-flipped through the entry point, which must survive it.

#include "TestEnvironment.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

namespace FuzzSeeds
{
    inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs the seeds of tests/data/fuzz/<folder>; lastResult answers the entry point's result.
    // Cuts and flips of a valid seed go through positions step apart (1: every byte).
    inline void RunSeeds(const char* folder, long (*lastResult)(), size_t step = 1)
    {
        const std::filesystem::path dir = std::filesystem::path(TestEnvironment::DataDir()) / "fuzz" / folder;
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        int nValid = 0;
        int nDamaged = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
        {
            if (!entry.is_regular_file())
                continue;
            std::vector<uint8_t> bytes = ReadAll(entry.path());
            EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
            const std::string name = entry.path().filename().string();
            if (name.rfind("valid", 0) == 0)
            {
                EXPECT_EQ(S_OK, lastResult()) << name;
                ++nValid;
                for (size_t n = 0; n < bytes.size(); n += step)
                {
                    LLVMFuzzerTestOneInput(bytes.data(), n);
                    std::vector<uint8_t> flipped = bytes;
                    flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
                    LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
                }
            }
            else
            {
                EXPECT_TRUE(FAILED(lastResult())) << name;
                ++nDamaged;
            }
        }
        EXPECT_GT(nValid, 0);
        EXPECT_GT(nDamaged, 0);
    }
}
