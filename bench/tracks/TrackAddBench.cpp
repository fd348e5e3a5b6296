// Tracks added one after another to a document, as Insert Track does (the default instrument
// or none, no undo record), and deleted again: the time of one add, and of one delete, with a
// given number of tracks already there. Each iteration adds a batch of tracks to a document
// that already holds the count given and takes the batch out again, one of the two timed; the
// counters give the heap allocations and the bytes each new track keeps (heap growth per
// track, measured over the first batch).

#include "AllocationCounters.h"
#include "BenchDocument.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>

namespace
{
constexpr int kBatch = 50;

size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool AddTracks(CMidiDoc* pDoc, int nCount, const CLSID* pInstrument)
{
    for (int i = 0; i < nCount; ++i)
    {
        if (FAILED(pDoc->AddTrack(pDoc->GetTrackCount(), FALSE, pInstrument, 0, nullptr)))
            return false;
    }
    return true;
}

void AddAndDelete(benchmark::State& state, bool bTimeDeletes)
{
    const CLSID* pInstrument = state.range(1) ? &CLSID_SynthlessTrack : nullptr;
    CMidiDoc* pDoc = benchcount::MakeBenchDocument(state);
    if (!pDoc)
        return;
    const int nAlready = static_cast<int>(state.range(0));
    if (!AddTracks(pDoc, nAlready, pInstrument))
        state.SkipWithError("could not fill the document");
    long nAllocations = 0;
    size_t nBytes = 0;
    bool bFirst = true;
    for (auto _ : state)
    {
        if (bTimeDeletes)
            state.PauseTiming();
        const size_t nHeapBefore = HeapInUse();
        benchcount::g_allocations = 0;
        benchcount::t_counting = true;
        const bool bAdded = AddTracks(pDoc, kBatch, pInstrument);
        benchcount::t_counting = false;
        if (!bAdded)
        {
            state.SkipWithError("add failed");
            break;
        }
        if (bFirst)
        {
            nAllocations = benchcount::g_allocations.load();
            nBytes = HeapInUse() - nHeapBefore;
            bFirst = false;
        }
        if (bTimeDeletes)
            state.ResumeTiming();
        else
            state.PauseTiming();
        while (pDoc->GetTrackCount() > nAlready)
            pDoc->DeleteTrackAt(pDoc->GetTrackCount() - 1, FALSE);
        if (!bTimeDeletes)
            state.ResumeTiming();
    }
    state.counters["allocs/track"] = static_cast<double>(nAllocations) / kBatch;
    state.counters["bytes/track"] = static_cast<double>(nBytes) / kBatch;
    state.SetItemsProcessed(state.iterations() * kBatch);
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    DestroyTransport();
}

void BM_AddTrack(benchmark::State& state)
{
    AddAndDelete(state, false);
}

void BM_DeleteTrack(benchmark::State& state)
{
    AddAndDelete(state, true);
}
} // namespace

BENCHMARK(BM_AddTrack)
    ->ArgNames({"tracks", "synthless"})
    ->ArgsProduct({{0, 450, 900}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteTrack)
    ->ArgNames({"tracks", "synthless"})
    ->ArgsProduct({{0, 450, 900}, {0}})
    ->Unit(benchmark::kMicrosecond);
