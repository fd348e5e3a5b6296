#pragma once

// What the wrapper's tests and benchmark share: the test ReWire library's controls (the same copy
// the wrapper loads), a fake host site, a source and recording sinks around a wrapper filter.

#include "CDxAllocator.h"
#include "CEasyInputPin.h"
#include "CEasyOutputPin.h"
#include "CTethraFilter.h"
#include "CTethraInputPin.h"
#include "CTethraOutputPin.h"
#include "INivoNotifyHost.h"
#include "INivoTimeConverter.h"
#include "IVirelTransport.h"
#include "TestReWireControl.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tethratest
{
// The test library's exports, from the copy the wrapper loads ("ReWire.dll" or the debug one).
class CTestReWire
{
public:
    explicit CTestReWire(LPCWSTR pszName = u"ReWire.dll");
    ~CTestReWire();
    CTestReWire(const CTestReWire&) = delete;
    CTestReWire& operator=(const CTestReWire&) = delete;

    bool Loaded() const { return m_hModule != nullptr; }

    TestReWireResetFn Reset = nullptr;
    TestReWireCallsAfterCloseFn CallsAfterClose = nullptr;
    TestReWireIsOpenFn IsOpen = nullptr;
    TestReWireQueueRequestFn QueueRequest = nullptr;
    TestReWireSetEventBusesFn SetEventBuses = nullptr;
    TestReWireRefuseSystemCloseFn RefuseSystemClose = nullptr;
    TestReWireRefuseDeviceCloseFn RefuseDeviceClose = nullptr;
    TestReWireSetPanelRunningFn SetPanelRunning = nullptr;
    TestReWireSetUnrenderedFn SetUnrendered = nullptr;
    TestReWireFailCallFn FailCall = nullptr;
    TestReWireGetLastDriveFn GetLastDrive = nullptr;
    TestReWireGetCountsFn GetCounts = nullptr;
    TestReWireGetIdleCallsFn GetIdleCalls = nullptr;

    // Conveniences.
    std::unique_ptr<TestReWireDrive> LastDrive(int device);
    TestReWireCounts Counts(int device);

private:
    HMODULE m_hModule = nullptr;
};

// The device indexes of the ordinary test library.
constexpr int kTestSynth = 0;
constexpr int kBigSynth = 1;
constexpr int kReBirth = 2;
constexpr int kSelf = 3;
constexpr int kTooWide = 4;
constexpr int kTooChatty = 5;

// The value the test devices render for an event (see TestReWireControl.h), on channel 0.
inline float RenderedValue(int status, int data1, int data2)
{
    return static_cast<float>((status << 16) | (data1 << 8) | data2);
}

// A host site: tempo and meter maps (120 beats per minute, 3/4), a time converter at 44.1 kHz,
// the notify interface and the transport, whose read-back lags behind a write by a few reads.
// It records the calls a synth makes. Counted; the test holds it.
class CFakeHostSite : public INivoTempoMap,
                      public INivoMeterMap,
                      public INivoTimeConverter,
                      public INivoNotifyHost,
                      public IVirelTransport,
                      public INivoInputCallback
{
public:
    static constexpr LONGLONG kSamplesPerQuarter = 22050;

    CFakeHostSite();
    virtual ~CFakeHostSite() = default;

    IUnknown* Unknown() { return static_cast<INivoTempoMap*>(this); }
    LONG Refs() const { return m_cRef.load(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override { return static_cast<ULONG>(--m_cRef); }

    // INivoTempoMap
    LONG TicksToMs(LONG tick) override { return static_cast<LONG>(static_cast<LONGLONG>(tick) * 500 / 960); }
    LONG MsToTicks(LONG ms) override { return static_cast<LONG>(static_cast<LONGLONG>(ms) * 960 / 500); }
    LONG GetTicksPerQuarter() override { return 960; }
    LONG GetTempoIndexAt(LONG) override { return 0; }
    LONG GetTempoCount() override { return 1; }
    HRESULT GetTempoAt(LONG index, LONG* pTick, LONG* pTempo) override;
    // INivoMeterMap
    HRESULT TicksToMbt(LONG, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    LONG MbtToTicks(LONG, LONG, LONG) override { return 0; }
    LONG GetMeterIndexAt(LONG) override { return 0; }
    LONG GetMeterCount() override { return 1; }
    HRESULT GetMeterChangeAt(LONG index, LONG* pTick, LONG* pNumerator, LONG* pPower) override;
    // INivoTimeConverter
    HRESULT ConvertTime(NivoTime* pTime, LONG targetFormat) override;
    // INivoNotifyHost
    HRESULT OnNotify(LONG kind, LONG_PTR filter, LONG count) override;
    // IVirelTransport
    HRESULT SetTransportState(LONG kind, LONG value) override;
    HRESULT GetTransportState(LONG kind, LONG* pValue) override;
    HRESULT SetTransportTime(LONG kind, NivoTime* pTime) override;
    HRESULT GetTransportTime(LONG kind, NivoTime* pTime) override;
    // INivoInputCallback
    HRESULT OnInputCallback(LONG, LONG) override { return S_OK; }

    // Set up by a test.
    void Offer(REFIID riid, bool offered);
    void RefuseNotifyKind(LONG kind) { m_refuseKind = kind; }
    void SetReadBackLag(int reads) { m_lag = reads; }
    // Sets a state or time at once (as the host's own UI would).
    void PutState(LONG kind, LONG value);
    void PutTime(LONG kind, LONGLONG ticksFixed);
    LONG State(LONG kind);
    LONGLONG Time(LONG kind);
    // The calls that changed something, in order: "state k=v", "time k=v", "notify k=c".
    std::vector<std::string> Calls();
    // The threads that made them.
    std::vector<std::thread::id> CallThreads();
    void ClearCalls();

private:
    struct Value
    {
        LONGLONG current = 0;
        LONGLONG pending = 0;
        int readsLeft = 0; // the pending value shows after this many reads
    };
    LONGLONG ReadLocked(Value& value);
    void WriteLocked(Value& value, LONGLONG written); // shows after the lag's reads
    void Record(const std::string& call); // with m_lock held

    std::atomic<LONG> m_cRef{1};
    std::mutex m_lock;
    std::map<LONG, Value> m_states; // guarded by m_lock
    std::map<LONG, Value> m_times;  // guarded by m_lock
    std::vector<std::string> m_calls; // guarded by m_lock
    std::vector<std::thread::id> m_callThreads; // guarded by m_lock
    std::vector<GUID> m_refused;
    LONG m_refuseKind = -1;
    int m_lag = 2;
};

// A source of float blocks for the filter's input pin.
class CTestSourceFilter : public CBaseFilter
{
public:
    CTestSourceFilter(int channels, LONG frames, DWORD rate = 44100);
    ~CTestSourceFilter() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CBaseOutputPin* Out() const { return m_pPin; }
    // A block of the given frames for Receive (owned by the source).
    IMediaSample* Block(LONG frames, bool discontinuity = false, REFERENCE_TIME start = 0);
    // One block of the given frames, the same each call (for loops that must not allocate).
    IMediaSample* ReusedBlock(LONG frames);

    int m_channels;
    LONG m_frames;
    DWORD m_rate;

private:
    CCritSec m_cs;
    CBaseOutputPin* m_pPin;
    std::vector<std::unique_ptr<class CSourceSample>> m_samples;
    std::map<LONG, std::unique_ptr<class CSourceSample>> m_reused;
};

// A filter with one input pin that records every block it receives: its floats (without a
// pending zero fill written), whether it came flagged silent, and the ends of stream. With
// bDefer its allocator's samples defer their zero fill; without bRecord it only counts.
class CTestSinkFilter : public CBaseFilter
{
public:
    explicit CTestSinkFilter(bool bDefer, bool bRecord = true);
    ~CTestSinkFilter() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CBaseInputPin* In() const { return m_pPin; }
    // Commits the engine allocator once connected (the graph manager's part).
    void CommitAllocator();

    struct Block
    {
        std::vector<float> data;
        bool flaggedSilent;
    };
    std::vector<Block> Blocks();
    LONG BlockCount() const { return m_cBlocks.load(); }
    int EndsOfStream();
    void Clear();

private:
    friend class CSinkPin;
    CCritSec m_cs;
    CBaseInputPin* m_pPin;
    std::mutex m_lock;
    std::vector<Block> m_blocks; // guarded by m_lock
    int m_cEndsOfStream = 0;     // guarded by m_lock
    IMemAllocator* m_pEngineAllocator = nullptr;
    const bool m_bRecord;
    std::atomic<LONG> m_cBlocks{0};
};

// A wrapper filter made directly, with a reference (released at destruction).
struct FilterRef
{
    FilterRef();
    ~FilterRef();
    FilterRef(const FilterRef&) = delete;
    FilterRef& operator=(const FilterRef&) = delete;
    Tethra::CTethraFilter* operator->() const { return p; }
    Tethra::CTethraFilter* get() const { return p; }
    void Reset();

    Tethra::CTethraFilter* p = nullptr;
    HRESULT hr = E_FAIL;
};

// The output pin of a filter by its list index (borrowed).
Tethra::CTethraOutputPin* OutputPin(Tethra::CTethraFilter* pFilter, int index);
// A pin's name.
std::u16string PinName(IPin* pPin);
// Stereo or mono float.
void FloatType(CMediaType* pmt, int channels, DWORD rate = 44100);

// A note event.
NivoEvent Note(LONG tick, int key, int velocity, DWORD duration, int channel = 0);
NivoEvent Controller(LONG tick, int number, int value, int channel = 0);
} // namespace tethratest
