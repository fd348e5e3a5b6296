#include "FuzzSeeds.h"
#include "GrooveFileFuzz.h"

#include <map>

// The groove file reader's seeds are the fixtures of tests/data/grv (subfolders too): each
// reads to its noted outcome; every readable one, cut short at every length and with each
// byte's bit flipped, goes through the entry point under the sanitizers.
TEST(GrooveFileSeeds, EveryFixtureIsReadOrRefusedAndDamageIsSurvived)
{
    const std::filesystem::path dir = std::filesystem::path(TestEnvironment::DataDir()) / "grv";
    const std::map<std::string, long> outcomes = {
        {"short_grooves.grv", S_OK}, {"Samba.grv", S_OK},       {"short_tick_short.grv", S_OK},
        {"empty.grv", S_FALSE},      {"one_byte.grv", E_FAIL},  {"short_73_bytes.grv", E_FAIL},
        {"ext_v1_mixed.grv", S_OK},  {"ext_v2.grv", S_OK},     {"played_2bar.grv", S_OK},
        {"ext_sixteenths.grv", S_OK},
    };
    size_t nSeen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".grv")
            continue;
        const std::string name = entry.path().filename().string();
        std::vector<uint8_t> bytes = FuzzSeeds::ReadAll(entry.path());
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
        const auto it = outcomes.find(name);
        ASSERT_NE(outcomes.end(), it) << name << " has no noted outcome";
        EXPECT_EQ(it->second, GrooveFileFuzzLastResult()) << name;
        ++nSeen;
        if (it->second != S_OK)
            continue;
        for (size_t n = 0; n < bytes.size(); ++n)
        {
            LLVMFuzzerTestOneInput(bytes.data(), n);
            std::vector<uint8_t> flipped = bytes;
            flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
            LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
        }
    }
    EXPECT_EQ(outcomes.size(), nSeen);
}
