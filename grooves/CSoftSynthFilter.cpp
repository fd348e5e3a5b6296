/*
 * Runs a processing object as a streaming filter with one input pin and a changeable list of
 * output pins. An input sample enters at ReceiveSample and is cut into blocks at the parameter
 * change points in ReceiveLocked, which delivers the finished buffers downstream. When no input
 * drives the stream, a render thread makes one block per turn of the lock instead. The processing
 * object's lock guards the pin list, the buffer records and the stream position. A sample that
 * finds the lock busy goes on unprocessed, and its frames are counted in atomics that the next
 * processed sample adds to the positions.
 */
#include "CSoftSynthFilter.h"
#include "RenderCheck.h"

#include "AfxDisp.h"
#include "CMediaParams.h"
#include "CSoftSynthInputPin.h"
#include "CSoftSynthOutputPin.h"
#include "ComApi.h"
#include "FilterPinHelpers.h"
#include "IDeferZeroFill.h"
#include "MediaParamsHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Output pin ids: one counter for the process (the module), never reused within a run.
std::atomic<DWORD> g_nextPinId{0};

// Room reserved at construction. The vectors are cleared for each buffer, which keeps their
// capacity, so they grow only beyond 256 change points or 16 outputs.
constexpr size_t kChangePointRoom = 256;
constexpr size_t kRecordRoom = 16;

// Selects what PassFlush sends. The times and the rate given to it are used for kNewSegment only.
enum FlushKind
{
    kBeginFlush,
    kEndFlush,
    kNewSegment
};

// Returns whether the sample supports deferred zero filling. The mark is written when set is TRUE,
// then read back into pPending if one is given. Without the interface pPending is left untouched,
// so callers start it at FALSE.
BOOL DefersZeroFill(IMediaSample* pSample, BOOL set, BOOL value, BOOL* pPending)
{
    IDeferZeroFill* pDefer = nullptr;
    if (pSample == nullptr || FAILED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        return FALSE;
    if (set)
        pDefer->SetNeedsZeroFill(value);
    if (pPending != nullptr)
        *pPending = pDefer->GetNeedsZeroFill();
    pDefer->Release();
    return TRUE;
}
} // namespace

CSoftSynthFilter::CSoftSynthFilter(LPCTSTR pName, LPUNKNOWN pUnk, COrbi* pOrbi, const SoftSynthFilterOptions& options, HRESULT* phr)
    : CSoftSynth(pOrbi, options.synth, phr), CBaseFilter(pName, pUnk, pOrbi, *options.clsid), CPersistStream(pUnk, phr),
      m_filterOptions(options)
{
    pOrbi->SetSynthContext(this);
    m_pInput = new (std::nothrow) CSoftSynthInputPin(this, pOrbi, phr);
    AfxOleLockApp();
    // An error already reported by a base class or the pin is kept; out of memory is stored only
    // over a success.
    if (phr != nullptr && SUCCEEDED(*phr) && m_pInput == nullptr)
        *phr = E_OUTOFMEMORY;
    try
    {
        m_changePoints.reserve(kChangePointRoom);
        m_records.reserve(kRecordRoom);
        m_outputs.reserve(kRecordRoom);
    }
    catch (...)
    {
        if (phr != nullptr && SUCCEEDED(*phr))
            *phr = E_OUTOFMEMORY;
    }
}

// The render thread walks the pin list, so it is joined before the pins are deleted. The pins are
// deleted directly, without the host notifications and the connection test of RemoveOutputPin.
CSoftSynthFilter::~CSoftSynthFilter()
{
    // The graph stops a filter before releasing it; this only covers a filter released running.
    JoinRenderThread();
    for (CSoftSynthOutputPin* pPin : m_outputs)
        delete pPin;
    m_outputs.clear();
    if (m_pMediaParams != nullptr)
        m_pMediaParams->Release();
    m_pMediaParams = nullptr;
    m_pOrbi->SetMediaParams(nullptr);
    AfxOleUnlockApp();
    delete m_pInput;
}

// Second construction step, for the work that can fail. The parameters are handed to the
// processing object and the first output pin exists before Initialize runs. After a failure the
// destructor releases whatever was made.
HRESULT CSoftSynthFilter::InitFrame(const MediaParamEntry* table, DWORD count)
{
    HRESULT hr = CMediaParams::CreateWithTable(&m_pMediaParams, static_cast<IBaseFilter*>(this), table, count);
    if (FAILED(hr))
        return hr;
    m_pOrbi->SetMediaParams(m_pMediaParams);
    DWORD id = 0;
    hr = AddOutputPin(nullptr, &id);
    if (FAILED(hr))
        return hr;
    return m_pOrbi->Initialize();
}

