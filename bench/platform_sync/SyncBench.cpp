// The calls the render thread makes on its hot path: setting events, interlocked operations,
// trying critical sections. Each reports the heap allocations it made per call (must be 0).

#include "Interlocked.h"
#include "Synch.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
    // Grows with each call of the replaced operator new below, on any thread of the process, and
    // is never reset, so a benchmark reads it before its loop and reports the difference.
    std::atomic<long> g_allocations{0};
}

// Counting replacements of the global allocation functions (malloc-backed on both sides).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so a request for zero bytes asks for one and null is left to mean
    // failure alone.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace
{
    // kAvgIterations divides the difference by the iteration count: 3 allocations in 1,000
    // iterations show as 0.003. The caller must take its first reading after its own setup, or the
    // setup's allocations count too.
    void ReportAllocations(benchmark::State& state, long before)
    {
        state.counters["allocs/op"] =
            benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    }
}

static void BM_SetEventAutoResetNoWaiter(benchmark::State& state)
{
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const long before = g_allocations.load();
    for (auto _ : state)
    {
        SetEvent(event);
        // Clears the signal that no thread consumes, so each SetEvent starts from an unsignalled
        // event; the reported time covers both calls.
        ResetEvent(event);
    }
    ReportAllocations(state, before);
    CloseHandle(event);
}
BENCHMARK(BM_SetEventAutoResetNoWaiter);

static void BM_SetEventWithAWaitingThread(benchmark::State& state)
{
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
        // The timeout lets the waiter see stop even when no further signal comes, so the join ends
        // within about 100 ms.
        while (!stop.load())
            WaitForSingleObject(event, 100);
    });
    const long before = g_allocations.load();
    for (auto _ : state)
        SetEvent(event);
    ReportAllocations(state, before);
    stop = true;
    // The handle may be closed only once the waiter has left its last wait.
    waiter.join();
    CloseHandle(event);
}
BENCHMARK(BM_SetEventWithAWaitingThread);

static void BM_InterlockedIncrement(benchmark::State& state)
{
    LONG value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(InterlockedIncrement(&value));
}
BENCHMARK(BM_InterlockedIncrement);

static void BM_InterlockedCompareExchange(benchmark::State& state)
{
    LONG value = 0;
    // The comparand is the current value and no other thread writes it, so the exchange succeeds
    // each time and value alternates 0, 1, 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(InterlockedCompareExchange(&value, 1 - value, value));
}
BENCHMARK(BM_InterlockedCompareExchange);

static void BM_TryEnterLeaveCriticalSection(benchmark::State& state)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    const long before = g_allocations.load();
    for (auto _ : state)
    {
        if (TryEnterCriticalSection(&cs))
            LeaveCriticalSection(&cs);
    }
    ReportAllocations(state, before);
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_TryEnterLeaveCriticalSection);

// A critical section lets its owner enter again, so a second thread must hold it for the attempts
// here to fail. A failed attempt needs no leave.
static void BM_TryEnterHeldElsewhere(benchmark::State& state)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    HANDLE held = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        EnterCriticalSection(&cs);
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        LeaveCriticalSection(&cs);
    });
    WaitForSingleObject(held, INFINITE);
    for (auto _ : state)
        benchmark::DoNotOptimize(TryEnterCriticalSection(&cs));
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_TryEnterHeldElsewhere);

static void BM_EnterLeaveCriticalSection(benchmark::State& state)
{
    static CRITICAL_SECTION cs;
    // The static section is shared by the threads of a run. The benchmark loop starts only when
    // all of them have reached it, so none enters before thread 0 has initialized the section.
    if (state.thread_index() == 0)
        InitializeCriticalSection(&cs);
    for (auto _ : state)
    {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }
}
BENCHMARK(BM_EnterLeaveCriticalSection)->Threads(1)->Threads(2);
