// The LV2 adapter's cost per block beside the plug-in's own run(): the processing object's block
// (controls from the media parameters, the MIDI events into the atom sequence, the stereo input to
// the plug-in's ports and its outputs back, the worker's answers) against the plug-in's run()
// alone, for a light effect (mda Delay) and an instrument holding a note (mda JX10), at 64 and 512
// frames; heap allocations and blocking lock entries per block counted on the block's thread.
// The frame's own share: a sample received on the filter's input pin, connected between two pins
// as in a graph, processed and delivered (the frame's work is this block's cost less the
// processing object's; the instrument plays no note here). LV2_PATH is the system's folder unless
// the caller set it. On a shared machine, count instructions rather than time: run a row under
// valgrind --tool=callgrind and take, per block, CLv2Processor::Process less the plug-in's run()
// (the adapter) and CSoftSynthInputPin::Receive less CLv2Processor::Process (the frame), both
// inclusive (callgrind takes the 256-bit kernels: it does not run 512-bit vectors).

#include "AllocationCounters.h"
#include "CLv2Filter.h"
#include "CLv2World.h"
#include "CSoftSynthInputPin.h"
#include "CSoftSynthOutputPin.h"
#include "EffectTestSamples.h"
#include "GraphTestFilters.h"
#include "PlainSample.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const char kDelay[] = "http://drobilla.net/plugins/mda/Delay";
const char kJx10[] = "http://drobilla.net/plugins/mda/JX10";

CLv2Filter* MakeFilter(const char* uri)
{
    setenv("LV2_PATH", "/usr/lib/lv2", 0);
    const Lv2PlugInInfo* pInfo = CLv2World::Instance().FindUri(uri);
    if (pInfo == nullptr)
        return nullptr;
    HRESULT hr = S_OK;
    CUnknown* p = CLv2Filter::CreateInstance(*pInfo, nullptr, &hr);
    if (p == nullptr || FAILED(hr))
        return nullptr;
    p->NonDelegatingAddRef();
    return static_cast<CLv2Filter*>(static_cast<CBaseFilter*>(p));
}

// A held A4 from the start, for the instrument.
std::vector<OrbiEvent> HeldNote()
{
    OrbiEvent e{};
    e.event.lKind = NIVO_NOTE;
    e.event.note.bKey = 69;
    e.event.note.bVelocity = 100;
    e.event.note.dwDuration = 1u << 30;
    e.time = 0;
    e.endTime = 1LL << 40;
    return {e};
}

// A filter of the plug-in with a block's stereo input and output and the held note.
struct CScene
{
    CScene(const char* uri, LONG lFrames)
        : pFilter(MakeFilter(uri)), frames(lFrames), in(static_cast<size_t>(lFrames) * 2, 0.25f), out(static_cast<size_t>(lFrames) * 2),
          inSample(reinterpret_cast<BYTE*>(in.data()), lFrames * 8), outSample(reinterpret_cast<BYTE*>(out.data()), lFrames * 8),
          events(HeldNote())
    {
    }
    ~CScene()
    {
        if (pFilter != nullptr)
            pFilter->NonDelegatingRelease();
    }
    // One block through the processing object (the lock held by the caller), its output a buffer
    // of its own with no silence deferred, as the frame hands an instrument its output (an
    // effect's output is its input sample itself, which the adapter moves through the same way;
    // the input is kept as it is here, so that every block hears the same signal).
    void Block(LONGLONG position)
    {
        OrbiBuffer inRecord{frames, 0, -1, &inSample, 0};
        OrbiBuffer outRecord{frames, 0, 0, &outSample, 0};
        pFilter->Process(position, &inRecord, &outRecord, 1, position, &events);
    }

    CLv2Filter* pFilter;
    LONG frames;
    std::vector<float> in, out;
    CPlainSample inSample, outSample;
    std::vector<OrbiEvent> events;
};

void Report(benchmark::State& state)
{
    state.counters["allocs_block"] = static_cast<double>(benchcount::g_allocations) / static_cast<double>(state.iterations());
    state.counters["locks_block"] = static_cast<double>(benchcount::g_lockEntries) / static_cast<double>(state.iterations());
}