HRESULT CSoftSynthFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IDispatchSlots))
        return GetInterface(static_cast<IDispatchSlots*>(this), ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    // One pointer answers both ids. The explicit casts in this method matter because the filter
    // has several interface bases, and each id must get the matching one.
    if (IsEqualIID(riid, IID_INivoSoftSynth) || IsEqualIID(riid, IID_INivoSoftSynth2))
        return GetInterface(static_cast<INivoSoftSynth2*>(this), ppv);
    if (IsEqualIID(riid, IID_INivoNotify))
        return GetInterface(static_cast<INivoNotify*>(this), ppv);
    if (IsEqualIID(riid, IID_INivoInputPort))
        return GetInterface(static_cast<INivoInputPort*>(this), ppv);
    if (QueryMediaParamInterface(m_pMediaParams, riid, ppv) == S_OK)
        return S_OK;
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CSoftSynthFilter::GetPinCount()
{
    CAutoLock lock(m_pOrbi);
    return 1 + static_cast<int>(m_outputs.size());
}

// Pin 0 is the input and the outputs follow in list order. With two outputs the count is 3,
// GetPin(2) gives m_outputs[1] and GetPin(3) gives nullptr. No reference is added for the caller.
CBasePin* CSoftSynthFilter::GetPin(int n)
{
    CAutoLock lock(m_pOrbi);
    if (n == 0)
        return m_pInput;
    if (n < 1 || n > static_cast<int>(m_outputs.size()))
        return nullptr;
    return m_outputs[static_cast<size_t>(n - 1)];
}

CSoftSynthOutputPin* CSoftSynthFilter::OutputPinAt(LONG index) const
{
    return index >= 0 && index < static_cast<LONG>(m_outputs.size()) ? m_outputs[static_cast<size_t>(index)] : nullptr;
}

HRESULT CSoftSynthFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = *m_filterOptions.clsid;
    return S_OK;
}

HRESULT CSoftSynthFilter::GetPages(CAUUID* pPages)
{
    return GetSinglePropertyPage(pPages, *m_filterOptions.pageClsid);
}

HRESULT CSoftSynthFilter::WriteToStream(IStream* pStream)
{
    CAutoLock lock(m_pOrbi);
    return m_pOrbi->PersistSave(pStream);
}

HRESULT CSoftSynthFilter::ReadFromStream(IStream* pStream)
{
    CAutoLock lock(m_pOrbi);
    return m_pOrbi->PersistLoad(pStream);
}

// Tells the host about an output pin change: kind 1 before it, when a failure cancels the change,
// and kind 2 after it, when the callers ignore the answer. The count is the number of outputs once
// the change is made. Without a connected host the change is simply allowed.
HRESULT CSoftSynthFilter::NotifyPinChange(LONG kind, LONG count)
{
    if (!IsConnected())
        return S_OK;
    INivoNotifyHost* pHost = GetNotifyHost();
    if (pHost == nullptr)
        return E_FAIL;
    return pHost->OnNotify(kind, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)), count);
}

HRESULT CSoftSynthFilter::AddOutputPin(const char* name, DWORD* pId)
{
    CAutoLock lock(m_pOrbi);
    const LONG count = static_cast<LONG>(m_outputs.size());
    HRESULT hr = NotifyPinChange(1, count + 1);
    if (FAILED(hr))
        return hr;
    // The zeroed array supplies the terminator, so a name is cut to 63 characters. Going through
    // unsigned char keeps bytes above 127 in the range 128 to 255 instead of sign-extending them.
    WCHAR wide[64] = {};
    if (name != nullptr)
    {
        for (int i = 0; i < 63 && name[i] != 0; ++i)
            wide[i] = static_cast<unsigned char>(name[i]);
    }
    else
    {
        char text[32];
        std::snprintf(text, sizeof(text), "Output %d", static_cast<int>(count + 1));
        for (int i = 0; text[i] != 0; ++i)
            wide[i] = static_cast<WCHAR>(text[i]);
    }
    HRESULT hrPin = S_OK;
    // The increment comes first, so the first id in the process is 1. An id taken for a pin whose
    // creation then fails is not given out again.
    const DWORD id = ++g_nextPinId;
    CSoftSynthOutputPin* pPin = new (std::nothrow) CSoftSynthOutputPin(this, m_pOrbi, &hrPin, wide, id);
    if (pPin == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hrPin))
    {
        delete pPin;
        return hrPin;
    }
    try
    {
        m_outputs.push_back(pPin);
    }
    catch (...)
    {
        delete pPin;
        return E_OUTOFMEMORY;
    }
    // The new pin version tells existing pin enumerators that their view of the pins is out of
    // date.
    IncrementPinVersion();
    if (pId != nullptr)
        *pId = id;
    NotifyPinChange(2, count + 1);
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
    return S_OK;
}

