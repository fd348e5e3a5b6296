// The arpeggiator's render pass (OnEvents) per window of 441 frames' worth of ticks at 120 BPM,
// with 1, 8 and 32 held notes at Rate 11 (sixteenths) and Rate 21 (1/48 of a quarter); the live
// pass (OnInput) per record; with heap allocations and blocking lock entries per window after
// warm-up (goal 0; the media parameters' envelope reads are the known exception, see
// engine/README.md).
//
// Counters: ns_window is seconds per window (shown with an "n" for ns); allocs_window and
// locks_window are per window.

#include "AllocationCounters.h"
#include "CArpeggiator.h"
#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "INivoMeterMap.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"
#include "MedParam.h"
#include "RenderCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// 120 BPM in 4/4, 960 ticks per quarter, 44,100 frames a second.
class CBenchHost final : public INivoTempoMap, public INivoMeterMap, public INivoTimeConverter
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoTempoMap))
            *ppv = static_cast<INivoTempoMap*>(this);
        else if (IsEqualIID(riid, IID_INivoMeterMap))
            *ppv = static_cast<INivoMeterMap*>(this);
        else if (IsEqualIID(riid, IID_INivoTimeConverter))
            *ppv = static_cast<INivoTimeConverter*>(this);
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    LONG TicksToMs(LONG tick) override { return tick * 60000 / (960 * 120); }
    LONG MsToTicks(LONG ms) override { return ms * 960 * 120 / 60000; }
    LONG GetTicksPerQuarter() override { return 960; }
    LONG GetTempoIndexAt(LONG) override { return 0; }
    LONG GetTempoCount() override { return 1; }
    HRESULT GetTempoAt(LONG, LONG* pTick, LONG* pTempo) override
    {
        *pTick = 0;
        *pTempo = 12000;
        return S_OK;
    }
    HRESULT TicksToMbt(LONG tick, LONG* pMeasure, LONG* pBeat, LONG* pTick) override
    {
        *pMeasure = tick / 3840 + 1;
        *pBeat = tick % 3840 / 960 + 1;
        *pTick = tick % 960;
        return S_OK;
    }
    LONG MbtToTicks(LONG measure, LONG beat, LONG tick) override { return (measure - 1) * 3840 + (beat - 1) * 960 + tick; }
    LONG GetMeterIndexAt(LONG) override { return 0; }
    LONG GetMeterCount() override { return 1; }
    HRESULT GetMeterChangeAt(LONG, LONG* pTick, LONG* pBeats, LONG* pExponent) override
    {
        *pTick = 0;
        *pBeats = 4;
        *pExponent = 2;
        return S_OK;
    }
    HRESULT ConvertTime(NivoTime* t, LONG target) override
    {
        // 1920 ticks a second at 120 BPM.
        const double seconds = t->format == NIVO_TIME_SAMPLES ? t->samples / 44100.0 : t->ticks / 1920.0;
        t->format = target;
        if (target == NIVO_TIME_SAMPLES)
            t->samples = std::llround(seconds * 44100.0);
        else
            t->ticks = static_cast<LONG>(std::llround(seconds * 1920.0));
        return S_OK;
    }
};

// 441 frames at 44.1 kHz and 120 BPM: 19.2 ticks; windows of 19 and 20 ticks in turn.
LONG WindowEnd(LONG first, int n)
{
    return first + ((n & 1) != 0 ? 19 : 18);
}

// A connected, enabled arpeggiator and its parameters (one reference each; the caller releases).
CArpeggiator* MakeArpeggiator(CBenchHost* pHost, IMediaParams** ppParams)
{
    CArpeggiator* pArp = nullptr;
    CArpeggiator::CreateInstance(&pArp);
    pArp->SetSampleRate(44100);
    pArp->Connect(static_cast<INivoTempoMap*>(pHost));
    pArp->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(ppParams));
    (*ppParams)->SetParam(ARP_ENABLED, 1);
    return pArp;
}

