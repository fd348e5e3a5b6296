// One render window handed to every track and bus of a document: ProcessInput then
// RenderEvents, over 16, 128 and 1000 tracks (a quarter of them layers). Reports the heap
// allocations per window, which must be 0.
#include "CDataRenderer.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced allocation functions below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
    // Replaces the global operator new so that every call, on any thread, raises one shared
    // counter; memory taken by calling malloc directly is not counted. The benchmark builds a
    // document with its tracks, renders one window to warm up, and then compares the counter
    // before and after the timed windows. Building and warming up therefore stay out of the
    // result.
    std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
    // asks for one.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n)
{
    // Forwarding counts an array allocation once, in the scalar form.
    return operator new(n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

static void BM_RenderWindow(benchmark::State& state)
{
    CMidiDoc::ResetIdCounters();
    CMidiDoc* pDoc = nullptr;
    if (FAILED(CMidiDoc::CreateMidiDoc(&pDoc)))
    {
        state.SkipWithError("no document");
        return;
    }
    const int nTracks = static_cast<int>(state.range(0));
    CTrack* pMaster = nullptr;
    for (int i = 0; i < nTracks; ++i)
    {
        CTrack* pTrack = nullptr;
        // A layer hangs on the latest track that is not itself a layer: track 3 on track 2, track
        // 7 on track 6. With 16 tracks that makes 4 layers.
        if (i % 4 == 3 && pMaster)
            CTrack::CreateLayerTrack(pDoc, pDoc->NextTrackId(), pMaster, &pTrack);
        else
            CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack);
        if (!pTrack || FAILED(pDoc->AddTrack(pTrack, nullptr)))
        {
            state.SkipWithError("track not added");
            // Leaves only the building loop, so the clean-up at the end still releases the
            // document.
            break;
        }
        if (!pTrack->IsLayer())
            pMaster = pTrack;
    }
    CDataRenderer renderer;
    renderer.SetDocument(pDoc);
    LONG t = 0;
    // Warm-up window.
    renderer.ProcessInput(t);
    renderer.RenderEvents(t, t + 120);
    // Read after the warm-up, so that what the first window allocates is left out.
    const long before = g_allocations.load();
    for (auto _ : state)
    {
        renderer.ProcessInput(t);
        benchmark::DoNotOptimize(renderer.RenderEvents(t, t + 120));
        t += 120;
    }
    state.counters["allocs/window"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    // The renderer lives until the function returns, longer than the document, so it is detached
    // before the release.
    renderer.SetDocument(nullptr);
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    DestroyTransport();
}
BENCHMARK(BM_RenderWindow)->Arg(16)->Arg(128)->Arg(1000);
