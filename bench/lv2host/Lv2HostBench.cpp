// The LV2 adapter's cost per block beside the plug-in's own run(): the processing object's block
// (controls from the media parameters, the MIDI events into the atom sequence, the stereo input to
// the plug-in's ports and its outputs back, the worker's answers) against the instance's run()
// alone, for a light effect (mda Delay) and an instrument holding a note (mda JX10), at 64 and 512
// frames; heap allocations and blocking lock entries per block counted on the block's thread.
// LV2_PATH is the system's folder unless the caller set it.

#include "AllocationCounters.h"
#include "CLv2Filter.h"
#include "CLv2World.h"
#include "CMediaSample.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
const char kDelay[] = "http://drobilla.net/plugins/mda/Delay";
const char kJx10[] = "http://drobilla.net/plugins/mda/JX10";

// A sample over a caller's buffer that counts nothing.
class CBenchSample : public CMediaSample
{
public:
    CBenchSample(BYTE* buffer, LONG size) : CMediaSample(u"bench", nullptr, &m_hr, buffer, size) {}
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

private:
    HRESULT m_hr = S_OK;
};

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

void Report(benchmark::State& state)
{
    state.counters["allocs_block"] = static_cast<double>(benchcount::g_allocations) / static_cast<double>(state.iterations());
    state.counters["locks_block"] = static_cast<double>(benchcount::g_lockEntries) / static_cast<double>(state.iterations());
}

// The whole block through the processing object (what the frame calls per block).
void AdapterBlock(benchmark::State& state, const char* uri)
{
    CLv2Filter* pFilter = MakeFilter(uri);
    if (pFilter == nullptr)
    {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    const LONG frames = static_cast<LONG>(state.range(0));
    std::vector<float> in(static_cast<size_t>(frames) * 2, 0.25f), out(static_cast<size_t>(frames) * 2);
    CBenchSample inSample(reinterpret_cast<BYTE*>(in.data()), frames * 8);
    CBenchSample outSample(reinterpret_cast<BYTE*>(out.data()), frames * 8);
    std::vector<OrbiEvent> events = HeldNote();
    LONGLONG position = 0;
    {
        CAutoLock lock(static_cast<CLv2Processor*>(pFilter));
        benchcount::g_allocations = 0;
        benchcount::g_lockEntries = 0;
        for (auto _ : state)
        {
            OrbiBuffer inRecord{frames, 0, -1, &inSample, 0};
            OrbiBuffer outRecord{frames, 0, 0, &outSample, 0};
            benchcount::t_counting = true;
            pFilter->Process(position, &inRecord, &outRecord, 1, position, &events);
            benchcount::t_counting = false;
            position += frames;
            benchmark::DoNotOptimize(out.data());
        }
    }
    Report(state);
    pFilter->NonDelegatingRelease();
}

// The plug-in's run() alone on the same instance, its ports as the adapter leaves them.
void PlugInRun(benchmark::State& state, const char* uri)
{
    CLv2Filter* pFilter = MakeFilter(uri);
    if (pFilter == nullptr)
    {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    const LONG frames = static_cast<LONG>(state.range(0));
    std::vector<float> in(static_cast<size_t>(frames) * 2, 0.25f), out(static_cast<size_t>(frames) * 2);
    CBenchSample inSample(reinterpret_cast<BYTE*>(in.data()), frames * 8);
    CBenchSample outSample(reinterpret_cast<BYTE*>(out.data()), frames * 8);
    std::vector<OrbiEvent> events = HeldNote();
    {
        CAutoLock lock(static_cast<CLv2Processor*>(pFilter));
        // One block through the adapter first: the note is on, the ports are set.
        OrbiBuffer inRecord{frames, 0, -1, &inSample, 0};
        OrbiBuffer outRecord{frames, 0, 0, &outSample, 0};
        pFilter->Process(0, &inRecord, &outRecord, 1, 0, &events);
        CLv2Instance* pInstance = pFilter->Instance();
        pInstance->BeginMidi();
        benchcount::g_allocations = 0;
        benchcount::g_lockEntries = 0;
        for (auto _ : state)
        {
            benchcount::t_counting = true;
            pInstance->Run(static_cast<uint32_t>(frames));
            benchcount::t_counting = false;
            benchmark::DoNotOptimize(pInstance->AudioOut(0));
        }
    }
    Report(state);
    pFilter->NonDelegatingRelease();
}
} // namespace

BENCHMARK_CAPTURE(PlugInRun, delay, kDelay)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(AdapterBlock, delay, kDelay)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(PlugInRun, jx10, kJx10)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(AdapterBlock, jx10, kJx10)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
