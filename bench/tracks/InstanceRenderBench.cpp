// Rendering pattern instances window by window, as the tracks do once per device buffer:
// 1, 16, 128 and 1000 instances of a dense pattern (notes every sixteenth, a controller
// sweep and automation), plain, swung, and as step patterns with gate and flam. Windows of
// 20 ticks (about one 10 ms buffer at 120 BPM). The counter reports heap allocations per
// window after warm-up (goal: 0) and the events rendered per window.

#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// The replaced allocation functions below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// Renders pattern instances in back-to-back 20-tick windows and measures the time, the events and
// the heap allocations per window. The replaced allocation functions add to one global counter,
// but only while the calling thread has its counting flag up, which the benchmark raises around
// the rendering alone. One pattern feeds all instances; an untimed measure runs first, and the
// timed windows carry on from where it stopped. The instances are dropped before the pattern they
// were built on.
thread_local bool t_counting = false;
// Atomic because operator new can run on several threads at once, while the flag above is kept per
// thread.
std::atomic<long> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (t_counting)
        ++g_allocations;
    // malloc(0) may return null, which would end in bad_alloc below, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwarding counts an array once, in the scalar form.
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
enum EKind
{
    KIND_PLAIN = 0,
    KIND_SWING = 1,
    KIND_STEP = 2,
};

CPattern* MakePattern(short nId, EKind kind)
{
    CPattern* p = nullptr;
    CPattern::Create(nId, kind == KIND_STEP ? PATTERN_STEP : PATTERN_MIDI, &p);
    p->SetDuration(3840);   // one 4/4 measure
    if (kind == KIND_SWING)
        p->SetSwing(2);
    if (kind == KIND_STEP)
    {
        p->SetStepGate(120);
        p->SetStepFlam(60);
    }
    // Sixteen steps of three events, 48 in all: the step at 720 puts a flam note there, automation
    // at 780 and controller 74 at 840 with value 22.
    for (LONG t = 0; t < 3840; t += 240)
    {
        CNivoEvent note;
        note.lTime = t;
        note.note.bKey = static_cast<BYTE>(36 + (t / 240) % 24);
        note.note.dwDuration = 200;
        note.note.bFlam = (t / 240) % 4 == 3 ? 1 : 0;
        p->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
        CNivoEvent cc(NIVO_CONTROLLER);
        cc.lTime = t + 120;
        cc.controller.bNumber = 74;
        cc.controller.bValue = static_cast<BYTE>(t / 32);
        p->InsertEvent(cc, FALSE, nullptr, FALSE, nullptr);
        CNivoEvent automation(NIVO_AUTOMATION);
        automation.lTime = t + 60;
        automation.automation.lParam = 5;
        automation.automation.fValue = static_cast<float>(t) / 3840.0f;
        p->InsertEvent(automation, FALSE, nullptr, FALSE, nullptr);
    }
    return p;
}

void BM_RenderWindows(benchmark::State& state)
{
    const int nInstances = static_cast<int>(state.range(0));
    const EKind kind = static_cast<EKind>(state.range(1));
    CMidiDoc document;
    CMidiDoc::SetOpenDocument(&document);
    CPattern* pPattern = MakePattern(1, kind);
    std::vector<CPatternInstance> instances;
    instances.reserve(static_cast<size_t>(nInstances));
    for (int i = 0; i < nInstances; ++i)
    {
        instances.emplace_back(pPattern);
        CPatternInstance& instance = instances.back();
        instance.SetEnd(3840 * 1000);
        // Staggers the instances by 120 ticks, so that they do not all reach the same note in the
        // same window; the modulo keeps the offset inside the length.
        instance.SetOffset((i * 120) % instance.GetLength());
    }
    std::vector<CNivoEvent> events;
    events.reserve(4096);
    const LONG kWindow = 20;
    const LONG kSongEnd = 3840 * 1000;
    const float fSwing = kind == KIND_SWING ? 0.6f : 0.0f;

    // Warm-up: one pass over a measure.
    LONG t0 = 0;
    // Runs 192 windows and leaves t0 at 3840, so the timed loop goes on without a jump in time.
    for (; t0 < 3840; t0 += kWindow)
    {
        for (CPatternInstance& instance : instances)
            instance.RenderEvents(t0, t0 + kWindow, events, fSwing);
        events.clear();
    }

    long lWindows = 0;
    long lEvents = 0;
    const long lAllocationsBefore = g_allocations.load();
    for (auto _ : state)
    {
        t_counting = true;
        for (CPatternInstance& instance : instances)
            instance.RenderEvents(t0, t0 + kWindow, events, fSwing);
        t_counting = false;
        lEvents += static_cast<long>(events.size());
        benchmark::DoNotOptimize(events.data());
        // Keeps the capacity, so a later window of the same size needs no new buffer.
        events.clear();
        ++lWindows;
        t0 += kWindow;
        // The jump back to tick 0 breaks the run of consecutive windows, so each instance's render
        // cursor is moved along with it.
        if (t0 >= kSongEnd)
        {
            t0 = 0;
            for (CPatternInstance& instance : instances)
                instance.SeekRenderCursor(0);
        }
    }
    // The counter is never reset between benchmark runs, hence the difference from the start
    // value.
    state.counters["allocs/window"] = static_cast<double>(g_allocations.load() - lAllocationsBefore) / static_cast<double>(lWindows ? lWindows : 1);
    state.counters["events/window"] = static_cast<double>(lEvents) / static_cast<double>(lWindows ? lWindows : 1);
    instances.clear();
    CPattern::Destroy(pPattern);
    CMidiDoc::SetOpenDocument(nullptr);
}
BENCHMARK(BM_RenderWindows)
    ->ArgNames({"instances", "kind"})
    ->ArgsProduct({{1, 16, 128, 1000}, {KIND_PLAIN, KIND_SWING, KIND_STEP}})
    ->Unit(benchmark::kMicrosecond);
} // namespace
