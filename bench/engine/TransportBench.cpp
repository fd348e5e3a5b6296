// The engine's render pass as a sound card calls it: one device buffer per iteration on a
// virtual card (buffers one after the other, as fast as they go), with 1, 16 and 64 sources at
// 64, 441 and 1024 frames, into 16-bit and packed 24-bit output. Counters: ns per frame, the
// real-time factor (buffer duration over the time it took), the 99th percentile of the time per
// buffer, heap allocations and blocking lock entries per buffer (goal: 0).
// Also: the resampler's frames per second, and the longest wait of the audio recorder's
// per-buffer write for the disk cache lock while the disk thread flushes the take files.

#include "AllocationCounters.h"
#include "BufferTimes.h"
#include "AudioDevices.h"
#include "CAudioRenderer.h"
#include "CAppConfig.h"
#include "CAudResampler.h"
#include "CAudioRecorder.h"
#include "CBufMatcher.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CardEndpoint.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "EngineClasses.h"
#include "IBufMatcherControl.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "VirtualCardRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <vector>

using namespace benchcount;

namespace
{
class CBenchSource : public CDxSource
{
public:
    CBenchSource(HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph, float fLevel)
        : CDxSource(nullptr, phr, pwfx, pGraph), m_fLevel(fLevel)
    {
    }
    int GetCopyMode() override { return 0; }
    HRESULT FillSample(IMediaSample* pSample) override
    {
        BYTE* pData = nullptr;
        if (FAILED(pSample->GetPointer(&pData)))
            return E_FAIL;
        auto* p = reinterpret_cast<float*>(pData);
        const LONG n = pSample->GetActualDataLength() / 4;
        for (LONG i = 0; i < n; ++i)
            p[i] = m_fLevel;
        return S_OK;
    }

private:
    float m_fLevel;
};

// The engine on a virtual WDM card, a document, and a graph of n sources: the first through
// the main bus's matcher into "Render", the others into matchers and renderers of their own.
class CEngineFixture
{
public:
    CEngineFixture(int nSources, LONG lFrames, int nBits, BOOL bInput = FALSE, float fLevel = 0.25f)
    {
        RegisterEngineClasses();
        RegisterAudioDevices();
        RegisterBufMatcherClass(&m_dwCookie);
        CAppConfig* pConfig = GetAppConfig();
        pConfig->SetDriverType(0);
        pConfig->SetDisableDSound(1);
        pConfig->SetDisableAsio(1);
        pConfig->SetSampleRate(44100);
        pConfig->SetBitDepth(nBits);
        pConfig->Set24BitMode(0);
        // BufferMsec gives MulDiv(ms, 44100, 1000) frames: set the frames through the profile.
        pConfig->SetBufferMsec(std::max<LONG>(2, static_cast<LONG>(std::lround(lFrames * 1000.0 / 44100.0))));
        m_card.SetClock(CVirtualSoundCard::kOnDemand);
        VirtualCardEndpoint out = enginetest::Endpoint(u"Speakers", 0x300);
        const int nIndex = nBits == 16 ? 8 : 9;
        out.profile.Min[nIndex] = out.profile.Max[nIndex] = lFrames;
        m_card.AddOutput(out);
        m_card.AddInput(enginetest::Endpoint(u"Line In", 0x300));
        if (bInput)
        {
            pConfig->SetWDMInput(u"Line In");
            m_card.CaptureFromMemory(std::vector<BYTE>(static_cast<size_t>(lFrames) * 4 * 64, 0x11), TRUE);
        }
        else
        {
            pConfig->SetWDMInput(u"");
        }
        InstallVirtualCard(kVirtualCardWdm, &m_card);
        CWDMAudio(nullptr, pConfig).Profile();
        m_pTransport = GetTransport();
        m_pTransport->Init(FALSE);
        CMidiDoc::ResetIdCounters();
        CMidiDoc::CreateMidiDoc(&m_pDoc);
        CMidiDoc::SetOpenDocument(m_pDoc);
        if (bInput)
        {
            m_project = std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(m_project);
            m_pDoc->SetPathName(WindowsPathFromHost(m_project.string().c_str()).c_str());
        }
        m_pTransport->UpdateEngine();
        CDxFilterGraph* pGraph = m_pTransport->GetFilterGraph();
        pGraph->Stop();
        CMediaType mt;
        pGraph->BuildFloatMediaType(&mt, 2);
        IMemAllocator* pAllocator = nullptr;
        pGraph->GetSourceAllocator(&pAllocator);
        for (int i = 0; i < nSources; ++i)
        {
            HRESULT hr = S_OK;
            Chain chain;
            chain.pSource = new CBenchSource(&hr, reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), pGraph, fLevel);
            chain.pSource->AddRef();
            chain.pSource->SetAllocator(pAllocator);
            pGraph->CreateBufRenderer(&chain.pRenderer);
            CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&chain.pMatcher));
            pGraph->AddFilter(chain.pSource, u"src");
            pGraph->AddFilter(chain.pMatcher, i == 0 ? u"MainBusBufMatcher" : u"BufMatcher");
            pGraph->AddFilter(chain.pRenderer, i == 0 ? u"Render" : u"Renderer");
            pGraph->ConnectFilters(chain.pSource, 0, chain.pMatcher, 0);
            pGraph->ConnectFilters(chain.pMatcher, 0, chain.pRenderer, 0);
            chain.pSource->AddRef();
            m_pDoc->GetSourcePool().push_back(chain.pSource);
            m_chains.push_back(chain);
        }
        pAllocator->Release();
        pGraph->SetSourceAllocatorCount(nSources + 8);
        pGraph->CommitSourceAllocator();
        pGraph->CommitRendererAllocator();
        IBufMatcherControl* pControl = nullptr;
        m_chains[0].pMatcher->QueryInterface(IID_IBufMatcherControl, reinterpret_cast<void**>(&pControl));
        CMainBus::Of(m_pDoc)->SetOutputFilters(pControl, m_chains[0].pRenderer);
        pControl->Release();
        m_pTransport->LocateAndRestart(0, TRUE);
        m_pTransport->SetLoop(0, 3840 * 4, TRUE, FALSE);
    }

    ~CEngineFixture()
    {
        m_pTransport->Stop();
        m_pTransport->CloseAudioDevice();
        CDxFilterGraph* pGraph = m_pTransport->GetFilterGraph();
        pGraph->Stop();
        for (Chain& chain : m_chains)
        {
            chain.pRenderer->TakeSample();
            for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(chain.pSource), chain.pMatcher, static_cast<IBaseFilter*>(chain.pRenderer)})
                pGraph->RetireFilter(pFilter);
        }
        pGraph->RemoveRetiredFilters();
        pGraph->ReleaseRetiredFilters();
        CMainBus::Of(m_pDoc)->SetOutputFilters(nullptr, nullptr);
        m_pDoc->ReleaseEngineFilters();
        for (Chain& chain : m_chains)
        {
            chain.pSource->Release();
            chain.pMatcher->Release();
            chain.pRenderer->Release();
        }
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        DestroyTransport();
        InstallVirtualCard(kVirtualCardWdm, nullptr);
        CoRevokeClassObject(m_dwCookie);
        if (!m_project.empty())
            std::filesystem::remove_all(m_project);
    }

    CTransport* Transport() const { return m_pTransport; }
    CMidiDoc* Document() const { return m_pDoc; }
    CVirtualSoundCard& Card() { return m_card; }

