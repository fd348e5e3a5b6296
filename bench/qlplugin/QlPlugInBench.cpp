// One sample through QlPlugIn's in-place wrapper (the kit's input pin, the wrapper's
// Transform, the plug-in's Process, delivery to a sink that only counts) beside the plug-in's
// Process called directly on the same buffer, at 64, 441 and 1024 stereo float frames, with the
// wrapper's load timing off and on. The counters report heap allocations and blocking lock
// entries per sample inside the measured loop.

#include "AllocationCounters.h"
#include "QlPlugIn.h"
#include "StreamTestFilters.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

using namespace benchcount;

namespace
{
// {3E0F5A11-7C2B-4D9E-A1F0-2B3C4D5E6F70}
DEFINE_GUID(CLSID_BenchGain, 0x3E0F5A11, 0x7C2B, 0x4D9E, 0xA1, 0xF0, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70);

// An in-place gain on interleaved stereo floats.
class CBenchGain final : public IPlugInObjectInPlace
{
public:
    // Answers two IDs only; any other request gets a nulled pointer and E_NOINTERFACE, and the
    // reference count stays as it was.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPlugInObject)
        {
            *ppv = static_cast<IPlugInObjectInPlace*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        // The new count is kept in a local because the members are gone once the object deletes
        // itself.
        LONG cRef = --m_cRef;
        if (cRef == 0)
            delete this;
        return static_cast<ULONG>(cRef);
    }
    HRESULT GetPages(CAUUID*) override { return E_NOTIMPL; }
    BOOL Reserved1() override { return FALSE; }
    BOOL Reserved2() override { return FALSE; }
    int GetStateSize() override { return 0; }
    BOOL SaveState(BYTE*, int) override { return TRUE; }
    BOOL LoadState(BYTE*, int) override { return TRUE; }
    BOOL IsInputFormatSupported(const WAVEFORMATEX* pFormat) override { return pFormat->wFormatTag == WAVE_FORMAT_IEEE_FLOAT; }
    BOOL SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL Start() override { return TRUE; }
    BOOL DrainTail(BYTE*, int, int*) override { return FALSE; }
    BOOL Stop() override { return TRUE; }
    // Halves the samples where they lie, two floats to a frame: 441 frames means 882 floats, or
    // 3528 bytes.
    BOOL Process(BYTE* pBuffer, int nFrames) override
    {
        auto* pFloats = reinterpret_cast<float*>(pBuffer);
        for (int i = 0; i < nFrames * 2; ++i)
            pFloats[i] *= 0.5f;
        return TRUE;
    }

private:
    // Starts at zero, so whoever creates the object must AddRef it before use; the matching
    // Release then brings it back to zero and deletes it.
    std::atomic<LONG> m_cRef{0};
};

class CBenchFactory final : public IInPlaceFactory, public IPlugInRegistration
{
public:
    const CLSID* GetCLSID() override { return &CLSID_BenchGain; }
    LPCWSTR GetName() override { return u"Bench Gain"; }
    // Handed over with a count of zero: the caller takes the first reference.
    IUnknown* CreatePlugIn() override { return new CBenchGain(); }
    LPCSTR GetDescription() override { return nullptr; }
    LPCSTR GetHelpFilePath() override { return nullptr; }
    DWORD GetHelpFileTopic() override { return 0; }
};

// AddFactory is given this object's address, so it has static storage and outlives every chain.
CBenchFactory g_factory;

// The wrapper connected between a source and a counting sink, paused, with one sample of the
// source's allocator held for the measured loop.
class CWrapperChain
{
public:
    CWrapperChain(LONG lFrames, BOOL bTiming)
    {
        // The static initialiser registers the factory once per process, however many chains the
        // benchmark builds.
        static const HRESULT s_added = CActiveMovieManager::AddFactory(&g_factory);
        (void)s_added;
        IClassFactory* pFactory = nullptr;
        CActiveMovieManager::GetClassObject(CLSID_BenchGain, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
        pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
        pFactory->Release();
        m_pSource = new qltest::CSource();
        // Eight bytes a frame, two 4-byte floats: 64 frames need 512. Set before Connect, since
        // DirectShow pins agree on their allocator while connecting.
        m_pSource->m_pPin->m_cbBuffer = lFrames * 8;
        m_pSink = new qltest::CSink();
        m_pSink->m_pPin->m_bKeep = false;
        IPin* pIn = nullptr;
        IPin* pOut = nullptr;
        m_pFilter->FindPin(u"Input", &pIn);
        m_pFilter->FindPin(u"Output", &pOut);
        m_pSource->m_pPin->Connect(pIn, nullptr);
        pOut->Connect(m_pSink->m_pPin.get(), nullptr);
        pIn->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInput));
        // FindPin returned both pins with a reference; m_pInput holds its own, so these two can
        // go.
        pIn->Release();
        pOut->Release();
        IPlugInTiming* pTiming = nullptr;
        m_pFilter->QueryInterface(IID_IPlugInTiming, reinterpret_cast<void**>(&pTiming));
        pTiming->EnableTiming(bTiming);
        pTiming->Release();
        // Paused from the sink back to the source, so that each filter is ready to receive before
        // the one feeding it starts.
        m_pSink->Pause();
        m_pFilter->Pause();
        m_pSource->Pause();
        // Asked for after the pause, because a DirectShow allocator hands out buffers only once it
        // is committed. The reference is held until the destructor.
        m_pSource->m_pPin->GetDeliveryBuffer(&m_pSample, nullptr, nullptr, 0);
        BYTE* pData = nullptr;
        m_pSample->GetPointer(&pData);
        auto* pFloats = reinterpret_cast<float*>(pData);
        for (LONG i = 0; i < lFrames * 2; ++i)
            pFloats[i] = 0.25f;
        m_pSample->SetActualDataLength(lFrames * 8);
    }
    ~CWrapperChain()
    {
        // Given back before the filters stop, so that the allocator has its buffer again when it
        // is decommitted.
        m_pSample->Release();
        m_pSource->Stop();
        m_pFilter->Stop();
        m_pSink->Stop();
        m_pInput->Release();
        IEnumPins* pEnum = nullptr;
        m_pFilter->EnumPins(&pEnum);
        IPin* pPin = nullptr;
        while (pEnum->Next(1, &pPin, nullptr) == S_OK)
        {
            // Disconnect clears only its own side of a connection, so the source's and the sink's
            // pins are disconnected separately below.
            pPin->Disconnect();
            pPin->Release();
        }
        pEnum->Release();
        m_pSource->m_pPin->Disconnect();
        m_pSink->m_pPin->Disconnect();
        m_pFilter->Release();
        m_pSource->Release();
        m_pSink->Release();
    }
    HRESULT Receive() { return m_pInput->Receive(m_pSample); }
    long Received() const { return m_pSink->m_pPin->m_cReceived; }

private:
    IBaseFilter* m_pFilter = nullptr;
    qltest::CSource* m_pSource = nullptr;
    qltest::CSink* m_pSink = nullptr;
    IMemInputPin* m_pInput = nullptr;
    IMediaSample* m_pSample = nullptr;
};

