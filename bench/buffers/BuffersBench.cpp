// Windows of 1,024 events that carry payloads (system-exclusive data and texts) going through
// an event queue, as a track's render window does: the queue is cleared, every event's record
// is validated and queued, and (in the copying cases) every event is first copied into a
// window-owned event, which takes a payload block and copies the bytes, and the copies drop
// their blocks at the end of the window. The counters report heap allocations (operator new
// and, outside sanitizer builds, malloc) and blocking lock entries (mutexes and critical
// sections) per window inside the measured windows (goal: 0).

#include "CNivoBufferFactory.h"
#include "CNivoEvent.h"
#include "CNivoEventQueue.h"
#include "NivoEventBuffers.h"
#include "SanitizerBuild.h"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <vector>

// The replaced allocation functions below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_lockEntries{0};
} // namespace

#if !defined(MORVANE_UNDER_ASAN)
// malloc and its relatives count too, through the C library's own entry points.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" void* malloc(size_t size)
{
    if (t_counting)
        ++g_allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (t_counting)
        ++g_allocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    if (t_counting)
        ++g_allocations;
    return __libc_realloc(p, size);
}
#endif

void* operator new(std::size_t size)
{
    bool counting = t_counting;
    t_counting = false; // not twice through malloc
    if (counting)
        ++g_allocations;
    void* p = std::malloc(size == 0 ? 1 : size);
    t_counting = counting;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    bool counting = t_counting;
    t_counting = false;
    if (counting)
        ++g_allocations;
    void* p = std::malloc(size == 0 ? 1 : size);
    t_counting = counting;
    return p;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    bool counting = t_counting;
    t_counting = false;
    if (counting)
        ++g_allocations;
    std::size_t alignment = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    t_counting = counting;
    return p;
}

void* operator new(std::size_t size, std::align_val_t align)
{
    if (void* p = operator new(size, align, std::nothrow))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// Blocking lock entries: mutexes (std::mutex locks through here) ...
extern "C" int pthread_mutex_lock(pthread_mutex_t* pMutex)
{
    using Fn = int (*)(pthread_mutex_t*);
    static std::atomic<Fn> s_real{nullptr};
    Fn real = s_real.load(std::memory_order_acquire);
    if (real == nullptr)
    {
        real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        s_real.store(real, std::memory_order_release);
    }
    if (t_counting)
        ++g_lockEntries;
    return real(pMutex);
}

// ... and the platform's critical sections.
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    using Fn = void (*)(LPCRITICAL_SECTION);
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "_Z20EnterCriticalSectionP16CRITICAL_SECTION"));
    if (t_counting)
        ++g_lockEntries;
    s_real(lpCriticalSection);
}

namespace
{
constexpr int kEventsPerWindow = 1024;

// The events of a pattern: system-exclusive messages of 6 to 69 bytes and texts, every one
// with a payload block, in time order.
std::vector<CNivoEvent> MakeSourceEvents()
{
    std::vector<CNivoEvent> events;
    events.reserve(kEventsPerWindow);
    for (int i = 0; i < kEventsPerWindow; i++)
    {
        if (i % 4 == 3)
        {
            CNivoEvent text(NIVO_TEXT1);
            text.SetText(u"lyric line");
            text.SetTime(i * 10);
            events.push_back(std::move(text));
            continue;
        }
        CNivoEvent sysex(NIVO_RAW);
        std::vector<BYTE> bytes(6 + i % 64, 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        sysex.SetBufferData(bytes.data(), static_cast<ULONG>(bytes.size()));
        sysex.SetTime(i * 10);
        events.push_back(std::move(sysex));
    }
    return events;
}

void Report(benchmark::State& state, long windows, long queued)
{
    state.counters["allocs_per_window"] = windows ? static_cast<double>(g_allocations.load()) / windows : 0.0;
    state.counters["locks_per_window"] = windows ? static_cast<double>(g_lockEntries.load()) / windows : 0.0;
    state.counters["queued_per_window"] = windows ? static_cast<double>(queued) / windows : 0.0;
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(queued), benchmark::Counter::kIsRate);
}
} // namespace

// Validating and queueing the records of 1,024 payload events (the payload handles are
// resolved and the blocks' bytes checked).
static void BM_QueuePayloadRecords(benchmark::State& state)
{
    CNivoBufferFactory::InstallEventBufferOps();
    std::vector<CNivoEvent> events = MakeSourceEvents();
    CNivoEventQueue* pQueue = nullptr;
    CNivoEventQueue::Create(nullptr, CNivoEventQueue::kDefaultGrowStep, &pQueue);
    long windows = 0;
    long queued = 0;
    auto window = [&] {
        pQueue->Clear();
        for (const CNivoEvent& e : events)
            queued += pQueue->Add(&e) == S_OK ? 1 : 0;
    };
    window(); // warm-up: the queue's block grows to its size
    queued = 0;
    g_allocations = 0;
    g_lockEntries = 0;
    for (auto _ : state)
    {
        t_counting = true;
        window();
        t_counting = false;
        ++windows;
    }
    Report(state, windows, queued);
    pQueue->Release();
}
BENCHMARK(BM_QueuePayloadRecords);

// Copying 1,024 payload events into the window's events (a payload block each, bytes
// copied), queueing the copies, and dropping their blocks at the end of the window.
// Argument 0: payloads in the buffer factory; 1: in the core library's own heap table.
static void BM_CopyAndQueuePayloadEvents(benchmark::State& state)
{
    const bool bHeap = state.range(0) == 1;
    if (bHeap)
        SetNivoEventBufferOps(nullptr);
    else
        CNivoBufferFactory::InstallEventBufferOps();
    std::vector<CNivoEvent> events = MakeSourceEvents();
    std::vector<CNivoEvent> copies(kEventsPerWindow, CNivoEvent(NIVO_RAW));
    CNivoEventQueue* pQueue = nullptr;
    CNivoEventQueue::Create(nullptr, CNivoEventQueue::kDefaultGrowStep, &pQueue);
    long windows = 0;
    long queued = 0;
    auto window = [&] {
        pQueue->Clear();
        for (int i = 0; i < kEventsPerWindow; i++)
        {
            copies[i] = events[i];
            // The factory's queue checks handles of its own blocks only: count what it accepts.
            queued += pQueue->Add(&copies[i]) == S_OK ? 1 : 0;
        }
        for (CNivoEvent& copy : copies)
            copy.FreeBuffer();
    };
    window(); // warm-up: pools and the queue's block reach their size
    queued = 0;
    g_allocations = 0;
    g_lockEntries = 0;
    for (auto _ : state)
    {
        t_counting = true;
        window();
        t_counting = false;
        ++windows;
    }
    Report(state, windows, queued);
    pQueue->Release();
    copies.clear();
    events.clear();
    CNivoBufferFactory::InstallEventBufferOps();
}
BENCHMARK(BM_CopyAndQueuePayloadEvents)->Arg(0)->Arg(1);
