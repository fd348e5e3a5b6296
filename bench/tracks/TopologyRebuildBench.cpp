// The document's graph topology rebuilt in one pass, as the engine's update does after an edit:
// 16 and 128 tracks of the null synth, each output through its effect chain into the main bus's
// sum mixer. Every iteration marks every track's connections and chains dirty and rebuilds; the
// time per rebuild is the figure (ms).

#include "BenchDocument.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_RebuildTopology(benchmark::State& state)
{
    CMidiDoc* pDoc = benchcount::MakeBenchDocument(state);
    if (!pDoc)
        return;
    std::vector<CTrack*> tracks;
    for (int i = 0; i < state.range(0); ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack)) ||
            pDoc->AddTrack(pTrack, nullptr) != S_OK)
        {
            state.SkipWithError("no track");
            break;
        }
        tracks.push_back(pTrack);
    }
    pDoc->RebuildTopology();
    for (auto _ : state)
    {
        for (CTrack* pTrack : tracks)
            pTrack->InvalidateGraph();
        pDoc->InvalidateTopology();
        HRESULT hr = pDoc->RebuildTopology();
        if (hr != S_OK)
        {
            state.SkipWithError(FAILED(hr) ? "rebuild failed" : "nothing was rebuilt");
            break;
        }
    }
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    DestroyTransport();
}
} // namespace

BENCHMARK(BM_RebuildTopology)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
