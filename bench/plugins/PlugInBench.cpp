// The effect plug-ins' per-block processing: CPanmix::Process at unity, with a pan/width
// matrix, gliding toward new settings and under automation (through the filter's Receive, with
// its change points), and CPhaser::Process, at 441 and 1024 frames. Counters: nanoseconds per
// frame, the share of the buffer period (44.1 kHz) one block takes, and heap allocations per
// block inside the measured loop (goal: 0).

#include "CFilter.h"
#include "CFilterInputPin.h"
#include "CMediaParams.h"
#include "CMediaSample.h"
#include "CPhaserFilter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// The replaced allocation functions below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// Set only around the measured call and kept per thread, so setup, the benchmark library's own
// work and other threads add nothing to g_allocations.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (t_counting)
        ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Replaced as well, so that a nothrow request is counted once and reports failure as null instead
// of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (t_counting)
        ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
constexpr DWORD kRate = 44100;

// A sample over its own memory whose count never frees it.
class CBenchSample : public CMediaSample
{
public:
    // The base is built before m_data, so it starts with no memory and gets the pointer in the
    // body. A frame is two 4-byte floats: 441 frames make 882 values and 3,528 bytes.
    explicit CBenchSample(LONG frames) : CMediaSample(u"CBenchSample", nullptr, nullptr, nullptr, 0), m_data(static_cast<size_t>(frames) * 2)
    {
        SetPointer(reinterpret_cast<BYTE*>(m_data.data()), frames * 8);
        SetActualDataLength(frames * 8);
        for (size_t i = 0; i < m_data.size(); ++i)
            m_data[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    }
    // The counts are fixed because the sample lives on the benchmark's stack: no number of
    // releases can delete it, and it must outlive the calls that use it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

private:
    std::vector<float> m_data;
};

// A rate with kInvert gives time divided by the value. If 1,000 blocks of 441 frames take 4.41 ms,
// that is 441,000 frames at 10 ns each, and against 10 s of audio a period share of 0.000441.
void Report(benchmark::State& state, LONG frames, long allocations)
{
    const double blocks = static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = benchmark::Counter(blocks * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["period_share"] = benchmark::Counter(blocks * (static_cast<double>(frames) / kRate),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / blocks;
}

// The values travel as the second benchmark argument, so the output names the cases 0 to 3.
enum PanmixCase
{
    kUnity,
    kMatrix,
    kGlide,
    kAutomated
};

void BM_PanmixProcess(benchmark::State& state)
{
    const LONG frames = static_cast<LONG>(state.range(0));
    const PanmixCase which = static_cast<PanmixCase>(state.range(1));
    HRESULT hr = S_OK;
    CFilter* filter = static_cast<CFilter*>(static_cast<CBaseFilter*>(CFilter::CreateInstance(nullptr, &hr)));
    // The object starts with a count of zero; this reference keeps it alive until the matching
    // release at the end.
    static_cast<CBaseFilter*>(filter)->NonDelegatingAddRef();
    // Format tag 3 is IEEE float: two channels of 32 bits make 8-byte frames and 352,800 bytes a
    // second.
    WAVEFORMATEX wfx{3, 2, kRate, kRate * 8, 8, 32, 0};
    *filter->GetInputFormat() = wfx;
    *filter->GetOutputFormat() = wfx;
    CMediaParams* params = filter->GetMediaParams();
    params->SetSampleRate(kRate);
    filter->AllocateResources();
    if (which == kMatrix)
    {
        params->SetParam(PANMIX_PAN, 12.0f);
        params->SetParam(PANMIX_WIDTH, 70.0f);
    }
    if (which == kAutomated)
    {
        // A ramp of the volume and the pan over an hour: every block has the 20 ms grid.
        MP_ENVELOPE_SEGMENT volume = {0, 36000000000LL, 20.0f, 100.0f, MP_CURVE_LINEAR, 0};
        // Times are in units of 100 ns, so 36,000,000,000 of them are 3,600 seconds. The 1 in each
        // AddEnvelope call is the number of segments.
        MP_ENVELOPE_SEGMENT pan = {0, 36000000000LL, -45.0f, 45.0f, MP_CURVE_LINEAR, 0};
        params->AddEnvelope(PANMIX_VOLUME, 1, &volume);
        params->AddEnvelope(PANMIX_PAN, 1, &pan);
    }
    CBenchSample sample(frames);
    // One buffer serves as both input and output, so each block works on what the previous one
    // left in the sample.
    AudioBuffer d{frames, 0, &sample, 0};
    LONGLONG position = 0;
    bool flip = false;
    // The benchmarks here share this count, so each run starts it at zero, after its setup.
    g_allocations = 0;
    for (auto _ : state)
    {
        if (which == kGlide)
        {
            // New settings every block: the coefficients never settle.
            state.PauseTiming();
            // The volume goes 90, 40, 90 from block to block. Neither the timer nor the allocation
            // count runs here, so the cost of setting the parameter stays out of both.
            params->SetParam(PANMIX_VOLUME, flip ? 40.0f : 90.0f);
            flip = !flip;
            state.ResumeTiming();
        }
        t_counting = true;
        // Automation is measured from the filter's receiving side, with the sample alone; the
        // other cases call Process directly and supply the position themselves.
        if (which == kAutomated)
            filter->ReceiveSample(&sample);
        else
            filter->Process(position, &d, &d);
        t_counting = false;
        position += frames;
    }
    Report(state, frames, g_allocations.load());
    // The filter goes while the sample, a local of this function, still exists.
    static_cast<CBaseFilter*>(filter)->NonDelegatingRelease();
}
BENCHMARK(BM_PanmixProcess)->ArgsProduct({{441, 1024}, {kUnity, kMatrix, kGlide, kAutomated}})->ArgNames({"frames", "case"});

void BM_PhaserProcess(benchmark::State& state)
{
    const LONG frames = static_cast<LONG>(state.range(0));
    HRESULT hr = S_OK;
    CPhaserFilter* filter = static_cast<CPhaserFilter*>(static_cast<CBaseFilter*>(CPhaserFilter::CreateInstance(nullptr, &hr)));
    static_cast<CBaseFilter*>(filter)->NonDelegatingAddRef();
    WAVEFORMATEX wfx{3, 2, kRate, kRate * 8, 8, 32, 0};
    *static_cast<CPhaser*>(filter)->GetInputFormat() = wfx;
    *static_cast<CPhaser*>(filter)->GetOutputFormat() = wfx;
    filter->GetMediaParams()->SetSampleRate(kRate);
    filter->UpdateSampleRate();
    filter->RefreshParams();
    // Input and output are separate, so the phaser does not feed on its own last block as the
    // in-place panmix run does.
    CBenchSample in(frames), out(frames);
    OrbiBuffer input{frames, 0, -1, &in, 0};
    OrbiBuffer output{frames, 0, 1, &out, 0};
    LONGLONG position = 0;
    g_allocations = 0;
    for (auto _ : state)
    {
        t_counting = true;
        filter->Process(position, &input, &output, 1, 0, nullptr);
        t_counting = false;
        position += frames;
    }
    Report(state, frames, g_allocations.load());
    static_cast<CBaseFilter*>(filter)->NonDelegatingRelease();
}
BENCHMARK(BM_PhaserProcess)->Arg(441)->Arg(1024)->ArgName("frames");
} // namespace