private:
    struct Chain
    {
        CBenchSource* pSource = nullptr;
        IBaseFilter* pMatcher = nullptr;
        CDxBufRenderer* pRenderer = nullptr;
    };

    DWORD m_dwCookie = 0;
    CVirtualSoundCard m_card;
    CTransport* m_pTransport = nullptr;
    CMidiDoc* m_pDoc = nullptr;
    std::vector<Chain> m_chains;
    std::filesystem::path m_project;
};

// The CPU time of a clock, in nanoseconds.
double CpuNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Times one buffer per iteration; the counters of the whole run. Besides the wall time (which on
// a loaded machine is mostly the hand-over to the card's thread), the CPU time the other threads
// of the process took per buffer: the card's render thread, with the engine's few helpers.
void RunBuffers(benchmark::State& state, CEngineFixture& fixture, LONG lFrames)
{
    fixture.Card().RunBuffers(50);   // warm-up
    const double processStart = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = CpuNs(CLOCK_THREAD_CPUTIME_ID);
    BufferTimes times;
    g_allocations = 0;
    g_lockEntries = 0;
    long buffers = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        t_counting = true;
        fixture.Card().RunBuffers(1);
        t_counting = false;
        times.Add(start);
        ++buffers;
    }
    times.Finish();
    const double otherNs =
        (CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processStart) - (CpuNs(CLOCK_THREAD_CPUTIME_ID) - threadStart);
    state.counters["render_cpu_us"] = buffers ? otherNs / 1000.0 / static_cast<double>(buffers) : 0.0;
    const double mean = times.MeanNs();
    const double bufferNs = lFrames * 1e9 / 44100.0;
    state.counters["ns_per_frame"] = mean / lFrames;
    state.counters["realtime_factor"] = mean > 0 ? bufferNs / mean : 0.0;
    state.counters["p99_us"] = times.P99Ns() / 1000.0;
    state.counters["allocs_per_buffer"] = buffers ? static_cast<double>(g_allocations.load()) / buffers : 0.0;
    state.counters["locks_per_buffer"] = buffers ? static_cast<double>(g_lockEntries.load()) / buffers : 0.0;
    state.counters["silent"] = fixture.Transport()->GetSilentBufferCount();
}
} // namespace

