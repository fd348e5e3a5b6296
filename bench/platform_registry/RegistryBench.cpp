// Writing settings: 1,000 values in one process, on one open key and the way the profile calls
// write them (open, write, close per value). The store lives in a fresh folder under the
// current directory (a disk, as a user's configuration folder is), removed at the end.
// Goal: 1,000 values in under 200 ms.

#include "WinReg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
    struct CScratchConfig
    {
        std::string folder;
        CScratchConfig()
        {
            std::string pattern = (std::filesystem::current_path() / "registry-bench-XXXXXX").string();
            folder = mkdtemp(pattern.data()) ? pattern : std::string("registry-bench");
            setenv("MORVANE_CONFIG_DIR", folder.c_str(), 1);
        }
        ~CScratchConfig()
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    };

    CScratchConfig& Scratch()
    {
        static CScratchConfig scratch;
        return scratch;
    }

    std::u16string Name(int i)
    {
        std::u16string name = u"Value";
        for (char c : std::to_string(i))
            name += static_cast<char16_t>(c);
        return name;
    }

    constexpr int kValues = 1000;
}

static void BM_ThousandValuesOnOneOpenKey(benchmark::State& state)
{
    Scratch();
    DWORD round = 0;
    for (auto _ : state)
    {
        HKEY key = nullptr;
        RegCreateKey(HKEY_CURRENT_USER, u"Software\\RegistryBench\\OpenKey", &key);
        for (int i = 0; i < kValues; ++i)
        {
            const DWORD value = round + static_cast<DWORD>(i);
            RegSetValueEx(key, Name(i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
        RegCloseKey(key);
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ThousandValuesOnOneOpenKey)->Unit(benchmark::kMillisecond);

static void BM_ThousandValuesOpenWriteClose(benchmark::State& state)
{
    Scratch();
    DWORD round = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
        {
            HKEY key = nullptr;
            RegCreateKey(HKEY_CURRENT_USER, u"Software\\RegistryBench\\Profile", &key);
            const DWORD value = round + static_cast<DWORD>(i);
            RegSetValueEx(key, Name(i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
            RegCloseKey(key);
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ThousandValuesOpenWriteClose)->Unit(benchmark::kMillisecond);