// Removes an unconnected pin only; a connected one is refused before the host is asked. Later pins
// move down one index but keep their ids, so an id stays valid where an index does not.
HRESULT CSoftSynthFilter::RemoveOutputPin(DWORD id)
{
    CAutoLock lock(m_pOrbi);
    auto it = std::find_if(m_outputs.begin(), m_outputs.end(), [id](CSoftSynthOutputPin* p) { return p->GetId() == id; });
    if (it == m_outputs.end())
        return E_FAIL;
    if ((*it)->IsConnected())
        return E_UNEXPECTED;
    const LONG count = static_cast<LONG>(m_outputs.size());
    HRESULT hr = NotifyPinChange(1, count - 1);
    if (FAILED(hr))
        return hr;
    delete *it;
    m_outputs.erase(it);
    IncrementPinVersion();
    NotifyPinChange(2, count - 1);
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
    return S_OK;
}

HRESULT CSoftSynthFilter::RemoveAllOutputPins()
{
    CAutoLock lock(m_pOrbi);
    // Takes the front pin until the list is empty. A refusal, such as a connected pin, ends the
    // loop with the pins before it already removed. RemoveOutputPin takes the lock again, which
    // the same thread may do.
    while (!m_outputs.empty())
    {
        HRESULT hr = RemoveOutputPin(m_outputs.front()->GetId());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void* CSoftSynthFilter::FindOutputPin(DWORD id)
{
    CAutoLock lock(m_pOrbi);
    return FindOutputPinLocked(id);
}

// For callers that already hold the lock. Returns nullptr for an unknown id.
CSoftSynthOutputPin* CSoftSynthFilter::FindOutputPinLocked(DWORD id) const
{
    for (CSoftSynthOutputPin* pPin : m_outputs)
    {
        if (pPin->GetId() == id)
            return pPin;
    }
    return nullptr;
}

LONG CSoftSynthFilter::GetOutputPinCount()
{
    CAutoLock lock(m_pOrbi);
    return static_cast<LONG>(m_outputs.size());
}

LONG CSoftSynthFilter::GetOutputPinId(LONG index)
{
    CAutoLock lock(m_pOrbi);
    CSoftSynthOutputPin* pPin = OutputPinAt(index);
    return pPin != nullptr ? static_cast<LONG>(pPin->GetId()) : -1;
}

// From the stopped state the base class goes through Pause first, which may already have started
// the render thread; StartRenderThread then does nothing. A new thread waits for the lock held
// here before it renders.
HRESULT CSoftSynthFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pOrbi);
    HRESULT hr = CBaseFilter::Run(tStart);
    if (SUCCEEDED(hr))
        UpdatePassPin(TRUE);
    if (SUCCEEDED(hr) && !m_pInput->IsConnected())
        StartRenderThread();
    return hr;
}

HRESULT CSoftSynthFilter::Pause()
{
    CAutoLock lock(m_pOrbi);
    if (m_State == State_Paused)
        return S_OK;
    // Read before the base class changes m_State. The sample rate is updated only when leaving the
    // stopped state, not when a running filter is paused.
    const BOOL fromStopped = m_State == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr))
        UpdatePassPin(TRUE);
    if (SUCCEEDED(hr) && !m_pInput->IsConnected())
        StartRenderThread();
    if (SUCCEEDED(hr) && fromStopped)
        m_pOrbi->UpdateSampleRate();
    return hr;
}

HRESULT CSoftSynthFilter::Stop()
{
    HRESULT hr = S_OK;
    // Set before waiting for the lock, so that the render thread leaves at its next turn instead
    // of rendering on.
    m_bStopRender.store(TRUE);
    {
        CAutoLock lock(m_pOrbi);
        if (m_State == State_Stopped)
            return S_OK;
        hr = CBaseFilter::Stop();
        m_bInputEnded = FALSE;
        UpdatePassPin(FALSE);
        m_pOrbi->OnStop();
    }
    // Joined only after the lock is released: the thread needs the lock to reach its stop test, so
    // waiting for it under the lock would deadlock.
    JoinRenderThread();
    return hr;
}

void CSoftSynthFilter::StartRenderThread()
{
    if (m_hRenderThread != nullptr)
        return;   // running, or ended with the stream until the next Stop
    // Cleared before the thread exists; otherwise the TRUE left by the last Stop would end the new
    // thread at its first test.
    m_bStopRender.store(FALSE);
    m_hRenderThread = CreateThread(nullptr, 0, RenderThreadProc, this, 0, nullptr);
}

