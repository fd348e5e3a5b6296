// The MIDI-effect chain's render pass (ProcessEvents) with 0, 4 and 16 plug-ins and 0, 64 and
// 2048 events per window, for windows of 64, 441 and 1024 frames at 44.1 kHz and 120 BPM; beside
// it, copying the window's events from queue to queue as often as the chain has stages (the
// least a chain of copying plug-ins can cost). Every plug-in copies its input to its output, as
// a transposer does. With heap allocations and blocking lock entries per window (goal 0).
//
// Counters: ns_window and ns_event are seconds per window and per event (shown with an "n" for
// ns); allocs_window and locks_window are per window.

#include "AllocationCounters.h"
#include "CNivoChain.h"
#include "CNivoEventQueue.h"
#include "ComApi.h"
#include "INivoEventFilter.h"
#include "RenderCheck.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <utility>

namespace
{
// {3C2B77A1-0D5E-4F61-9B0A-5A1E6C7D8E01}
const CLSID CLSID_BenchCopyEffect = {0x3C2B77A1, 0x0D5E, 0x4F61, {0x9B, 0x0A, 0x5A, 0x1E, 0x6C, 0x7D, 0x8E, 0x01}};

// A MIDI effect that hands every event on unchanged.
class CCopyEffect final : public INivoEventFilter
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_INivoEventFilter))
            return E_NOINTERFACE;
        *ppv = static_cast<INivoEventFilter*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }
    HRESULT Connect(IUnknown* pHost) override
    {
        if (pHost)
            pHost->Release();
        return S_OK;
    }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT OnStart(LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnLoop(LONG, LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnStop(LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnEvents(LONG, LONG, INivoEventQueue* pIn, INivoEventQueue* pOut) override
    {
        LONG count = 0;
        pIn->GetCount(&count);
        for (LONG i = 0; i < count; ++i)
        {
            NivoEvent e;
            pIn->GetAt(i, &e);
            pOut->Add(&e);
        }
        return S_OK;
    }
    HRESULT OnInput(INivoDataQueue*, INivoDataQueue*) override { return S_OK; }

private:
    std::atomic<LONG> m_cRef{1};
};

class CCopyEffectFactory final : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
    {
        if (pOuter)
            return CLASS_E_NOAGGREGATION;
        auto* pEffect = new CCopyEffect();
        HRESULT hr = pEffect->QueryInterface(riid, ppv);
        pEffect->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

void RegisterCopyEffect()
{
    static CCopyEffectFactory s_factory;
    static const bool s_registered = [] {
        DWORD cookie = 0;
        return SUCCEEDED(CoRegisterClassObject(CLSID_BenchCopyEffect, &s_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    }();
    (void)s_registered;
}

// The window's ticks at 120 BPM (1920 ticks a second) for its frames at 44.1 kHz.
LONG WindowTicks(LONG frames)
{
    return frames * 1920 / 44100;
}

// The window's events: notes spread over its ticks.
void FillWindow(CNivoEventQueue* pQueue, LONG first, LONG ticks, LONG events)
{
    for (LONG i = 0; i < events; ++i)
    {
        NivoEvent e{};
        e.lKind = NIVO_NOTE;
        e.lTime = first + (ticks > 0 ? i % ticks : 0);
        e.note.bKey = static_cast<BYTE>(36 + i % 48);
        e.note.bVelocity = 100;
        e.note.dwDuration = 120;
        pQueue->Add(&e);
    }
}

void ReportCounters(benchmark::State& state, LONG windows, LONG events)
{
    RENDER_CHECK_COUNTS counts{};
    GetRenderCheckCounts(&counts);
    state.counters["ns_window"] = benchmark::Counter(static_cast<double>(windows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (events > 0)
        state.counters["ns_event"] = benchmark::Counter(static_cast<double>(windows) * events, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_window"] = static_cast<double>(benchcount::g_allocations) / static_cast<double>(windows);
    state.counters["locks_window"] = static_cast<double>(counts.llBlockingWaits) / static_cast<double>(windows);
}

// The windows of a benchmark (events per window: range 1; frames: range 2): each fills the input
// queue and runs fnPass(first tick, last tick, &in, &out), timed and counted, which leaves the
// result in out; then both queues are emptied.
template <typename F>
void RunWindows(benchmark::State& state, F fnPass)
{
    const LONG events = static_cast<LONG>(state.range(1));
    const LONG ticks = WindowTicks(static_cast<LONG>(state.range(2)));
    CNivoEventQueue* pIn = nullptr;
    CNivoEventQueue* pOut = nullptr;
    CNivoEventQueue::Create(nullptr, 4096, &pIn);
    CNivoEventQueue::Create(nullptr, 4096, &pOut);
    LONG first = 0;
    // Warm-up: the queues reach their size.
    for (int n = 0; n < 16; ++n)
    {
        FillWindow(pIn, first, ticks, events);
        fnPass(first, first + ticks - 1, &pIn, &pOut);
        pIn->Clear();
        pOut->Clear();
    }
    benchcount::g_allocations = 0;
    ResetRenderCheckCounts();
    LONG windows = 0;
    for (auto _ : state)
    {
        FillWindow(pIn, first, ticks, events);
        benchcount::t_counting = true;
        {
            CRenderScope scope;
            fnPass(first, first + ticks - 1, &pIn, &pOut);
        }
        benchcount::t_counting = false;
        benchmark::DoNotOptimize(pOut->GetCount());
        pIn->Clear();
        pOut->Clear();
        first += ticks;
        ++windows;
    }
    ReportCounters(state, windows, events);
    pIn->Release();
    pOut->Release();
}

void BM_NivoChainProcessEvents(benchmark::State& state)
{
    const LONG plugIns = static_cast<LONG>(state.range(0));
    RegisterCopyEffect();
    auto* pChain = new CNivoChain();
    for (LONG i = 0; i < plugIns; ++i)
    {
        CNivoFilterWrap* pWrap = nullptr;
        if (FAILED(CNivoFilterWrap::Create(CLSID_BenchCopyEffect, u"Copy", nullptr, &pWrap)) || FAILED(pChain->AppendPlugIn(pWrap)))
        {
            state.SkipWithError("the copying effect could not join the chain");
            pChain->Destroy();
            return;
        }
    }
    RunWindows(state, [pChain](LONG first, LONG last, CNivoEventQueue** ppIn, CNivoEventQueue** ppOut) {
        pChain->ProcessEvents(first, last, ppIn, ppOut);
    });
    pChain->Destroy();
}
BENCHMARK(BM_NivoChainProcessEvents)->ArgsProduct({{0, 4, 16}, {0, 64, 2048}, {64, 441, 1024}});

// The same windows copied from queue to queue once per plug-in (once for an empty chain).
void BM_NivoChainQueueCopies(benchmark::State& state)
{
    const LONG stages = state.range(0) > 0 ? static_cast<LONG>(state.range(0)) : 1;
    CCopyEffect* pCopy = new CCopyEffect();
    RunWindows(state, [pCopy, stages](LONG first, LONG last, CNivoEventQueue** ppIn, CNivoEventQueue** ppOut) {
        for (LONG i = 0; i < stages; ++i)
        {
            pCopy->OnEvents(first, last, *ppIn, *ppOut);
            (*ppIn)->Clear();
            std::swap(*ppIn, *ppOut);
        }
        std::swap(*ppIn, *ppOut);
    });
    pCopy->Release();
}
BENCHMARK(BM_NivoChainQueueCopies)->ArgsProduct({{0, 4, 16}, {0, 64, 2048}, {64, 441, 1024}});
} // namespace
