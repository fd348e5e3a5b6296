/*
 * Supplies what surrounds the filter in a test: entry points bound from the test library, a host
 * site with a fixed tempo and a scriptable transport, and a source and sinks for the audio. Blocks
 * made by the source go through the filter to the sinks, which copy them for later checks. The
 * host logs the calls that notify or set something, and can let a written value show only after
 * some reads. Its transport values and log share one lock, since calls may come from several
 * threads.
 */
#include "TethraTestSupport.h"

#include "CMediaSample.h"
#include "ComApi.h"
#include "GraphTestFilters.h"
#include "IDeferZeroFill.h"
#include "MixUtils.h"
#include "Uuids.h"

#include <cstring>

namespace tethratest
{
// ---- the test library -----------------------------------------------------------------------

CTestReWire::CTestReWire(LPCWSTR pszName) : m_hModule(LoadLibrary(pszName))
{
    if (m_hModule == nullptr)
        return;
// The target type comes from the member's own declaration; the step through void* avoids compiler
// warnings about casts between unlike function types.
#define TETHRA_TEST_BIND(member, name) member = reinterpret_cast<decltype(member)>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)))
    TETHRA_TEST_BIND(Reset, "TestReWireReset");
    TETHRA_TEST_BIND(CallsAfterClose, "TestReWireCallsAfterClose");
    TETHRA_TEST_BIND(IsOpen, "TestReWireIsOpen");
    TETHRA_TEST_BIND(QueueRequest, "TestReWireQueueRequest");
    TETHRA_TEST_BIND(SetEventBuses, "TestReWireSetEventBuses");
    TETHRA_TEST_BIND(RefuseSystemClose, "TestReWireRefuseSystemClose");
    TETHRA_TEST_BIND(RefuseDeviceClose, "TestReWireRefuseDeviceClose");
    TETHRA_TEST_BIND(SetPanelRunning, "TestReWireSetPanelRunning");
    TETHRA_TEST_BIND(SetUnrendered, "TestReWireSetUnrendered");
    TETHRA_TEST_BIND(FailCall, "TestReWireFailCall");
    TETHRA_TEST_BIND(GetLastDrive, "TestReWireGetLastDrive");
    TETHRA_TEST_BIND(GetCounts, "TestReWireGetCounts");
    TETHRA_TEST_BIND(GetIdleCalls, "TestReWireGetIdleCalls");
#undef TETHRA_TEST_BIND
}

CTestReWire::~CTestReWire()
{
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
}

std::unique_ptr<TestReWireDrive> CTestReWire::LastDrive(int device)
{
    // make_unique value-initialises the record before the library fills it in.
    auto pDrive = std::make_unique<TestReWireDrive>();
    GetLastDrive(device, pDrive.get());
    return pDrive;
}

TestReWireCounts CTestReWire::Counts(int device)
{
    TestReWireCounts counts{};
    GetCounts(device, &counts);
    return counts;
}

// ---- the host site ---------------------------------------------------------------------------

CFakeHostSite::CFakeHostSite()
{
    m_states[0].current = 1; // the transport exists
}

HRESULT CFakeHostSite::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Refusals come first, so a withdrawn interface fails even though the class implements it.
    for (const GUID& refused : m_refused)
    {
        if (IsEqualIID(refused, riid))
            return E_NOINTERFACE;
    }
    // IUnknown and the tempo map share one pointer, which gives the object a single COM identity.
    // Each other cast picks the base whose method table the caller expects.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoTempoMap))
        *ppv = static_cast<INivoTempoMap*>(this);
    else if (IsEqualIID(riid, IID_INivoMeterMap))
        *ppv = static_cast<INivoMeterMap*>(this);
    else if (IsEqualIID(riid, IID_INivoTimeConverter))
        *ppv = static_cast<INivoTimeConverter*>(this);
    else if (IsEqualIID(riid, IID_INivoNotifyHost))
        *ppv = static_cast<INivoNotifyHost*>(this);
    else if (IsEqualIID(riid, IID_IVirelTransport))
        *ppv = static_cast<IVirelTransport*>(this);
    else if (IsEqualIID(riid, IID_INivoInputCallback))
        *ppv = static_cast<INivoInputCallback*>(this);
    if (*ppv == nullptr)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

void CFakeHostSite::Offer(REFIID riid, bool offered)
{
    // Interfaces are offered until they are put on this list, which QueryInterface searches.
    if (!offered)
        m_refused.push_back(riid);
}

HRESULT CFakeHostSite::GetTempoAt(LONG index, LONG* pTick, LONG* pTempo)
{
    // The map holds one entry, at tick 0; any other index is refused.
    if (index != 0)
        return E_INVALIDARG;
    *pTick = 0;
    *pTempo = 12000;
    return S_OK;
}

HRESULT CFakeHostSite::GetMeterChangeAt(LONG index, LONG* pTick, LONG* pNumerator, LONG* pPower)
{
    if (index != 0)
        return E_INVALIDARG;
    *pTick = 0;
    *pNumerator = 3;
    *pPower = 2;
    return S_OK;
}

HRESULT CFakeHostSite::ConvertTime(NivoTime* pTime, LONG targetFormat)
{
    if (pTime == nullptr)
        return E_POINTER;
    // Everything through ticks x 65536 at 120 beats per minute and 44.1 kHz.
    LONGLONG fixed = 0;
    // The product is formed before the division, so little is lost: 22050 samples x 960 x 65536 /
    // 22050 gives exactly 960 ticks in fixed form.
    switch (pTime->format)
    {
    case NIVO_TIME_SAMPLES: fixed = pTime->samples * 960 * 65536 / kSamplesPerQuarter; break;
    case NIVO_TIME_TICKS: fixed = static_cast<LONGLONG>(pTime->ticks) << 16; break;
    case NIVO_TIME_TICKS_FIXED: fixed = pTime->ticksFixed; break;
    default: return E_INVALIDARG;
    }
    // The result is built aside, so an unknown target format leaves the caller's time as it was.
    NivoTime out{};
    out.format = targetFormat;
    switch (targetFormat)
    {
    // The division truncates: 10 ticks are 229.69 samples and become 229.
    case NIVO_TIME_SAMPLES: out.samples = fixed * kSamplesPerQuarter / (960LL * 65536); break;
    // The shift drops the fraction, so a round trip can lose a tick: 229 samples are 9.97 ticks
    // and come back as 9, not 10.
    case NIVO_TIME_TICKS: out.ticks = static_cast<LONG>(fixed >> 16); break;
    case NIVO_TIME_TICKS_FIXED: out.ticksFixed = fixed; break;
    default: return E_INVALIDARG;
    }
    *pTime = out;
    return S_OK;
}

HRESULT CFakeHostSite::OnNotify(LONG kind, LONG_PTR, LONG count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Logged before the outcome is decided, so refused notifications appear among the calls too.
    Record("notify " + std::to_string(kind) + "=" + std::to_string(count));
    if (kind == m_refuseKind)
        return E_ACCESSDENIED;
    return kind == 1 || kind == 2 ? S_OK : E_FAIL;
}

// Call with m_lock held. Both lists grow together, so entry i of one is the thread that made call
// i of the other.
void CFakeHostSite::Record(const std::string& call)
{
    m_calls.push_back(call);
    m_callThreads.push_back(std::this_thread::get_id());
}

// Call with m_lock held. Each read counts down a write still under way, and the read that reaches
// zero already returns the new value: with a lag of 2 the first read gives the old value and the
// second the new one.
LONGLONG CFakeHostSite::ReadLocked(Value& value)
{
    if (value.readsLeft > 0 && --value.readsLeft == 0)
        value.current = value.pending;
    return value.current;
}

// Call with m_lock held. A second write during the lag replaces the pending value and starts the
// count again; without a lag the value holds at once.
void CFakeHostSite::WriteLocked(Value& value, LONGLONG written)
{
    value.pending = written;
    value.readsLeft = m_lag;
    if (m_lag == 0)
        value.current = written;
}

HRESULT CFakeHostSite::SetTransportState(LONG kind, LONG value)
{
    // Kinds 2 and 4 can be read through GetTransportState but not set here.
    if (kind != 0 && kind != 1 && kind != 3 && kind != 5)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    Record("state " + std::to_string(kind) + "=" + std::to_string(value));
    if (kind == 0)
        return S_OK; // changes nothing
    Value& state = m_states[kind];
    const LONG normalized = value != 0 ? 1 : 0;
    // Compared with what was last asked for, not with what readers still see. With a lag, asking
    // for 1 twice gives S_FALSE the second time, while going back to 0 counts as a change.
    if ((state.readsLeft > 0 ? state.pending : state.current) == normalized)
        return S_FALSE;
    WriteLocked(state, normalized);
    return S_OK;
}

HRESULT CFakeHostSite::GetTransportState(LONG kind, LONG* pValue)
{
    if (pValue == nullptr)
        return E_POINTER;
    if (kind > 5)
        return E_INVALIDARG;
    // Needed for a read as well, because ReadLocked changes the countdown.
    std::lock_guard<std::mutex> guard(m_lock);
    *pValue = static_cast<LONG>(ReadLocked(m_states[kind]));
    return S_OK;
}

HRESULT CFakeHostSite::SetTransportTime(LONG kind, NivoTime* pTime)
{
    if (pTime == nullptr)
        return E_POINTER;
    if (kind < 0 || kind > 2)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    // Times can be set only while states 1 and 3 both read zero. The current values are used
    // without counting as reads, so under a lag a state just set to 0 still blocks this until
    // GetTransportState has been called often enough.
    if (m_states[1].current != 0 || m_states[3].current != 0)
        return E_FAIL;
    // Widened before the shift: tick 32768 already becomes 2147483648, which no longer fits a
    // LONG.
    const LONGLONG value = pTime->format == NIVO_TIME_TICKS_FIXED ? pTime->ticksFixed : static_cast<LONGLONG>(pTime->ticks) << 16;
    Record("time " + std::to_string(kind) + "=" + std::to_string(value));
    WriteLocked(m_times[kind], value);
    return S_OK;
}

HRESULT CFakeHostSite::GetTransportTime(LONG kind, NivoTime* pTime)
{
    if (pTime == nullptr)
        return E_POINTER;
    if (kind < 0 || kind > 2)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    const LONGLONG value = ReadLocked(m_times[kind]);
    // The caller's format selects the form of the answer; anything but fixed ticks is answered in
    // whole ticks, with the fraction dropped.
    if (pTime->format == NIVO_TIME_TICKS_FIXED)
    {
        pTime->ticksFixed = value;
    }
    else
    {
        pTime->format = NIVO_TIME_TICKS;
        pTime->ticksFixed = 0;
        pTime->ticks = static_cast<LONG>(value >> 16);
    }
    return S_OK;
}

// Sets a state from the test's side: no log entry, no lag, and a write still under way is
// forgotten.
void CFakeHostSite::PutState(LONG kind, LONG value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_states[kind] = Value{value, value, 0};
}

void CFakeHostSite::PutTime(LONG kind, LONGLONG ticksFixed)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Current and pending agree and no reads are left, so the next read gives this value.
    m_times[kind] = Value{ticksFixed, ticksFixed, 0};
}