// Call without the processing object's lock. The handle also remains after a thread has ended by
// itself, and is closed here. Without a thread this does nothing, so repeated calls do no harm.
void CSoftSynthFilter::JoinRenderThread()
{
    if (m_hRenderThread == nullptr)
        return;
    m_bStopRender.store(TRUE);
    WaitForSingleObject(m_hRenderThread, INFINITE);
    CloseHandle(m_hRenderThread);
    m_hRenderThread = nullptr;
}

DWORD WINAPI CSoftSynthFilter::RenderThreadProc(LPVOID pFilter)
{
    auto* pThis = static_cast<CSoftSynthFilter*>(pFilter);
    // The lock is taken anew for each block, which lets host calls and Stop in between blocks. The
    // thread ends on a stop, when a live input takes over, or when a block gives anything but
    // S_OK. With m_bInputEnded set, a connected input does not end it, because that input has no
    // more samples to drive the stream.
    for (;;)
    {
        CAutoLock lock(pThis->m_pOrbi);
        // An input connected meanwhile (the engine connects into a running graph) drives the
        // stream from then on.
        if (pThis->m_bStopRender.load() || pThis->m_State == State_Stopped ||
            (pThis->m_pInput->IsConnected() && !pThis->m_bInputEnded))
            return 0;
        if (pThis->RenderBlockWithoutInput() != S_OK)
            return 0;
    }
}

