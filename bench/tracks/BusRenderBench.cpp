// One render pass through the mixer: 1, 16, 64 and 128 tracks of the null synth, each output
// through its channel strip (insert, pad, gain/pan, aux tee) and its four sends into the four
// aux buses, which sum into the main bus and its chain to "Render". Buffers of 64, 441 and 1024
// frames, as the device thread runs them (trying the graph lock, every connected source
// producing one buffer, the mix taken at the renderer). Counters: the time per buffer, its
// share of the period (goal: well under 1), the 99th percentile, and heap allocations per
// buffer after warm-up (goal: 0).

#include "AllocationCounters.h"
#include "BufferTimes.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "FilterHarness.h"
#include "InstrumentClassIds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace benchcount;

namespace
{
constexpr LONG kRate = 44100;

// One pass: FALSE when the lock was busy or the renderer held nothing.
bool Pass(CMidiDoc* pDoc, CDxFilterGraph* pGraph, LONGLONG llAt, std::vector<float>* pHeld)
{
    CCritSecPtr& graphLock = pDoc->GetGraphLock();
    if (!graphLock.TryLock())
        return false;
    const LONG lFrames = pGraph->GetBufferFrames();
    for (CDxSource* pSource : pDoc->GetSourcePool())
    {
        if (pSource->IsConnected())
            pSource->ProduceBuffer(llAt * 10000000 / kRate, nullptr, lFrames, llAt == 0);
    }
    const bool bHeld = FilterHarness::TakeHeld(CMainBus::Of(pDoc)->GetBufRenderer(), pHeld);
    graphLock.Unlock();
    return bHeld;
}

void BM_BusRender(benchmark::State& state)
{
    const int nTracks = static_cast<int>(state.range(0));
    const LONG lFrames = static_cast<LONG>(state.range(1));
    CMidiDoc::ResetIdCounters();
    if (GetTransport() == nullptr)
    {
        state.SkipWithError("no transport");
        return;
    }
    CMidiDoc::SetSourceFactory([](CDxFilterGraph* pGraph, CDxSource** ppSource) -> HRESULT {
        *ppSource = FilterHarness::CreateSource<FilterHarness::CConstantSource>(pGraph, 0.25f);
        return S_OK;
    });
    CMidiDoc* pDoc = nullptr;
    if (CMidiDoc::CreateMidiDoc(&pDoc) != S_OK)
    {
        state.SkipWithError("no document");
        return;
    }
    CDxFilterGraph* pGraph = GetTransport()->GetFilterGraph();
    static FilterHarness::CStillClock s_clock;
    bool bRunning = false;
    for (int i = 0; i < nTracks; ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack)) ||
            pDoc->AddTrack(pTrack, nullptr) != S_OK)
        {
            state.SkipWithError("no track");
            break;
        }
    }
    if (!state.error_occurred())
    {
        // A new track's sends start on: every strip feeds all four aux buses. The renderer
        // hears of a chain per track, per aux bus and the main bus's.
        const char* pszFailed = nullptr;
        if (FAILED(pGraph->SetBufferFrames(lFrames)))
            pszFailed = "the buffer size was refused";
        else if (FAILED(pDoc->RebuildTopology()))
            pszFailed = "the topology was not built";
        else if (pDoc->GetChainBufMatchers().size() != static_cast<size_t>(nTracks) + 5u)
            pszFailed = "the aux buses are not fed";
        else if (FAILED(pGraph->SetSourceAllocatorCount(nTracks + 8)) || FAILED(pGraph->CommitSourceAllocator()) ||
                 FAILED(pGraph->CommitRendererAllocator()) || FAILED(pGraph->SetSyncSource(&s_clock)) || FAILED(pGraph->Run()))
            pszFailed = "the graph did not start";
        if (pszFailed)
            state.SkipWithError(pszFailed);
        else
            bRunning = true;
    }
    if (bRunning)
    {
        std::vector<float> held;
        held.reserve(static_cast<size_t>(lFrames) * 2);
        LONGLONG llAt = 0;
        for (int i = 0; i < 50; ++i, llAt += lFrames)   // warm-up
            Pass(pDoc, pGraph, llAt, &held);
        BufferTimes times;
        g_allocations = 0;
        long buffers = 0;
        long missed = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            t_counting = true;
            const bool bHeld = Pass(pDoc, pGraph, llAt, &held);
            t_counting = false;
            times.Add(start);
            missed += bHeld ? 0 : 1;
            llAt += lFrames;
            ++buffers;
        }
        times.Finish();
        const double periodNs = lFrames * 1e9 / kRate;
        state.counters["us_per_buffer"] = times.MeanNs() / 1000.0;
        state.counters["period_share"] = times.MeanNs() / periodNs;
        state.counters["p99_us"] = times.P99Ns() / 1000.0;
        state.counters["allocs_per_buffer"] = buffers ? static_cast<double>(g_allocations.load()) / buffers : 0.0;
        state.counters["missed"] = static_cast<double>(missed);
        pGraph->Stop();
        pGraph->SetSyncSource(nullptr);
    }
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    CMidiDoc::SetSourceFactory(nullptr);
    DestroyTransport();
}
} // namespace

BENCHMARK(BM_BusRender)->ArgsProduct({{1, 16, 64, 128}, {64, 441, 1024}})->Unit(benchmark::kMicrosecond);