// Without samples the per-sample figures are 0 instead of a division by zero. The inverted rate is
// time over frames: 1000 samples of 441 frames in 0.441 ms give 1e-9 seconds, one nanosecond a
// frame.
void Report(benchmark::State& state, long samples)
{
    state.counters["allocs_per_sample"] = samples ? static_cast<double>(g_allocations.load()) / samples : 0.0;
    state.counters["locks_per_sample"] = samples ? static_cast<double>(g_lockEntries.load()) / samples : 0.0;
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(samples * state.range(0)), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_DirectProcess(benchmark::State& state)
{
    const int nFrames = static_cast<int>(state.range(0));
    CBenchGain* pGain = new CBenchGain();
    pGain->AddRef();
    std::vector<float> buffer(static_cast<size_t>(nFrames) * 2, 0.25f);
    g_allocations = 0;
    g_lockEntries = 0;
    long samples = 0;
    for (auto _ : state)
    {
        // Counting is on only around the call, which keeps the benchmark library's own loop work
        // out of the figures.
        t_counting = true;
        pGain->Process(reinterpret_cast<BYTE*>(buffer.data()), nFrames);
        // Makes the compiler treat the buffer as read, so the gain's writes cannot be optimised
        // away.
        benchmark::ClobberMemory();
        t_counting = false;
        ++samples;
    }
    Report(state, samples);
    pGain->Release();
}
BENCHMARK(BM_DirectProcess)->Arg(64)->Arg(441)->Arg(1024);

static void BM_InPlaceWrapper(benchmark::State& state)
{
    const LONG lFrames = static_cast<LONG>(state.range(0));
    CWrapperChain chain(lFrames, static_cast<BOOL>(state.range(1)));
    // Sent before the counters are cleared, so anything done only for the first sample is not
    // charged to the loop.
    chain.Receive();  // warm-up
    g_allocations = 0;
    g_lockEntries = 0;
    long samples = 0;
    for (auto _ : state)
    {
        t_counting = true;
        chain.Receive();
        t_counting = false;
        ++samples;
    }
    // The extra one is the warm-up: 1000 iterations must leave 1001 at the sink. Receive's result
    // is not looked at in the loop, so this is where a lost sample shows.
    if (chain.Received() != samples + 1)
        state.SkipWithError("a sample did not reach the sink");
    Report(state, samples);
}
// Six runs, each frame count with timing off and on; range(0) is the frames, range(1) the timing
// flag.
BENCHMARK(BM_InPlaceWrapper)->ArgsProduct({{64, 441, 1024}, {0, 1}})->ArgNames({"frames", "timing"});