HRESULT CSoftSynthFilter::CheckType(const CMediaType* pmt) const
{
    WAVEFORMATEX wfx;
    HRESULT hr = CheckAudioMediaType(pmt, &wfx);
    if (hr != S_OK)
        return hr;
    return m_pOrbi->IsValidInputFormat(&wfx) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Both formats must pass alone and then as a pair. The rates must be equal because each output
// buffer gets exactly as many frames as the input has: 44100 in with 48000 out is refused.
HRESULT CSoftSynthFilter::CheckPair(const CMediaType* pIn, const CMediaType* pOut)
{
    if (CheckType(pIn) != S_OK || CheckType(pOut) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX in, out;
    std::memcpy(&in, pIn->Format(), sizeof(in));
    std::memcpy(&out, pOut->Format(), sizeof(out));
    if (in.nSamplesPerSec != out.nSamplesPerSec || m_pOrbi->IsValidTransform(&in, &out) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Index 0 sets the input format, any other index the single output format that all output pins
// share. Only the WAVEFORMATEX part is copied, without extra format bytes after it. The parameters
// follow the input's sample rate, since their change points are placed in samples.
HRESULT CSoftSynthFilter::SetMediaType(int pinIndex, const CMediaType* pmt)
{
    CAutoLock lock(m_pOrbi);
    WAVEFORMATEX* pTarget = pinIndex == 0 ? m_pOrbi->GetInputFormat() : m_pOrbi->GetOutputFormat();
    std::memcpy(pTarget, pmt->Format(), sizeof(WAVEFORMATEX));
    if (m_pMediaParams != nullptr)
        m_pMediaParams->SetSampleRate(static_cast<LONG>(m_pOrbi->GetInputFormat()->nSamplesPerSec));
    return S_OK;
}

HRESULT CSoftSynthFilter::DecideBufferSize(CSoftSynthOutputPin* pPin, IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    HRESULT hr = DecideBufferSizeFromInput(m_pInput->IsConnected() ? m_pInput->PeekAllocator() : nullptr,
                                           m_pOrbi->GetInputFormat()->nChannels, pPin->CurrentMediaType(), pAlloc, pProps);
    if (SUCCEEDED(hr))
        m_pOrbi->OnBufferSize(pProps->cbBuffer);
    return hr;
}

// On success the record holds the buffer's reference, which the caller must release; on failure
// there is nothing to release. The record's frame count is the buffer's capacity at first: 4096
// bytes at 4 bytes a frame give 1024. The callers lower it to the frames really used.
HRESULT CSoftSynthFilter::PrepareOutput(CSoftSynthOutputPin* pPin, OrbiBuffer* pRecord, IMediaSample* pInput, BOOL hasTime, REFERENCE_TIME start,
                                        BOOL bFirstProcessed)
{
    IMediaSample* pSample = nullptr;
    HRESULT hr = pPin->GetDeliveryBuffer(&pSample, hasTime ? &start : nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    if (pSample == nullptr)
        return E_FAIL;
    // Without a time the stamp is cleared, so a reused buffer does not carry an old one. With a
    // time only the start is set, and no stop time.
    pSample->SetTime(hasTime ? &start : nullptr, nullptr);
    pSample->SetSyncPoint(pInput != nullptr && pInput->IsSyncPoint() == S_OK);
    pSample->SetDiscontinuity(pInput != nullptr && pInput->IsDiscontinuity() == S_OK);
    pSample->SetPreroll(pInput != nullptr && pInput->IsPreroll() == S_OK);
    const LONG outAlign = std::max<LONG>(m_pOrbi->GetOutputFormat()->nBlockAlign, 1);
    // Only a first processed output that is written whole can do without the zero-fill mark. Any
    // other buffer is marked, so that parts nobody writes are read as silence.
    const BOOL bDefer = !bFirstProcessed || !m_filterOptions.firstOutputWrittenWhole;
    *pRecord = OrbiBuffer{pSample->GetSize() / outAlign, 0, static_cast<LONG>(pPin->GetId()), pSample, bDefer ? 1 : 0};
    if (bDefer)
        DefersZeroFill(pSample, TRUE, TRUE, nullptr);
    return S_OK;
}

void CSoftSynthFilter::PrepareInPlaceOutput(CSoftSynthOutputPin* pPin, OrbiBuffer* pRecord, IMediaSample* pInput, BOOL hasTime,
                                            REFERENCE_TIME start)
{
    // What PrepareOutput gives a delivery buffer: the input's flags are the sample's own.
    pInput->SetTime(hasTime ? &start : nullptr, nullptr);
    // Balances the release that each record gets after delivery, so the deliverer's own reference
    // survives.
    pInput->AddRef();
    const LONG outAlign = std::max<LONG>(m_pOrbi->GetOutputFormat()->nBlockAlign, 1);
    *pRecord = OrbiBuffer{pInput->GetSize() / outAlign, 0, static_cast<LONG>(pPin->GetId()), pInput, 0};
}

namespace
{
// TRUE when nobody but its deliverer holds the sample. A reader that keeps a sample to read later
// (a mixer's queue, a send's reader beside this path) holds a reference of its own, and the
// sample must then reach it as it was given.
BOOL HeldByDelivererOnly(IMediaSample* pSample)
{
    // AddRef returns the new count: 2 means the deliverer's reference plus this one, 3 or more
    // means another holder. The test reference is given back at once.
    const ULONG refs = pSample->AddRef();
    pSample->Release();
    return refs <= 2;
}
} // namespace

HRESULT CSoftSynthFilter::ReceiveSample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    // On the render path a busy lock is never waited for (engine/README.md), whatever the option.
    if (!m_filterOptions.passOnWhenBusy && !IsInRender())
    {
        CAutoLock lock(m_pOrbi);
        return ReceiveLocked(pSample);
    }
    if (!m_pOrbi->TryLock())
        return PassOnUnprocessed(pSample);
    // What was kept aside came before this sample, so it is applied before the sample's events are
    // gathered.
    ApplyDeferred();
    const HRESULT hr = ReceiveLocked(pSample);
    m_pOrbi->Unlock();
    return hr;
}

// Runs without the lock, so it keeps off the pin list, the records and the stream position. It
// uses only the formats, the atomics and the pin that UpdatePassPin published.
HRESULT CSoftSynthFilter::PassOnUnprocessed(IMediaSample* pSample)
{
    m_lLockMisses.fetch_add(1, std::memory_order_relaxed);
    // The formats are set while connecting and stay while the filter streams.
    const WAVEFORMATEX* in = m_pOrbi->GetInputFormat();
    const WAVEFORMATEX* out = m_pOrbi->GetOutputFormat();
    if (in->nBlockAlign == 0 || out->nBlockAlign == 0)
        return VFW_E_NOT_CONNECTED;
    const LONG frames = pSample->GetActualDataLength() / in->nBlockAlign;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hrTime = pSample->GetTime(&start, &stop);
    const BOOL hasTime = hrTime == S_OK || hrTime == VFW_S_NO_STOP_TIME;
    if (hasTime && (m_filterOptions.rebaseOnEveryStartTime || pSample->IsDiscontinuity() == S_OK))
    {
        // The next processed sample re-bases the stream here.
        m_llMissedRebase.store(start * static_cast<LONGLONG>(in->nSamplesPerSec) / 10000000, std::memory_order_relaxed);
        // Stored, not added: the new base replaces the misses before it. A start of 0.5 s at 48000
        // Hz gives base 24000; with this sample and one more of 480 frames each missed, the stream
        // continues at 24960.
        m_llMissedFrames.store(frames, std::memory_order_relaxed);
    }
    else
    {
        m_llMissedFrames.fetch_add(frames, std::memory_order_relaxed);
    }
    CSoftSynthOutputPin* pPin = m_pPassPin.load(std::memory_order_acquire);
    if (pPin == nullptr)
        return S_OK;
    OrbiBuffer record{};
    HRESULT hr = PrepareOutput(pPin, &record, pSample, hasTime, start, FALSE);
    if (FAILED(hr))
        return hr;
    IMediaSample* pOut = record.sample;
    const LONG n = std::min<LONG>(frames, record.frames);
    BOOL pending = FALSE;
    DefersZeroFill(pSample, FALSE, FALSE, &pending);
    BYTE* pSrc = nullptr;
    BYTE* pDst = nullptr;
    // A sample whose zero fill is still pending has no valid bytes to copy, and frames of
    // different size cannot be copied as they are. Both cases go on as silence.
    const bool bCopy = !pending && in->nBlockAlign == out->nBlockAlign && SUCCEEDED(pSample->GetPointer(&pSrc)) &&
                       SUCCEEDED(pOut->GetPointer(&pDst)) && pSrc != nullptr && pDst != nullptr;
    if (bCopy)
    {
        std::memcpy(pDst, pSrc, static_cast<size_t>(n) * out->nBlockAlign);
        // PrepareOutput marked this buffer for zero filling; the mark must go now, or a reader
        // would replace the copied audio with zeros.
        DefersZeroFill(pOut, TRUE, FALSE, nullptr);
    }
    else if (!DefersZeroFill(pOut, FALSE, FALSE, nullptr) && SUCCEEDED(pOut->GetPointer(&pDst)) && pDst != nullptr)
    {
        std::memset(pDst, 0, static_cast<size_t>(n) * out->nBlockAlign);   // silence without deferred zeros
    }
    pOut->SetActualDataLength(n * out->nBlockAlign);
    hr = pPin->Deliver(pOut);
    pOut->Release();
    return hr;
}

// Publishes the first connected output for PassOnUnprocessed, which may not walk the list. The
// release store pairs with its acquire load. On stop the pin is withdrawn and the miss counters
// are emptied, so that an old stream's misses do not shift the next one.
void CSoftSynthFilter::UpdatePassPin(BOOL bStreaming)
{
    CSoftSynthOutputPin* pPass = nullptr;
    if (bStreaming)
    {
        for (CSoftSynthOutputPin* pPin : m_outputs)
        {
            if (pPin->IsConnected())
            {
                pPass = pPin;
                break;
            }
        }
    }
    m_pPassPin.store(pPass, std::memory_order_release);
    if (!bStreaming)
    {
        m_llMissedFrames.store(0, std::memory_order_relaxed);
        m_llMissedRebase.store(kNoRebase, std::memory_order_relaxed);
    }
}

HRESULT CSoftSynthFilter::ReceiveLocked(IMediaSample* pSample)
{
    const WAVEFORMATEX* in = m_pOrbi->GetInputFormat();
    const LONG inAlign = in->nBlockAlign;
    const LONG outAlign = m_pOrbi->GetOutputFormat()->nBlockAlign;
    if (inAlign == 0 || outAlign == 0)
        return VFW_E_NOT_CONNECTED;
    // Samples that went on unprocessed: the stream continues after them.
    const LONGLONG llRebase = m_llMissedRebase.exchange(kNoRebase, std::memory_order_relaxed);
    // Exchange reads and clears in one step, so a miss is counted once. The base is applied first
    // because the frame count includes the frames since that base.
    const LONGLONG llMissed = m_llMissedFrames.exchange(0, std::memory_order_relaxed);
    if (llRebase != kNoRebase)
    {
        m_streamPosition = llRebase;
        m_pOrbi->SetRunningPosition(llRebase);
    }
    if (llMissed > 0)
    {
        m_streamPosition += llMissed;
        // The events' clock moves by the same missed frames, so events do not fall behind the
        // stream.
        AdvanceSynthPosition(llMissed);
    }
    // A discontinuity with a time stamp (with the option, any time stamp) re-bases the stream
    // and the running position.
    REFERENCE_TIME start = 0, stop = 0;
    // Stays FALSE when the sample does not re-base the stream, and the outputs then go out without
    // a time stamp.
    BOOL hasTime = FALSE;
    if (m_filterOptions.rebaseOnEveryStartTime || pSample->IsDiscontinuity() == S_OK)
    {
        HRESULT hrTime = pSample->GetTime(&start, &stop);
        if (hrTime == S_OK || hrTime == VFW_S_NO_STOP_TIME)
        {
            hasTime = TRUE;
            m_streamPosition = start * static_cast<LONGLONG>(in->nSamplesPerSec) / 10000000;
            m_pOrbi->SetRunningPosition(m_streamPosition);
        }
    }
    // The input record.
    const LONG frames = pSample->GetActualDataLength() / inAlign;
    BOOL pending = FALSE;
    DefersZeroFill(pSample, FALSE, FALSE, &pending);
    OrbiBuffer input{frames, 0, -1, pSample, pending};
    // Change points.
    m_changePoints.clear();
    HRESULT hr = m_pMediaParams->GetChangePoints(m_streamPosition, m_streamPosition + frames, &m_changePoints);
    if (FAILED(hr))
        return hr;
    // A delivery buffer per connected output; the first may be the input sample itself.
    m_records.clear();
    // Input and output then share memory, so the input must be writable, really filled, held by
    // nobody else and of the same frame size. The processing must also write the whole first
    // output, since what it skips would still be input audio.
    const BOOL bInPlace = m_filterOptions.processInPlace && m_filterOptions.firstOutputWrittenWhole && !pending &&
                          inAlign == outAlign && !m_pInput->IsReadOnly() && HeldByDelivererOnly(pSample);
    for (CSoftSynthOutputPin* pPin : m_outputs)
    {
        if (!pPin->IsConnected())
            continue;
        OrbiBuffer record{};
        if (bInPlace && m_records.empty())
            PrepareInPlaceOutput(pPin, &record, pSample, hasTime, start);
        else
            hr = PrepareOutput(pPin, &record, pSample, hasTime, start, m_records.empty());
        if (FAILED(hr))
            break;
        m_records.push_back(record);
        if (!m_filterOptions.deliverAllOutputs)
            break;
    }
    // Every way out after the buffers are prepared must run this, or the downstream allocator runs
    // short of buffers. It also gives back the extra reference of an in-place sample.
    auto releaseRecords = [this] {
        for (OrbiBuffer& r : m_records)
            r.sample->Release();
        m_records.clear();
    };
    if (FAILED(hr))
    {
        releaseRecords();
        return hr;
    }
    // With no connected output nothing is processed or delivered; the stream moves on.
    if (m_records.empty())
    {
        m_streamPosition += frames;
        return S_OK;
    }
    // Room for the whole input.
    for (OrbiBuffer& r : m_records)
    {
        // Up to here frames is each buffer's capacity. One that is too small fails the whole
        // sample before anything is processed.
        if (r.frames < frames)
        {
            releaseRecords();
            return E_FAIL;
        }
        r.frames = frames;
        r.sample->SetActualDataLength(frames * outAlign);
    }
    // Blocks between the change points.
    const LONG count = static_cast<LONG>(m_records.size());
    // Processes one piece of the buffer. The records are narrowed to it by frame count and byte
    // offset. The synth position advances only after Process, since it marks the start of the
    // block whose events were just gathered. A full active list gives S_FALSE, which does not stop
    // the block.
    auto runBlock = [&](LONGLONG position, LONG done, LONG length) -> HRESULT {
        input.frames = length;
        input.byteOffset = done * inAlign;
        for (OrbiBuffer& r : m_records)
        {
            r.frames = length;
            r.byteOffset = done * outAlign;
        }
        HRESULT hrBlock = PrepareBlock(length);
        if (FAILED(hrBlock))
            return hrBlock;
        m_pOrbi->Process(position, &input, m_records.data(), count, GetSynthPosition(), GetActiveEvents());
        AdvanceSynthPosition(length);
        return FinishBlock(FALSE);
    };
    LONGLONG w = m_streamPosition;
    LONG done = 0;
    // Example: position 1000, 512 frames, changes at 1000 and 1200. The first only updates the
    // values; the second runs 200 frames from offset 0 and moves w to 1200. The rest below updates
    // the values there and runs 312 frames from offset 200.
    for (LONGLONG c : m_changePoints)
    {
        hr = m_pMediaParams->UpdateValuesAt(w);
        if (FAILED(hr))
            break;
        if (c == w)
            continue;
        // Limited to the frames left, so a change point beyond the buffer's end cannot make a
        // block run past it.
        LONG length = static_cast<LONG>(std::min<LONGLONG>(c - w, frames - done));
        if (length > 0)
        {
            hr = runBlock(w, done, length);
            if (FAILED(hr))
                break;
            done += length;
        }
        w = c;
    }
    // The stretch after the last change point, or the whole buffer when there is none. The values
    // are brought to w first.
    if (SUCCEEDED(hr) && done < frames)
    {
        hr = m_pMediaParams->UpdateValuesAt(w);
        if (SUCCEEDED(hr))
            hr = runBlock(w, done, frames - done);
    }
    if (FAILED(hr))
    {
        releaseRecords();
        return hr;
    }
    // Delivery of the whole buffer on every prepared output.
    for (OrbiBuffer& r : m_records)
    {
        // The records still describe the last block only and are widened to the whole buffer
        // again.
        r.frames = frames;
        r.byteOffset = 0;
        CSoftSynthOutputPin* pPin = FindOutputPinLocked(static_cast<DWORD>(r.pinId));
        if (pPin != nullptr)
            pPin->Deliver(r.sample);
    }
    releaseRecords();
    // The stream moves on by the buffer's frames.
    m_streamPosition += frames;
    return FinishBlock(FALSE);
}

// Renders the first block on the calling thread, to learn at once whether anything is left to
// render, and hands the rest to the render thread. S_FALSE from the block means the stream has
// already ended, which is a success here.
HRESULT CSoftSynthFilter::RenderWithoutInput()
{
    CAutoLock lock(m_pOrbi);
    if (m_State == State_Stopped)
        return S_OK;
    // A stream with nothing more to render ends in the caller: end of stream goes downstream at
    // once (an effect without a tail).
    const HRESULT hr = RenderBlockWithoutInput();
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    // The rest of the stream is rendered on the streaming thread, a block per turn of the lock,
    // so that the caller returns and Stop ends it. A thread that ended before (the input was
    // connected into a running graph) has returned and is let go first.
    m_bInputEnded = TRUE;
    // The zero timeout only asks whether the thread has ended; waiting longer would deadlock, as
    // the lock is held. StartRenderThread makes no thread while a handle is kept, so a finished
    // one must be closed first.
    if (m_hRenderThread != nullptr && WaitForSingleObject(m_hRenderThread, 0) == WAIT_OBJECT_0)
    {
        CloseHandle(m_hRenderThread);
        m_hRenderThread = nullptr;
    }
    StartRenderThread();
    return m_hRenderThread != nullptr ? S_OK : E_FAIL;
}

// Makes and delivers one block with no input. S_OK means more may follow, S_FALSE that the stream
// has ended or no output is connected. Call with the lock held.
HRESULT CSoftSynthFilter::RenderBlockWithoutInput()
{
    m_records.clear();
    HRESULT hr = S_OK;
    for (CSoftSynthOutputPin* pPin : m_outputs)
    {
        if (!pPin->IsConnected())
            continue;
        OrbiBuffer record{};
        hr = PrepareOutput(pPin, &record, nullptr, FALSE, 0, m_records.empty());
        if (FAILED(hr))
            break;
        m_records.push_back(record);
    }
    if (m_records.empty() && SUCCEEDED(hr))
        return S_FALSE;
    // The first buffer's capacity sets the block length. A later output with less room fails the
    // block; one with more is used only up to that length.
    const LONG frames = m_records.empty() ? 0 : m_records.front().frames;
    for (OrbiBuffer& r : m_records)
    {
        if (r.frames < frames)
            hr = E_FAIL;
        r.frames = frames;
    }
    if (SUCCEEDED(hr))
        hr = PrepareBlock(frames);
    if (SUCCEEDED(hr))
        hr = m_pOrbi->Process(m_streamPosition, nullptr, m_records.data(), static_cast<LONG>(m_records.size()), GetSynthPosition(),
                              GetActiveEvents());
    // Only S_OK carries the stream on: any other success from Process means there is nothing more
    // to render. The positions advance after delivery, so a block that was not rendered leaves
    // them unchanged.
    if (hr == S_OK)
    {
        const LONG outAlign = m_pOrbi->GetOutputFormat()->nBlockAlign;
        for (OrbiBuffer& r : m_records)
        {
            r.sample->SetActualDataLength(frames * outAlign);
            CSoftSynthOutputPin* pPin = FindOutputPinLocked(static_cast<DWORD>(r.pinId));
            if (pPin != nullptr)
                pPin->Deliver(r.sample);
            r.sample->Release();
        }
        m_records.clear();
        m_streamPosition += frames;
        AdvanceSynthPosition(frames);
        FinishBlock(FALSE);
        return S_OK;
    }
    // Nothing (more) to render: the unfilled buffers go back and end of stream goes
    // downstream once on every connected output.
    for (OrbiBuffer& r : m_records)
        r.sample->Release();
    m_records.clear();
    for (CSoftSynthOutputPin* pPin : m_outputs)
    {
        if (pPin->IsConnected())
            pPin->DeliverEndOfStream();
    }
    // An error also sends end of stream downstream before it is returned, so the outputs are not
    // left waiting.
    return FAILED(hr) ? hr : S_FALSE;
}

// Passes a flush or a new segment to the connected outputs in list order and returns at the first
// failure. Once m_bInputEnded is cleared, the render thread finds the input connected at its next
// turn and ends, leaving the stream to the input.
HRESULT CSoftSynthFilter::PassFlush(int what, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CAutoLock lock(m_pOrbi);
    // A flush starts the input's stream again: rendering after its end stops.
    if (what == kBeginFlush)
        m_bInputEnded = FALSE;
    for (CSoftSynthOutputPin* pPin : m_outputs)
    {
        if (!pPin->IsConnected())
            continue;
        HRESULT hr = what == kBeginFlush ? pPin->DeliverBeginFlush()
                     : what == kEndFlush ? pPin->DeliverEndFlush()
                                         : pPin->DeliverNewSegment(tStart, tStop, dRate);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