// The whole block through the processing object (what the frame calls per block).
void AdapterBlock(benchmark::State& state, const char* uri)
{
    CScene scene(uri, static_cast<LONG>(state.range(0)));
    if (scene.pFilter == nullptr)
    {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    LONGLONG position = 0;
    CAutoLock lock(static_cast<CLv2Processor*>(scene.pFilter));
    benchcount::g_allocations = 0;
    benchcount::g_lockEntries = 0;
    for (auto _ : state)
    {
        benchcount::t_counting = true;
        scene.Block(position);
        benchcount::t_counting = false;
        position += scene.frames;
        benchmark::DoNotOptimize(scene.out.data());
    }
    Report(state);
}

// The whole block as the frame takes it: the input sample received on the filter's input pin
// (connected from a source's output, its output connected to a sink's input, the filter paused),
// the output delivered to the sink.
void FrameBlock(benchmark::State& state, const char* uri)
{
    CLv2Filter* pFilter = MakeFilter(uri);
    if (pFilter == nullptr)
    {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    const LONG frames = static_cast<LONG>(state.range(0));
    auto* source = new graphtest::CPassFilter("source", 0, 1);
    auto* sink = new graphtest::CPassFilter("sink", 1, 0);
    CMediaType mt;
    graphtest::FloatType(&mt, 2);
    CTestSample in(frames);
    std::fill_n(in.Floats(), frames * 2, 0.25f);
    // The output's buffers are sized as the input's: room for the longest block first.
    auto roomFor = [&] {
        ALLOCATOR_PROPERTIES request{2, 512 * 8, 1, 0}, actual{};
        IMemAllocator* pAlloc = pFilter->InputPin()->PeekAllocator();
        return pAlloc != nullptr && SUCCEEDED(pAlloc->SetProperties(&request, &actual));
    };
    if (source->Out(0)->Connect(pFilter->InputPin(), &mt) != S_OK || !roomFor() ||
        pFilter->OutputPinAt(0)->Connect(sink->In(0), nullptr) != S_OK || pFilter->Pause() != S_OK)
        state.SkipWithError("the filter cannot be connected");
    else
    {
        benchcount::g_allocations = 0;
        benchcount::g_lockEntries = 0;
        for (auto _ : state)
        {
            benchcount::t_counting = true;
            pFilter->InputPin()->Receive(&in);
            benchcount::t_counting = false;
        }
        Report(state);
        pFilter->Stop();
    }
    source->Out(0)->Disconnect();
    pFilter->InputPin()->Disconnect();
    pFilter->OutputPinAt(0)->Disconnect();
    sink->In(0)->Disconnect();
    pFilter->NonDelegatingRelease();
    source->Release();
    sink->Release();
}

// The plug-in's own run() alone, as a host with a buffer of its own for every port runs it: an
// instance of its own (no output writing over an input), its inputs holding the scene's signal,
// its controls at their defaults (as the adapter's are), an instrument's note on.
void PlugInRun(benchmark::State& state, const char* uri)
{
    setenv("LV2_PATH", "/usr/lib/lv2", 0);
    const Lv2PlugInInfo* pInfo = CLv2World::Instance().FindUri(uri);
    if (pInfo == nullptr)
    {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    Lv2PlugInInfo info = *pInfo;
    info.inPlaceBroken = true;
    std::unique_ptr<CLv2Instance> pInstance = CLv2Instance::Create(info, 44100.0);
    if (pInstance == nullptr)
    {
        state.SkipWithError("the plug-in cannot be made");
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    for (size_t k = 0; k < info.audioIns.size(); ++k)
        std::fill_n(pInstance->AudioIn(k), frames, 0.25f);
    if (info.midiIn >= 0)
    {
        const uint8_t noteOn[3] = {0x90, 69, 100};
        pInstance->BeginMidi();
        pInstance->AddMidi(0, noteOn, 3);
        pInstance->Run(frames);
        pInstance->BeginMidi();
    }
    benchcount::g_allocations = 0;
    benchcount::g_lockEntries = 0;
    for (auto _ : state)
    {
        benchcount::t_counting = true;
        pInstance->RunPlugInOnly(frames);
        benchcount::t_counting = false;
        benchmark::DoNotOptimize(pInstance->AudioOut(0));
    }
    Report(state);
}
} // namespace

BENCHMARK_CAPTURE(PlugInRun, delay, kDelay)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(AdapterBlock, delay, kDelay)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(FrameBlock, delay, kDelay)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(FrameBlock, jx10, kJx10)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(PlugInRun, jx10, kJx10)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(AdapterBlock, jx10, kJx10)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