static void BM_Render(benchmark::State& state)
{
    const int nSources = static_cast<int>(state.range(0));
    const LONG lFrames = static_cast<LONG>(state.range(1));
    const int nBits = static_cast<int>(state.range(2));
    CEngineFixture fixture(nSources, lFrames, nBits);
    fixture.Transport()->Play();
    RunBuffers(state, fixture, lFrames);
}
BENCHMARK(BM_Render)->ArgsProduct({{1, 16, 64}, {64, 441, 1024}, {16, 24}});

// The stopped program's pass: a project of n tracks, each with a row of 8 placed patterns of 16
// notes, standing stopped (its one source silent: nothing sounds) at 256 frames. After the quiet
// gate has let the graph go (1 s of silence), what each pass still costs: the goal is next to
// nothing, whatever the size of the project.
static void BM_RenderStopped(benchmark::State& state)
{
    const int nTracks = static_cast<int>(state.range(0));
    const LONG lFrames = 256;
    CEngineFixture fixture(1, lFrames, 16, FALSE, 0.0f);
    CMidiDoc* pDoc = fixture.Document();
    CPattern* pPattern = nullptr;
    CPattern::Create(0, PATTERN_MIDI, &pPattern);
    pPattern->SetDuration(3840);
    for (LONG i = 0; i < 16; ++i)
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(i * 240);
        note.note.bKey = static_cast<BYTE>(48 + i);
        note.note.bVelocity = 100;
        note.note.dwDuration = 120;
        pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
    }
    pDoc->AddPattern(pPattern, nullptr);
    for (int t = 0; t < nTracks; ++t)
    {
        CTrack* pTrack = nullptr;
        CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack);
        pDoc->AddTrack(pTrack, nullptr);
        for (LONG p = 0; p < 8; ++p)
        {
            CPatternInstance instance(pPattern);
            instance.SetEnd((p + 1) * 3840);
            instance.SetStart(p * 3840);
            pTrack->AddPatternInstance(instance, FALSE, nullptr);
        }
    }
    fixture.Transport()->UpdateEngine();
    // Past the quiet time (1 s at 44100 Hz is 173 buffers of 256).
    fixture.Card().RunBuffers(400);
    const LONGLONG llSkippedBefore = fixture.Transport()->GetAudioRenderer()->GetQuietGate().GetSkippedWindows();
    RunBuffers(state, fixture, lFrames);
    state.counters["skipped_windows"] =
        static_cast<double>(fixture.Transport()->GetAudioRenderer()->GetQuietGate().GetSkippedWindows() - llSkippedBefore);
}
BENCHMARK(BM_RenderStopped)->Arg(0)->Arg(16)->Arg(128);

static void BM_Resampler(benchmark::State& state)
{
    CAudResampler resampler;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = 32;
    wfx.nBlockAlign = 8;
    wfx.nAvgBytesPerSec = 44100 * 8;
    resampler.Setup(&wfx, static_cast<DWORD>(state.range(0)));
    std::vector<float> block(2 * 1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(std::sin(i * 0.01));
    long frames = 0;
    for (auto _ : state)
    {
        int n = 0;
        float* pOut = nullptr;
        resampler.Process(1024, block.data(), &n, &pOut);
        benchmark::DoNotOptimize(pOut);
        frames += 1024;
    }
    state.counters["input_frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resampler)->Arg(48000)->Arg(88200)->Arg(32000);

// Recording: the render thread writes every buffer into a take file under the disk cache lock,
// while the disk thread flushes the files' halves under it.
static void BM_RecordWriteCapture(benchmark::State& state)
{
    const LONG lFrames = 441;
    CEngineFixture fixture(1, lFrames, 16, TRUE);
    CTrack* pTrack = nullptr;
    CMidiDoc* pDoc = fixture.Document();
    CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack);
    pDoc->AddTrack(pTrack, nullptr);
    pTrack->SetMidiInputActive(TRUE);
    CTransport* pTransport = fixture.Transport();
    pTransport->Play();
    pTransport->GetAudioRecorder()->Arm();
    pTransport->GetAudioRecorder()->ResetLongestLockWait();
    RunBuffers(state, fixture, lFrames);
    state.counters["worst_lock_wait_us"] = static_cast<double>(pTransport->GetAudioRecorder()->GetLongestLockWait()) / 1000.0;
}
BENCHMARK(BM_RecordWriteCapture)->Iterations(4000);