// Gives the value last asked for, even if readers do not see it yet. Unlike GetTransportState it
// does not count as a read, so a test can look without moving the lag on.
LONG CFakeHostSite::State(LONG kind)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Value& state = m_states[kind];
    return static_cast<LONG>(state.readsLeft > 0 ? state.pending : state.current);
}

LONGLONG CFakeHostSite::Time(LONG kind)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Looked at without ReadLocked, so the countdown stays where it is.
    const Value& time = m_times[kind];
    return time.readsLeft > 0 ? time.pending : time.current;
}

std::vector<std::string> CFakeHostSite::Calls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A copy, so the caller can walk it while other threads go on recording.
    return m_calls;
}

std::vector<std::thread::id> CFakeHostSite::CallThreads()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callThreads;
}

void CFakeHostSite::ClearCalls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Both lists are emptied under one lock, or their entries would no longer match.
    m_calls.clear();
    m_callThreads.clear();
}

// ---- source and sinks ------------------------------------------------------------------------

void FloatType(CMediaType* pmt, int channels, DWORD rate)
{
    graphtest::FloatType(pmt, channels, rate);
}

namespace
{
using graphtest::ChannelsOf;

// Offers one float type and accepts types by channel count alone; the sample rate is not compared.
// S_FALSE from CheckMediaType counts as a refusal.
class CSourcePin : public CEasyOutputPin
{
public:
    CSourcePin(CTestSourceFilter* pFilter, CCritSec* pLock, HRESULT* phr)
        : CEasyOutputPin(u"CSourcePin", pFilter, pLock, phr, u"Out"), m_pSource(pFilter)
    {
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override { return ChannelsOf(pmt) == m_pSource->m_channels ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override
    {
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        FloatType(pmt, m_pSource->m_channels, m_pSource->m_rate);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override
    {
        // Two buffers of one block each, 4 bytes per float: 441 stereo frames need 3528 bytes. The
        // blocks from Block and ReusedBlock bring their own memory instead.
        ALLOCATOR_PROPERTIES request{2, m_pSource->m_frames * 4 * m_pSource->m_channels, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return pAlloc->SetProperties(&request, &actual);
    }

private:
    CTestSourceFilter* m_pSource;
};
} // namespace

// A block over its own memory whose count never frees it.
class CSourceSample : public CMediaSample
{
public:
    explicit CSourceSample(LONG bytes) : CMediaSample(u"CSourceSample", nullptr, nullptr, nullptr, 0), m_data(static_cast<size_t>(bytes))
    {
        SetPointer(m_data.data(), bytes);
        SetActualDataLength(bytes);
    }
    // The source's containers own the sample, so a pointer to it is good only as long as the
    // source lives, whatever references were taken.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

private:
    std::vector<BYTE> m_data;
};

CTestSourceFilter::CTestSourceFilter(int channels, LONG frames, DWORD rate)
    : CBaseFilter(u"CTestSourceFilter", nullptr, &m_cs, GUID_NULL), m_channels(channels), m_frames(frames), m_rate(rate)
{
    HRESULT hr = S_OK;
    m_pPin = new CSourcePin(this, &m_cs, &hr);
    // The base class starts its count at zero; this is the creator's reference, to be given back
    // with Release.
    AddRef();
}

CTestSourceFilter::~CTestSourceFilter()
{
    delete m_pPin;
}

CBasePin* CTestSourceFilter::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

IMediaSample* CTestSourceFilter::ReusedBlock(LONG frames)
{
    // One sample for each block length. It comes back as it was last left, data and flags
    // included.
    std::unique_ptr<CSourceSample>& pSample = m_reused[frames];
    if (pSample == nullptr)
        pSample = std::make_unique<CSourceSample>(frames * 4 * m_channels);
    return pSample.get();
}

IMediaSample* CTestSourceFilter::Block(LONG frames, bool discontinuity, REFERENCE_TIME start)
{
    // Every block is kept until the source is destroyed, so pointers handed out earlier stay
    // valid. Its memory starts zeroed, which is silence.
    m_samples.push_back(std::make_unique<CSourceSample>(frames * 4 * m_channels));
    CSourceSample* pSample = m_samples.back().get();
    pSample->SetDiscontinuity(discontinuity);
    // The start time is used only with a discontinuity; other blocks carry no time.
    if (discontinuity)
    {
        REFERENCE_TIME stop = start + 1;
        pSample->SetTime(&start, &stop);
    }
    return pSample;
}

// Takes any float type with at least one channel, and records what arrives. With deferral on, it
// proposes an allocator that the sink filter owns.
class CSinkPin : public CEasyInputPin
{
public:
    CSinkPin(CTestSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr, bool bDefer)
        : CEasyInputPin(u"CSinkPin", pFilter, pLock, phr, u"In"), m_pSink(pFilter), m_bDefer(bDefer)
    {
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override { return ChannelsOf(pmt) > 0 ? S_OK : S_FALSE; }
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override
    {
        if (!m_bDefer)
            return CEasyInputPin::GetAllocator(ppAllocator);
        if (ppAllocator == nullptr)
            return E_POINTER;
        // Created at the first request and then handed out again. The filter keeps the first
        // reference, and each caller gets one of its own.
        if (m_pSink->m_pEngineAllocator == nullptr)
        {
            HRESULT hr = CreateDxAllocator(&m_pSink->m_pEngineAllocator);
            if (FAILED(hr))
                return hr;
        }
        *ppAllocator = m_pSink->m_pEngineAllocator;
        (*ppAllocator)->AddRef();
        return S_OK;
    }
    HRESULT Receive(IMediaSample* pSample) override
    {
        // Counted even when the sink does not record.
        ++m_pSink->m_cBlocks;
        if (!m_pSink->m_bRecord)
            return S_OK;
        CTestSinkFilter::Block block{};
        BYTE* pData = nullptr;
        IDeferZeroFill* pDefer = nullptr;
        if (SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        {
            // The flag is read first and written back once the pointer is taken, so the sample
            // leaves with the state it came in.
            block.flaggedSilent = pDefer->GetNeedsZeroFill() != FALSE;
            pDefer->GetPointerNoFill(&pData);
            pDefer->SetNeedsZeroFill(block.flaggedSilent ? TRUE : FALSE);
            pDefer->Release();
        }
        else
        {
            pSample->GetPointer(&pData);
        }
        const float* pFloats = reinterpret_cast<const float*>(pData);
        // Copied, since the sample's memory may be reused after this call. 3528 bytes give 882
        // floats, or 441 stereo frames.
        block.data.assign(pFloats, pFloats + pSample->GetActualDataLength() / 4);
        // Taken only now, so the lock covers the move into the list and not the copying.
        std::lock_guard<std::mutex> guard(m_pSink->m_lock);
        m_pSink->m_blocks.push_back(std::move(block));
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        std::lock_guard<std::mutex> guard(m_pSink->m_lock);
        ++m_pSink->m_cEndsOfStream;
        return S_OK;
    }

private:
    CTestSinkFilter* m_pSink;
    bool m_bDefer;
};

CTestSinkFilter::CTestSinkFilter(bool bDefer, bool bRecord)
    : CBaseFilter(u"CTestSinkFilter", nullptr, &m_cs, GUID_NULL), m_bRecord(bRecord)
{
    HRESULT hr = S_OK;
    m_pPin = new CSinkPin(this, &m_cs, &hr, bDefer);
    AddRef();
}

CTestSinkFilter::~CTestSinkFilter()
{
    delete m_pPin;
    // Undoes CommitAllocator before the filter's own reference goes. A sink without deferral, or
    // one never connected, has no such allocator.
    if (m_pEngineAllocator != nullptr)
    {
        static_cast<CDxAllocator*>(m_pEngineAllocator)->DecommitBuffers();
        m_pEngineAllocator->Release();
    }
}

CBasePin* CTestSinkFilter::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

void CTestSinkFilter::CommitAllocator()
{
    // Does nothing until a connection has asked the pin for its deferring allocator.
    if (m_pEngineAllocator != nullptr)
        static_cast<CDxAllocator*>(m_pEngineAllocator)->CommitBuffers();
}

std::vector<CTestSinkFilter::Block> CTestSinkFilter::Blocks()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_blocks;
}

int CTestSinkFilter::EndsOfStream()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cEndsOfStream;
}

void CTestSinkFilter::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Empties the recorded blocks and the end-of-stream count; m_cBlocks goes on counting.
    m_blocks.clear();
    m_cEndsOfStream = 0;
}

// ---- filters ---------------------------------------------------------------------------------

FilterRef::FilterRef()
{
    hr = S_OK;
    CUnknown* pUnk = Tethra::CTethraFilter::CreateInstance(nullptr, &hr);
    if (pUnk == nullptr)
        return;
    // The object exists but its construction reported an error. No reference has been taken yet,
    // so it is deleted rather than released.
    if (FAILED(hr))
    {
        delete pUnk;
        return;
    }
    // The first reference, which Reset gives back.
    pUnk->NonDelegatingAddRef();
    // Goes by way of CBaseFilter, the same base through which Reset releases.
    p = static_cast<Tethra::CTethraFilter*>(static_cast<CBaseFilter*>(pUnk));
}

FilterRef::~FilterRef()
{
    Reset();
}

void FilterRef::Reset()
{
    if (p != nullptr)
        static_cast<CBaseFilter*>(p)->NonDelegatingRelease();
    // Makes a second Reset harmless: the destructor runs one after the fixture's TearDown has
    // already done so.
    p = nullptr;
}

Tethra::CTethraOutputPin* OutputPin(Tethra::CTethraFilter* pFilter, int index)
{
    // Pin 0 is the input, so output 0 is pin 1. The cast is unchecked: the index must name an
    // existing output.
    return static_cast<Tethra::CTethraOutputPin*>(pFilter->GetPin(index + 1));
}

std::u16string PinName(IPin* pPin)
{
    PIN_INFO info{};
    pPin->QueryPinInfo(&info);
    // QueryPinInfo adds a reference to the filter it reports, which would otherwise keep the
    // filter alive.
    if (info.pFilter != nullptr)
        info.pFilter->Release();
    return info.achName;
}

// Builds a note event with its duration in ticks. Key, velocity and channel are cut to a byte, so
// 300 would become 44; the release velocity is fixed at 64.
NivoEvent Note(LONG tick, int key, int velocity, DWORD duration, int channel)
{
    NivoEvent e{};
    e.lTime = tick;
    e.bChannel = static_cast<BYTE>(channel);
    e.lKind = NIVO_NOTE;
    e.note.bKey = static_cast<BYTE>(key);
    e.note.bVelocity = static_cast<BYTE>(velocity);
    e.note.bReleaseVelocity = 64;
    e.note.dwDuration = duration;
    return e;
}

NivoEvent Controller(LONG tick, int number, int value, int channel)
{
    NivoEvent e{};
    e.lTime = tick;
    e.bChannel = static_cast<BYTE>(channel);
    // The kind tells a reader to use the controller fields rather than the note fields that Note
    // fills.
    e.lKind = NIVO_CONTROLLER;
    e.controller.bNumber = static_cast<BYTE>(number);
    e.controller.bValue = static_cast<BYTE>(value);
    return e;
}

} // namespace tethratest