void BM_ArpeggiatorRender(benchmark::State& state)
{
    const int held = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    CBenchHost host;
    IMediaParams* pParams = nullptr;
    CArpeggiator* pArp = MakeArpeggiator(&host, &pParams);
    pParams->SetParam(ARP_SHAPE, 3);
    pParams->SetParam(ARP_OCTAVES, 3);
    pParams->SetParam(ARP_RATE, static_cast<float>(rate));
    pParams->SetParam(ARP_FLAM, 20);
    CNivoEventQueue* pIn = nullptr;
    CNivoEventQueue* pOut = nullptr;
    CNivoEventQueue::Create(nullptr, 4096, &pIn);
    CNivoEventQueue::Create(nullptr, 4096, &pOut);
    for (int i = 0; i < held; ++i)
    {
        NivoEvent e{};
        e.lKind = NIVO_NOTE;
        e.note.bKey = static_cast<BYTE>(36 + i * 2);
        e.note.bVelocity = 100;
        e.note.dwDuration = 0x7FFFFFF;
        pIn->Add(&e);
    }
    pArp->OnStart(0, nullptr);
    LONG first = 0;
    int n = 0;
    // Warm-up: the held notes go in, the queues reach their size.
    for (; n < 64; ++n)
    {
        pOut->Clear();
        pArp->OnEvents(first, WindowEnd(first, n), pIn, pOut);
        pIn->Clear();
        first = WindowEnd(first, n) + 1;
    }
    benchcount::g_allocations = 0;
    ResetRenderCheckCounts();
    LONG windows = 0;
    for (auto _ : state)
    {
        pOut->Clear();
        benchcount::t_counting = true;
        CRenderScope scope;
        pArp->OnEvents(first, WindowEnd(first, n), pIn, pOut);
        benchcount::t_counting = false;
        first = WindowEnd(first, n) + 1;
        ++n;
        ++windows;
        benchmark::DoNotOptimize(pOut->GetCount());
    }
    RENDER_CHECK_COUNTS counts{};
    GetRenderCheckCounts(&counts);
    state.counters["ns_window"] = benchmark::Counter(static_cast<double>(windows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_window"] = static_cast<double>(benchcount::g_allocations) / static_cast<double>(windows);
    state.counters["locks_window"] = static_cast<double>(counts.llBlockingWaits) / static_cast<double>(windows);
    pParams->Release();
    pArp->Disconnect();
    pArp->Release();
    pIn->Release();
    pOut->Release();
}
BENCHMARK(BM_ArpeggiatorRender)->ArgsProduct({{1, 8, 32}, {11, 21}});

// The live pass: 64 note records per call through OnInput into the ring and on to the output,
// drained by a render window now and then.
void BM_ArpeggiatorLiveInput(benchmark::State& state)
{
    CBenchHost host;
    IMediaParams* pParams = nullptr;
    CArpeggiator* pArp = MakeArpeggiator(&host, &pParams);
    pParams->SetParam(ARP_CHORD_MIX, 25);
    CNivoDataQueue* pIn = CNivoDataQueue::Create();
    CNivoDataQueue* pOut = CNivoDataQueue::Create();
    CNivoEventQueue* pEmpty = nullptr;
    CNivoEventQueue* pEvents = nullptr;
    CNivoEventQueue::Create(nullptr, 4096, &pEmpty);
    CNivoEventQueue::Create(nullptr, 4096, &pEvents);
    for (int i = 0; i < 64; ++i)
    {
        const NivoData d{0, static_cast<DWORD>((i & 1) ? 0x80 : 0x90) | static_cast<DWORD>(48 + i / 2) << 8 | 100u << 16};
        pIn->Add(&d);
    }
    pArp->OnStart(0, nullptr);
    benchcount::g_allocations = 0;
    ResetRenderCheckCounts();
    LONG first = 0;
    long records = 0;
    for (auto _ : state)
    {
        pOut->Clear();
        benchcount::t_counting = true;
        pArp->OnInput(pIn, pOut);
        benchcount::t_counting = false;
        records += 64;
        // The render pass drains the ring (not timed).
        state.PauseTiming();
        pEvents->Clear();
        pArp->OnEvents(first, first + 18, pEmpty, pEvents);
        first += 19;
        state.ResumeTiming();
    }
    state.counters["ns_record"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_call"] = static_cast<double>(benchcount::g_allocations) / static_cast<double>(state.iterations());
    state.counters["dropped"] = static_cast<double>(pArp->GetDroppedInputCount());
    pParams->Release();
    pArp->Disconnect();
    pArp->Release();
    pIn->Release();
    pOut->Release();
    pEmpty->Release();
    pEvents->Release();
}
BENCHMARK(BM_ArpeggiatorLiveInput);
} // namespace
