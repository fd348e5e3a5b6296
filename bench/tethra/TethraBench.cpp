// The wrapper's block path: OnEvents with the block's events, then Receive of one input block
// (block preparation, Render with its one drive call of the test library, the interleave and the
// delivery to the sinks), at 64, 441 and 4096 frames, with 1 and 64 stereo pairs and 0, 1024 and
// 1500 events a block. Counters: time per frame, heap allocations and blocking lock entries per
// block inside the measured loop (goal: 0 and 0), events the device got per block, and blocks
// that went out silent because the lock was busy. A second benchmark streams while a UI thread
// opens, quits and closes devices and the idle thread runs: the longest block (goal: no block
// waits for the UI) and the silent ones.

#include "AllocationCounters.h"
#include "BuildTreePath.h"
#include "INivoEventQueue.h"
#include "TethraTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace benchcount;
using namespace tethratest;

namespace
{
// Runs the program again with the test library's folder on the loader's path (read only at
// start): glibc hands the program's arguments to constructors.
__attribute__((constructor)) void UseTheTestLibrary(int, char** argv, char**)
{
    const char* pCurrent = std::getenv("LD_LIBRARY_PATH");
    if (pCurrent != nullptr && std::strstr(pCurrent, TETHRA_REWIRE_DIR) != nullptr)
        return;
    std::string value = TETHRA_REWIRE_DIR;
    if (pCurrent != nullptr && *pCurrent != 0)
        value += std::string(":") + pCurrent;
    setenv("LD_LIBRARY_PATH", value.c_str(), 1);
    execv("/proc/self/exe", argv);
}

// A host event queue of controllers at the current block's start (no allocation when read).
class CBlockEvents : public INivoEventQueue
{
public:
    explicit CBlockEvents(LONG count) : m_count(count) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Add(const NivoEvent*) override { return E_NOTIMPL; }
    HRESULT GetCount(LONG* plCount) override
    {
        *plCount = m_count;
        return S_OK;
    }
    HRESULT GetAt(LONG lIndex, NivoEvent* pEvent) override
    {
        *pEvent = Controller(m_tick, lIndex % 120, lIndex % 128);
        return S_OK;
    }
    LONG m_tick = 0;

private:
    LONG m_count;
};

// A filter on a device of the test library with every output connected to a counting sink.
struct Rig
{
    Rig(const char* pszDevice, int pins, LONG frames)
    {
        host.SetReadBackLag(0);
        host.AddRef();
        filter->Connect(host.Unknown());
        filter->SelectDevice(pszDevice);
        filter->OpenDevice();
        source = new CTestSourceFilter(2, frames);
        CMediaType mt;
        FloatType(&mt, 2);
        source->Out()->Connect(filter->InputPin(), &mt);
        for (int i = 0; i < pins; ++i)
        {
            sinks.push_back(new CTestSinkFilter(true, false));
            OutputPin(filter.get(), i)->Connect(sinks.back()->In(), nullptr);
            sinks.back()->CommitAllocator();
        }
        filter->Run(0);
        filter->Start(0);
    }
    ~Rig()
    {
        filter->Stop();
        source->Out()->Disconnect();
        filter->InputPin()->Disconnect();
        for (size_t i = 0; i < sinks.size(); ++i)
        {
            OutputPin(filter.get(), static_cast<int>(i))->Disconnect();
            sinks[i]->In()->Disconnect();
        }
        filter->CloseDevice(1000);
        filter->Disconnect();
        filter.Reset();
        source->Release();
        for (CTestSinkFilter* pSink : sinks)
            pSink->Release();
    }

