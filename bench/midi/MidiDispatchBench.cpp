// The MIDI callback's path: the router alone with 0 to 1024 bindings, for a message a binding
// takes and one none does (goal: flat outside the message's bucket), and the input source's
// dispatch through the router to 1, 16 and 128 listening tracks with 0, 16 and 256 bindings.
// Each run reports the heap allocations per message after warm-up (goal 0); the dispatch also
// reports the 99th percentile of 65,536 messages timed one by one after the run (each time
// includes the clock's own reading, some 20 ns).
#include "AllocationCounters.h"
#include "BufferTimes.h"

#include "CMidiInputRouter.h"
#include "CMidiMsg.h"
#include "CMidiMsgListener.h"
#include "CMidiSource.h"
#include "IMidiRouterHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
    struct CHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    struct CValueListener : CMidiMsgListener
    {
        CValueListener() : CMidiMsgListener(kAbsolute) {}
        HRESULT OnNormalizedValue(CMidiMsg*, float f) override
        {
            value = f;
            return S_OK;
        }
        HRESULT OnIntValue(CMidiMsg*, DWORD) override { return S_OK; }
        float value = 0.0f;
    };

    // A track as the document plays it: it takes the message and counts it.
    struct CTrackSink : CMidiSink
    {
        int OnShortMsg(DWORD dwMessage, DWORD, int) override
        {
            last = dwMessage;
            return 0;
        }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        DWORD last = 0;
    };

    // n controller bindings spread over the channels and controllers 0..119.
    struct CBindings
    {
        CBindings(CHost& host, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                auto pattern = std::make_unique<CMidiMsg>(&host);
                pattern->m_dwType = CMidiMsg::kController;
                pattern->m_dwRange = 127;
                pattern->m_nChannel = static_cast<SHORT>(i % 16);
                pattern->m_wNumber = static_cast<WORD>((i / 16) % 120);
                listeners.push_back(std::make_unique<CValueListener>());
                pattern->AddListener(listeners.back().get());
                patterns.push_back(std::move(pattern));
            }
        }
        ~CBindings()
        {
            for (size_t i = 0; i < patterns.size(); ++i)
                patterns[i]->RemoveListener(listeners[i].get());
        }
        std::vector<std::unique_ptr<CMidiMsg>> patterns;
        std::vector<std::unique_ptr<CValueListener>> listeners;
    };

    void Report(benchmark::State& state, long allocations)
    {
        state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    }

    void BM_RouterPerMessage(benchmark::State& state)
    {
        CHost host;
        CBindings bindings(host, static_cast<int>(state.range(0)));
        // Controller 0 on channel 0 is bound whenever there is a binding; controller 121 never.
        const DWORD message = state.range(1) ? 0x4000B0u : 0x4079B0u;
        host.router.OnShortMsg(message, 0, 0);
        benchcount::g_allocations = 0;
        benchcount::t_counting = true;
        for (auto _ : state)
            benchmark::DoNotOptimize(host.router.OnShortMsg(message, 0, 0));
        benchcount::t_counting = false;
        Report(state, benchcount::g_allocations.load());
    }
    BENCHMARK(BM_RouterPerMessage)->ArgsProduct({{0, 16, 256, 1024}, {0, 1}})->ArgNames({"bindings", "matching"});

    void BM_DispatchToTracks(benchmark::State& state)
    {
        CHost host;
        CMidiSource source;
        source.AddSink(&host.router);
        CBindings bindings(host, static_cast<int>(state.range(1)));
        std::vector<CTrackSink> tracks(static_cast<size_t>(state.range(0)));
        for (CTrackSink& track : tracks)
            source.AddListener(&track);
        // A note, which no controller binding takes: it reaches every track.
        const DWORD message = 0x403C90;
        source.Dispatch(message, 0, 0);
        benchcount::g_allocations = 0;
        benchcount::t_counting = true;
        for (auto _ : state)
            source.Dispatch(message, 0, 0);
        benchcount::t_counting = false;
        Report(state, benchcount::g_allocations.load());
        benchcount::BufferTimes times;
        for (int i = 0; i < (1 << 16); ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            source.Dispatch(message, 0, 0);
            times.Add(start);
        }
        times.Finish();
        state.counters["p99_ns"] = times.P99Ns();
        for (CTrackSink& track : tracks)
            source.RemoveListener(&track);
        source.RemoveSink(&host.router);
    }
    BENCHMARK(BM_DispatchToTracks)->ArgsProduct({{1, 16, 128}, {0, 16, 256}})->ArgNames({"tracks", "bindings"});
}
