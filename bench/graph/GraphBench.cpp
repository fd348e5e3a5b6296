// One render pass of the graph with 1, 16 and 64 sources at 64, 441 and 1024 frames. Each
// source feeds a buffer matcher and a buffer renderer; a pass is every source producing one
// buffer and every renderer handing its held buffer back. The counters report heap
// allocations and blocking lock entries per buffer inside the measured passes (goal: 0).

#include "AllocationCounters.h"
#include "CBufMatcher.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace benchcount;

namespace
{
// FillSample reports success without writing to the sample, so making a signal adds next to
// nothing to the measured pass.
class CBenchSource : public CDxSource
{
public:
    CBenchSource(HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph) : CDxSource(nullptr, phr, pwfx, pGraph) {}
    int GetCopyMode() override { return 3; }
    HRESULT FillSample(IMediaSample*) override { return S_OK; }
};

// One source, matcher and renderer in a row. The fixture holds one reference to each of the three,
// which its destructor releases.
struct Chain
{
    CBenchSource* pSource = nullptr;
    IBaseFilter* pMatcher = nullptr;
    CDxBufRenderer* pRenderer = nullptr;
};

class GraphFixture
{
public:
    // The matcher class is registered first because CoCreateInstance below looks it up by its
    // CLSID.
    GraphFixture(int sources, LONG frames)
    {
        HRESULT hr = S_OK;
        RegisterBufMatcherClass(&m_cookie);
        m_pGraph = std::make_unique<CDxFilterGraph>(&hr);
        m_pGraph->SetBufferFrames(frames);
        // Two channels, interleaved: 441 frames take 882 floats. Every source reads this same
        // block in every pass, so the passes need no input buffers of their own.
        m_input.assign(static_cast<size_t>(frames) * 2, 0.125f);
        CMediaType mt;
        m_pGraph->BuildFloatMediaType(&mt, 2);
        IMemAllocator* pAllocator = nullptr;
        m_pGraph->GetSourceAllocator(&pAllocator);
        for (int i = 0; i < sources; i++)
        {
            Chain chain;
            chain.pSource = new CBenchSource(&hr, reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), m_pGraph.get());
            // The fixture's own reference, given back by the Release in the destructor.
            chain.pSource->AddRef();
            chain.pSource->SetAllocator(pAllocator);
            m_pGraph->CreateBufRenderer(&chain.pRenderer);
            CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&chain.pMatcher));
            m_pGraph->AddFilter(chain.pSource, u"Source");
            m_pGraph->AddFilter(chain.pMatcher, u"BufMatcher");
            m_pGraph->AddFilter(chain.pRenderer, u"Render");
            m_pGraph->ConnectFilters(chain.pSource, 0, chain.pMatcher, 0);
            m_pGraph->ConnectFilters(chain.pMatcher, 0, chain.pRenderer, 0);
            m_chains.push_back(chain);
        }
        pAllocator->Release();
        // One buffer per source and four to spare, so 64 sources get 68. The count is set before
        // the commit, which is when an allocator reserves its memory.
        m_pGraph->SetSourceAllocatorCount(sources + 4);
        m_pGraph->CommitSourceAllocator();
        m_pGraph->CommitRendererAllocator();
        // Each chain is started from the renderer back to the source, so a filter is already
        // running when the one feeding it starts.
        for (Chain& chain : m_chains)
            for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(chain.pRenderer), chain.pMatcher, static_cast<IBaseFilter*>(chain.pSource)})
                pFilter->Run(0);
    }

    ~GraphFixture()
    {
        for (Chain& chain : m_chains)
        {
            // A buffer still held goes back before the filters stop and leave the graph. The graph
            // itself goes only after the last chain, and the class registration after that.
            chain.pRenderer->TakeSample();
            for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(chain.pSource), chain.pMatcher, static_cast<IBaseFilter*>(chain.pRenderer)})
            {
                pFilter->Stop();
                m_pGraph->RemoveFilter(pFilter);
                pFilter->Release();
            }
        }
        m_pGraph.reset();
        CoRevokeClassObject(m_cookie);
    }

    // One render pass; answers the number of buffers that reached a renderer.
    int RenderPass(REFERENCE_TIME t)
    {
        int held = 0;
        LONG frames = m_pGraph->GetBufferFrames();
        // All sources produce before the first renderer is emptied, so with 64 chains up to 64
        // renderers hold a buffer at once.
        for (Chain& chain : m_chains)
            chain.pSource->ProduceBuffer(t, m_input.data(), frames, FALSE);
        for (Chain& chain : m_chains)
        {
            if (chain.pRenderer->HasSample())
            {
                BYTE* pData = nullptr;
                LONG heldFrames = 0;
                chain.pRenderer->GetHeldSample(&pData, &heldFrames);
                benchmark::DoNotOptimize(pData);
                // Empties the renderer for the next pass; the pointer read above is not used after
                // this.
                chain.pRenderer->TakeSample();
                ++held;
            }
        }
        return held;
    }

private:
    DWORD m_cookie = 0;
    std::unique_ptr<CDxFilterGraph> m_pGraph;
    std::vector<Chain> m_chains;
    std::vector<float> m_input;
};
} // namespace

static void BM_RenderPass(benchmark::State& state)
{
    const int sources = static_cast<int>(state.range(0));
    const LONG frames = static_cast<LONG>(state.range(1));
    GraphFixture fixture(sources, frames);
    // What is allocated only on first use falls into this pass, before the counters are zeroed.
    fixture.RenderPass(0); // warm-up
    g_allocations = 0;
    g_lockEntries = 0;
    long buffers = 0;
    long delivered = 0;
    REFERENCE_TIME t = 0;
    for (auto _ : state)
    {
        // Counting is on only around the pass, which keeps the benchmark loop's own work out of
        // the figures.
        t_counting = true;
        delivered += fixture.RenderPass(t);
        t_counting = false;
        // Counts the buffers asked for, while delivered counts those that arrived: 10 passes of 16
        // sources make 160, and the "delivered" ratio is 1.0 if all got through.
        buffers += sources;
        // One millisecond in units of 100 ns, the same step for every frame count.
        t += 10000;
    }
    state.counters["allocs_per_buffer"] = buffers ? static_cast<double>(g_allocations.load()) / buffers : 0.0;
    state.counters["locks_per_buffer"] = buffers ? static_cast<double>(g_lockEntries.load()) / buffers : 0.0;
    state.counters["delivered"] = buffers ? static_cast<double>(delivered) / buffers : 0.0;
    state.counters["buffers_per_s"] = benchmark::Counter(static_cast<double>(buffers), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderPass)->ArgsProduct({{1, 16, 64}, {64, 441, 1024}});
