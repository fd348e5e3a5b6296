// The tracks' part of a render pass through the document's graph: each track's instrument (the
// test synth at a constant level) through its output branch's effect chain into the main bus's sum mixer, its chain
// and the renderer "Render". Cases: 64 tracks without effects (the 64-input sum mixer), and one
// track with chains of 0, 4 and 16 gain effects, at 64, 441 and 1024 frames. A pass is every
// connected source producing one buffer and the mix taken at "Render". Counters: ns per frame,
// heap allocations and blocking lock entries per pass (goal: 0).

#include "AllocationCounters.h"
#include "CChainHost.h"
#include "CCommandHistory.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "COutputBranch.h"
#include "CTrack.h"
#include "CTransport.h"
#include "FilterHarness.h"
#include "TestPlugIns.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace benchcount;

namespace
{
// The graph's sources produce silence: the synths make the sound.
HRESULT CreateSilentSource(CDxFilterGraph* pGraph, CDxSource** ppSource)
{
    *ppSource = FilterHarness::CreateSource<FilterHarness::CConstantSource>(pGraph, 0.0f);
    return S_OK;
}

void BM_TracksThroughChains(benchmark::State& state)
{
    const int nTracks = static_cast<int>(state.range(0));
    const int nEffects = static_cast<int>(state.range(1));
    const LONG lFrames = static_cast<LONG>(state.range(2));
    testplugins::RegisterTestPlugIns();
    CMidiDoc::SetSourceFactory(&CreateSilentSource);
    CMidiDoc::ResetIdCounters();
    CDxFilterGraph* pGraph = GetTransport() ? GetTransport()->GetFilterGraph() : nullptr;
    CMidiDoc* pDoc = nullptr;
    if (!pGraph || CMidiDoc::CreateMidiDoc(&pDoc) != S_OK)
    {
        state.SkipWithError("no engine graph or document");
        return;
    }
    pGraph->SetBufferFrames(lFrames);
    for (int i = 0; i < nTracks; ++i)
    {
        CTrack* pTrack = nullptr;
        CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", &pTrack);
        pDoc->AddTrack(pTrack, nullptr);
        // A constant level, so that every buffer is sound to mix (silence is only marked).
        if (ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter()))
        {
            pSynth->SetLevel(0, 0.01f);
            pSynth->Release();
        }
        auto* pHost = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
        for (int e = 0; e < nEffects; ++e)
            pHost->InsertEffect(e, CLSID_TestGain, u"Gain");
    }
    static FilterHarness::CStillClock s_clock;
    CMainBus* pMain = CMainBus::Of(pDoc);
    if (FAILED(pDoc->RebuildTopology()) || !pMain || !pMain->GetBufRenderer())
    {
        state.SkipWithError("rebuild failed");
        CMidiDoc::ReleaseMidiDoc(&pDoc);
        return;
    }
    pGraph->SetSourceAllocatorCount(nTracks + 8);
    pGraph->CommitSourceAllocator();
    pGraph->CommitRendererAllocator();
    pGraph->SetSyncSource(&s_clock);
    pGraph->Run();
    CDxBufRenderer* pRenderer = pMain->GetBufRenderer();
    std::vector<CDxSource*> sources;
    for (CDxSource* pSource : pDoc->GetSourcePool())
    {
        if (pSource->IsConnected())
            sources.push_back(pSource);
    }
    REFERENCE_TIME t = 0;
    auto pass = [&] {
        for (CDxSource* pSource : sources)
            pSource->ProduceBuffer(t, nullptr, lFrames, FALSE);
        long lHeld = 0;
        if (pRenderer->HasSample())
        {
            pRenderer->TakeSample();
            lHeld = 1;
        }
        t += static_cast<REFERENCE_TIME>(lFrames) * 10000000 / 44100;
        return lHeld;
    };
    pass();   // warm-up
    g_allocations = 0;
    g_lockEntries = 0;
    long lPasses = 0;
    long lDelivered = 0;
    for (auto _ : state)
    {
        t_counting = true;
        lDelivered += pass();
        t_counting = false;
        ++lPasses;
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(lPasses) * lFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_pass"] = lPasses ? static_cast<double>(g_allocations.load()) / lPasses : 0.0;
    state.counters["locks_per_pass"] = lPasses ? static_cast<double>(g_lockEntries.load()) / lPasses : 0.0;
    state.counters["delivered"] = lPasses ? static_cast<double>(lDelivered) / lPasses : 0.0;
    pGraph->Stop();
    pGraph->SetSyncSource(nullptr);
    GetCommandHistory()->Clear();
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    DestroyTransport();
    CMidiDoc::SetSourceFactory(nullptr);
    testplugins::RevokeTestPlugIns();
}
} // namespace

BENCHMARK(BM_TracksThroughChains)
    ->ArgsProduct({{64}, {0}, {64, 441, 1024}})
    ->ArgsProduct({{1}, {0, 4, 16}, {64, 441, 1024}})
    ->ArgNames({"tracks", "effects", "frames"});