    CTestReWire rewire;
    CFakeHostSite host;
    FilterRef filter;
    CTestSourceFilter* source = nullptr;
    std::vector<CTestSinkFilter*> sinks;
};

void BM_TethraBlock(benchmark::State& state)
{
    const LONG frames = static_cast<LONG>(state.range(0));
    const int pairs = static_cast<int>(state.range(1));
    const LONG events = static_cast<LONG>(state.range(2));
    Rig rig(pairs == 1 ? "Tethra Test Synth" : "Tethra Big Synth", pairs, frames);
    CBlockEvents queue(events);
    IMediaSample* pBlock = rig.source->ReusedBlock(frames);
    LONGLONG clock = 0;
    // Warm up: the first blocks may fill what grows once.
    for (int i = 0; i < 8; ++i)
    {
        queue.m_tick = static_cast<LONG>(clock * 960 / CFakeHostSite::kSamplesPerQuarter);
        rig.filter->OnEvents(0, 0, 1, &queue);
        rig.filter->InputPin()->Receive(pBlock);
        clock += frames;
    }
    g_allocations = 0;
    g_lockEntries = 0;
    const LONG missedBefore = rig.filter->GetMissedBlocks();
    long long delivered = 0;
    for (auto _ : state)
    {
        queue.m_tick = static_cast<LONG>(clock * 960 / CFakeHostSite::kSamplesPerQuarter);
        t_counting = true;
        rig.filter->OnEvents(0, 0, 1, &queue);
        rig.filter->InputPin()->Receive(pBlock);
        t_counting = false;
        clock += frames;
    }
    delivered = rig.rewire.LastDrive(pairs == 1 ? kTestSynth : kBigSynth)->lEventCount;
    const double blocks = static_cast<double>(state.iterations());
    state.counters["frame"] = benchmark::Counter(blocks * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/block"] = static_cast<double>(g_allocations.load()) / blocks;
    state.counters["locks/block"] = static_cast<double>(g_lockEntries.load()) / blocks;
    state.counters["events"] = static_cast<double>(delivered);
    state.counters["silent"] = rig.filter->GetMissedBlocks() - missedBefore;
}
BENCHMARK(BM_TethraBlock)
    ->ArgNames({"frames", "pairs", "events"})
    ->ArgsProduct({{64, 441, 4096}, {1, 64}, {0, 1024, 1500}});

void BM_TethraBlockWhileTheUiClosesDevices(benchmark::State& state)
{
    Rig rig("Tethra Test Synth", 1, 441);
    FilterRef other;
    other->SelectDevice("Tethra Test Synth");
    std::atomic<bool> stop{false};
    std::atomic<long> cycles{0};
    std::thread ui([&] {
        while (!stop)
        {
            other->OpenDevice();
            rig.rewire.SetPanelRunning(kTestSynth, TRUE, 1);
            rig.filter->QuitPanelApp(1000);
            rig.filter->IsPanelAppLaunched();
            other->CloseDevice(200);
            ++cycles;
        }
    });
    IMediaSample* pBlock = rig.source->ReusedBlock(441);
    CBlockEvents queue(16);
    std::vector<double> durations;
    durations.reserve(static_cast<size_t>(state.max_iterations));
    const LONG missedBefore = rig.filter->GetMissedBlocks();
    g_lockEntries = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        t_counting = true;
        rig.filter->OnEvents(0, 0, 1, &queue);
        rig.filter->InputPin()->Receive(pBlock);
        t_counting = false;
        durations.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    stop = true;
    ui.join();
    std::sort(durations.begin(), durations.end());
    state.counters["longest_us"] = durations.back();
    state.counters["p999_us"] = durations[durations.size() * 999 / 1000];
    state.counters["median_us"] = durations[durations.size() / 2];
    state.counters["locks/block"] = static_cast<double>(g_lockEntries.load()) / static_cast<double>(durations.size());
    state.counters["silent"] = rig.filter->GetMissedBlocks() - missedBefore;
    state.counters["ui_cycles"] = static_cast<double>(cycles.load());
}
BENCHMARK(BM_TethraBlockWhileTheUiClosesDevices)->Iterations(200000)->Unit(benchmark::kMicrosecond);
} // namespace
