// The search of the drives for a missing audio file over a generated tree of 100,000 files
// (1,000 folders of 100 in two levels, one match among them) on drive D:, in files per second,
// beside std::filesystem::recursive_directory_iterator walking the same tree in the same run
// (goal: the search within 1.5 times the iterator's time). The search also opens each folder
// once to know it by volume and index, lists it twice (the name, then the sub-folders) and
// classes each other file system it meets.

#include "CSearchMissingAudioDlg.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

// The drive folder holding D:\Tree, made once for the run.
const std::string& Tree()
{
    static const std::string s_root = [] {
        char pattern[] = "/tmp/morvane-drivescan-XXXXXX";
        std::string root = ::mkdtemp(pattern);
        for (int f = 0; f < kFolders; ++f)
        {
            const std::string folder = root + "/d/Tree/group" + std::to_string(f / 32) + "/song" + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(folder + "/take" + std::to_string(i) + (f == kFolders - 1 && i == 0 ? "-missing.wav" : ".wav"));
        }
        ::setenv("MORVANE_DRIVES", root.c_str(), 1);
        // No cache folder of the user's is met in the tree.
        ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        return root;
    }();
    return s_root;
}

class CCountingSink : public ISearchMissingAudioSink
{
public:
    void OnSearchMatch(const CString&, const CString&) override { ++m_nMatches; }
    void OnSearchFolder(const CString&) override { ++m_nFolders; }
    int m_nMatches = 0;
    int m_nFolders = 0;
};

void BM_DriveScanSearch(benchmark::State& state)
{
    Tree();
    std::atomic<LONG> lStop{0};
    for (auto _ : state)
    {
        CCountingSink sink;
        CSearchMissingAudioDlg::SearchDrives(u"take0-missing.wav", 3, &lStop, &sink);
        if (sink.m_nMatches != 1)
            state.SkipWithError("the match was not found once");
        benchmark::DoNotOptimize(sink.m_nFolders);
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_DriveScanSearch)->Unit(benchmark::kMillisecond);

void BM_DriveScanRecursiveDirectoryIterator(benchmark::State& state)
{
    const std::string tree = Tree() + "/d";
    for (auto _ : state)
    {
        int nFiles = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
            nFiles += entry.is_regular_file() ? 1 : 0;
        if (nFiles != kFolders * kFilesPerFolder)
            state.SkipWithError("the tree is not whole");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_DriveScanRecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);
}  // namespace
