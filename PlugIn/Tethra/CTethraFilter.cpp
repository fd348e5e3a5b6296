/*
 * Paces a ReWire device with the blocks of an audio graph and hands the rendered audio to the
 * output pins. A block enters at ReceiveBlock, which only tries the filter lock: with it, output
 * samples are gathered, rendered and delivered; without it, ReceiveSilent sends silence on the
 * pins that SnapshotStreamingPins listed when streaming began. The silent path leaves its frames
 * or a new position in atomics, and the next locked block moves m_llSamplePosition by them. Pins
 * are added and removed under the lock, and a connected host is asked first.
 */
#include "CTethraFilter.h"

#include "AfxDisp.h"
#include "CTethraInputPin.h"
#include "CTethraLock.h"
#include "CTethraOutputPin.h"
#include "IDeferZeroFill.h"
#include "ITethraDevice.h"
#include "Uuids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace Tethra
{
namespace
{
// Output pin ids: one counter for the module, from 1, never reused within a run.
std::atomic<int> g_nextPinId{1};

// Counted without the closing zero: AddOutputPin makes its buffers one larger and cuts longer
// names.
constexpr int kMaxPinName = 255;
constexpr LONGLONG kUnitsPerSecond = 10000000;

// The values of PassFlushOrSegment's first argument. Its default branch takes kNewSegment, the one
// case that uses the times and the rate.
enum EFlushOrSegment
{
    kBeginFlush,
    kEndFlush,
    kNewSegment,
};

// The interface comes back with a reference that the caller must release. Null means that there is
// no sample or that it does not defer its zero fill, so its memory has to be cleared directly.
IDeferZeroFill* DeferZeroFillOf(IMediaSample* pSample)
{
    IDeferZeroFill* pDefer = nullptr;
    if (pSample == nullptr || FAILED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        return nullptr;
    return pDefer;
}

// A sample that goes out silent: flagged when it defers its zero fill, else cleared over
// everything it carries.
void MakeSilent(IMediaSample* pSample, LONG cbData)
{
    if (IDeferZeroFill* pDefer = DeferZeroFillOf(pSample))
    {
        pDefer->SetNeedsZeroFill(TRUE);
        pDefer->Release();
        return;
    }
    BYTE* pData = nullptr;
    if (SUCCEEDED(pSample->GetPointer(&pData)) && pData != nullptr)
        std::memset(pData, 0, static_cast<size_t>(std::min(cbData, pSample->GetSize())));
}

// Copies the marks of the input sample.
void CopyMarks(IMediaSample* pFrom, IMediaSample* pTo)
{
    // S_FALSE is a success code, so the answers are compared with S_OK; SUCCEEDED would turn a
    // plain no into a mark.
    pTo->SetSyncPoint(pFrom->IsSyncPoint() == S_OK);
    pTo->SetDiscontinuity(pFrom->IsDiscontinuity() == S_OK);
    pTo->SetPreroll(pFrom->IsPreroll() == S_OK);
}
} // namespace

// A failed construction shows in *phr, not in the return value: the object is returned all the
// same. Null means only that the allocation failed.
CUnknown* CTethraFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CTethraFilter* pFilter = new (std::nothrow) CTethraFilter(pUnk, phr);
    if (pFilter == nullptr)
        return nullptr;
    return static_cast<CBaseFilter*>(pFilter);
}

CTethraFilter::CTethraFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : COrbiSynthContext(), CSoftSynth(phr), COrbi(), CTethraDevice(),
      CBaseFilter(nullptr, pUnk, static_cast<COrbi*>(this), CLSID_Tethra), CPersistStream(pUnk, phr)
{
    AttachOrbi(this);
    SetSynthContext(this);
    m_pInput = new (std::nothrow) CTethraInputPin(this, static_cast<COrbi*>(this), phr);
    // Taken before any result is looked at, because the destructor gives it back without a
    // condition, also for an object whose construction failed.
    AfxOleLockApp();
    HRESULT hr = phr != nullptr ? *phr : S_OK;
    if (SUCCEEDED(hr) && m_pInput == nullptr)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        // Room for one pin per channel is set aside here, so push_back in AddOutputPin needs no
        // allocation up to that number.
        try
        {
            m_outputs.reserve(RWM2_MAX_CHANNELS);
        }
        catch (...)
        {
            hr = E_OUTOFMEMORY;
        }
    }
    // A filter cannot be made while the ReWire system cannot be opened.
    if (SUCCEEDED(hr))
        hr = InitReWire();
    if (phr != nullptr)
        *phr = hr;
}

CTethraFilter::~CTethraFilter()
{
    // The pins go without telling the host: nothing can be connected to a filter that ends.
    for (CTethraOutputPin* pPin : m_outputs)
        pPin->ReleaseFromFilter();
    m_outputs.clear();
    AfxOleUnlockApp();
    delete m_pInput;
}

HRESULT CTethraFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ITethraDevice) || IsEqualIID(riid, IID_ITethraDevice2))
        return GetInterface(static_cast<ITethraDevice*>(this), ppv);
    if (IsEqualIID(riid, IID_INivoSoftSynth) || IsEqualIID(riid, IID_INivoSoftSynth2))
        return GetInterface(static_cast<INivoSoftSynth2*>(this), ppv);
    if (IsEqualIID(riid, IID_INivoNotify))
        return GetInterface(static_cast<INivoNotify*>(this), ppv);
    if (IsEqualIID(riid, IID_INivoInputPort))
        return GetInterface(static_cast<INivoInputPort*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ULONG CTethraFilter::NonDelegatingRelease()
{
    const LONG c = --m_cRef;
    if (c != 0)
        return static_cast<ULONG>(c > 0 ? c : 1);
    // Out of the system first: the idle thread finds it no more.
    DetachInstance();
    // The destructor runs with a count of 1, so a reference taken and dropped during it does not
    // reach 0 and delete the object twice. From here on TryAddRefInstance would succeed again,
    // which is why DetachInstance has to come first.
    m_cRef = 1;
    delete this;
    return 0;
}

// Gains a reference only while the object still has one: a plain increment could revive an
// instance whose count has reached 0. A failed exchange reloads c, so the loop tests the current
// count again before the next attempt.
BOOL CTethraFilter::TryAddRefInstance()
{
    LONG c = m_cRef.load();
    while (c > 0)
    {
        if (m_cRef.compare_exchange_weak(c, c + 1))
            return TRUE;
    }
    return FALSE;
}

int CTethraFilter::GetPinCount()
{
    CAutoLock lock(static_cast<COrbi*>(this));
    return static_cast<int>(m_outputs.size()) + 1;
}

// Index 0 is the input, and from 1 on n maps to m_outputs[n - 1]: with two outputs, n = 2 gives
// the second and n = 3 gives null. No reference is added for the caller.
CBasePin* CTethraFilter::GetPin(int n)
{
    CAutoLock lock(static_cast<COrbi*>(this));
    if (n == 0)
        return m_pInput;
    if (n < 1 || n > static_cast<int>(m_outputs.size()))
        return nullptr;
    return m_outputs[static_cast<size_t>(n - 1)];
}

HRESULT CTethraFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = CLSID_Tethra;
    return S_OK;
}

HRESULT CTethraFilter::Stop()
{
    CAutoLock lock(static_cast<COrbi*>(this));
    HRESULT hr = CBaseFilter::Stop();
    OnStopStreaming();
    // From here on ReceiveSilent refuses blocks with VFW_E_WRONG_STATE, and the count of 0 leaves
    // the busy path of EndOfInputStream no pins to end.
    m_bStreaming.store(FALSE, std::memory_order_release);
    m_cStreaming.store(0, std::memory_order_release);
    return hr;
}

HRESULT CTethraFilter::Pause()
{
    CAutoLock lock(static_cast<COrbi*>(this));
    if (m_State == State_Paused)
        return S_OK;
    // Read before the base class changes m_State. Only a start from stopped begins the device's
    // streaming and lists the pins anew; a pause from running keeps both.
    const BOOL fromStopped = m_State == State_Stopped;
    // The position restarts at 0 and whatever silent blocks left behind is dropped, else the first
    // locked block would add frames of the earlier stream.
    m_llSamplePosition = 0;
    m_llMissedFrames.store(0);
    m_bResumePending.store(FALSE);
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    // Without a connected input no upstream filter will send an end of stream, so it is raised
    // here.
    if (!m_pInput->IsConnected())
        EndOfInputStream();
    if (fromStopped)
    {
        // A device that cannot stream now is driven by the idle thread instead.
        OnStartStreaming();
        SnapshotStreamingPins();
    }
    return hr;
}

HRESULT CTethraFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(static_cast<COrbi*>(this));
    // From stopped the kit pauses first (Pause above starts the streaming).
    HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    if (!m_pInput->IsConnected())
        EndOfInputStream();
    return hr;
}

void CTethraFilter::SnapshotStreamingPins()
{
    // The silent blocks of a stream before this one must be done with the old list.
    while (m_cSilentInFlight.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    int count = 0;
    for (CTethraOutputPin* pPin : m_outputs)
    {
        if (pPin->IsConnected() && count < RWM2_MAX_CHANNELS)
            m_aStreaming[count++] = StreamingPin{pPin, pPin->BlockAlign()};
    }
    m_nStreamBlockAlign.store(GetStreamFormat()->nBlockAlign, std::memory_order_relaxed);
    m_nStreamRate.store(GetStreamFormat()->nSamplesPerSec, std::memory_order_relaxed);
    // The count is published after the entries and the format, with release order, so the acquire
    // load in ReceiveSilent sees a finished list. The array is filled in place, which is why the
    // wait above is needed: a silent block could still be reading it.
    m_cStreaming.store(count, std::memory_order_release);
    m_bStreaming.store(TRUE, std::memory_order_release);
}

int CTethraFilter::GetFilterState()
{
    switch (m_State)
    {
    case State_Paused:
        return 1;
    case State_Running:
        return 2;
    default:
        return 0;
    }
}

HRESULT CTethraFilter::WriteToStream(IStream* pStream)
{
    CAutoLock lock(static_cast<COrbi*>(this));
    return PersistSave(pStream);
}

HRESULT CTethraFilter::ReadFromStream(IStream* pStream)
{
    CAutoLock lock(static_cast<COrbi*>(this));
    return PersistLoad(pStream);
}

// Takes 16-bit PCM (plain or extensible) and 32-bit float, with one or two channels. The length is
// tested before the copy, so a short format block is not read past its end. *pwfx may already be
// filled when the type is refused, so callers can rely on it only after S_OK.
HRESULT CTethraFilter::CheckAudioType(const CMediaType* pmt, WAVEFORMATEX* pwfx)
{
    if (pmt == nullptr || pwfx == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) || pmt->IsTemporalCompressed() || pmt->Format() == nullptr ||
        pmt->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::memcpy(pwfx, pmt->Format(), sizeof(WAVEFORMATEX));
    const bool pcm16 = (pwfx->wFormatTag == WAVE_FORMAT_PCM || pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE) && pwfx->wBitsPerSample == 16;
    const bool float32 = pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32;
    if (!(pcm16 || float32) || pwfx->nChannels < 1 || pwfx->nChannels > 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A block alignment of 0 would make every block empty.
    if (pwfx->nBlockAlign == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// A filter that is not connected has nobody to tell and succeeds, so pins can change without a
// host. The callers give up their change when kind 1 fails, but ignore the result of kind 2, since
// the change is made by then.
HRESULT CTethraFilter::NotifyHost(LONG kind, LONG count)
{
    if (!IsConnected())
        return S_OK;
    INivoNotifyHost* pHost = GetNotifyHost();
    if (pHost == nullptr)
        return E_FAIL;
    return pHost->OnNotify(kind, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)), count);
}

// The host hears the count as it will be: with two outputs present, kind 1 carries 3, and an
// unnamed pin becomes "Output 3". *pPinId is written only once the pin is in the list. An id used
// by a failed attempt is not given out again.
HRESULT CTethraFilter::AddOutputPin(const char* pszName, int* pPinId)
{
    if (pPinId == nullptr)
        return E_POINTER;
    CAutoLock lock(static_cast<COrbi*>(this));
    const LONG count = static_cast<LONG>(m_outputs.size()) + 1;
    HRESULT hr = NotifyHost(1, count);
    if (FAILED(hr))
        return hr;
    char name[kMaxPinName + 1];
    if (pszName != nullptr)
        std::snprintf(name, sizeof(name), "%s", pszName);
    else
        std::snprintf(name, sizeof(name), "Output %d", static_cast<int>(count));
    WCHAR wide[kMaxPinName + 1] = {};
    // The name is converted from the ANSI code page. A failed conversion leaves the pin with an
    // empty name and does not stop its creation.
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kMaxPinName + 1) == 0)
        wide[0] = 0;
    wide[kMaxPinName] = 0;
    const int id = g_nextPinId.fetch_add(1);
    HRESULT hrPin = S_OK;
    CTethraOutputPin* pPin = new (std::nothrow) CTethraOutputPin(this, static_cast<COrbi*>(this), &hrPin, wide, id);
    if (pPin == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hrPin))
    {
        pPin->ReleaseFromFilter();
        return hrPin;
    }
    try
    {
        m_outputs.push_back(pPin);
    }
    catch (...)
    {
        pPin->ReleaseFromFilter();
        return E_OUTOFMEMORY;
    }
    *pPinId = id;
    IncrementPinVersion();
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
    NotifyHost(2, count);
    return S_OK;
}

HRESULT CTethraFilter::RemoveOutputPin(int pinId)
{
    CAutoLock lock(static_cast<COrbi*>(this));
    auto it = std::find_if(m_outputs.begin(), m_outputs.end(), [&](CTethraOutputPin* p) { return p->Id() == pinId; });
    if (it == m_outputs.end())
        return E_FAIL;
    const LONG count = static_cast<LONG>(m_outputs.size()) - 1;
    HRESULT hr = NotifyHost(1, count);
    if (FAILED(hr))
        return hr;
    if ((*it)->IsConnected())
        return E_UNEXPECTED;
    // The pin leaves the list before it is released, so FindOutputPin cannot return a pin that may
    // already be gone.
    CTethraOutputPin* pPin = *it;
    m_outputs.erase(it);
    pPin->ReleaseFromFilter();
    IncrementPinVersion();
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
    NotifyHost(2, count);
    return S_OK;
}

// Removes pins from the front and stops at the first connected one. With three pins and the second
// connected, the first goes, the host is told that 2 remain, and E_UNEXPECTED comes back.
HRESULT CTethraFilter::RemoveAllOutputPins()
{
    CAutoLock lock(static_cast<COrbi*>(this));
    HRESULT hr = NotifyHost(1, 0);
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    while (!m_outputs.empty())
    {
        CTethraOutputPin* pPin = m_outputs.front();
        if (pPin->IsConnected())
        {
            hr = E_UNEXPECTED;
            break;
        }
        m_outputs.erase(m_outputs.begin());
        pPin->ReleaseFromFilter();
    }
    IncrementPinVersion();
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
    NotifyHost(2, static_cast<LONG>(m_outputs.size()));
    return hr;
}

CTethraOutputPin* CTethraFilter::FindOutputPin(int pinId)
{
    for (CTethraOutputPin* pPin : m_outputs)
    {
        if (pPin->Id() == pinId)
            return pPin;
    }
    return nullptr;
}

int CTethraFilter::GetOutputPinCount()
{
    return static_cast<int>(m_outputs.size());
}

// An index out of range gives -1, which is no pin's id because ids start at 1.
int CTethraFilter::GetOutputPinId(int index)
{
    return index >= 0 && index < static_cast<int>(m_outputs.size()) ? m_outputs[static_cast<size_t>(index)]->Id() : -1;
}

// The allocator's buffer size in frames: 8192 bytes at a block alignment of 4 give 2048. The
// answer is 0 while there is no allocator or no usable format.
LONG CTethraFilter::GetLargestBlockFrames()
{
    IMemAllocator* pAllocator = m_pInput->Allocator();
    const WORD align = GetStreamFormat()->nBlockAlign;
    ALLOCATOR_PROPERTIES props{};
    if (pAllocator == nullptr || align == 0 || FAILED(pAllocator->GetProperties(&props)))
        return 0;
    return props.cbBuffer / align;
}

// Fills m_aEntries from the front, one entry per connected pin. On failure *pCount still holds the
// number of samples already taken, so the caller must pass it to ReleaseOutputSamples in either
// case, or those buffers stay in use.
HRESULT CTethraFilter::GetOutputSamples(IMediaSample* pInput, BOOL bTimed, REFERENCE_TIME tStart, int* pCount)
{
    int count = 0;
    for (CTethraOutputPin* pPin : m_outputs)
    {
        if (!pPin->IsConnected())
            continue;
        // Never waits for a free buffer: the render path does not block.
        IMediaSample* pSample = nullptr;
        HRESULT hr = pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT);
        if (FAILED(hr) || pSample == nullptr)
        {
            *pCount = count;
            return FAILED(hr) ? hr : E_FAIL;
        }
        if (pInput != nullptr)
        {
            if (bTimed)
                pSample->SetTime(&tStart, nullptr);
            CopyMarks(pInput, pSample);
        }
        const WORD align = pPin->BlockAlign();
        // The frames are the sample's capacity at first; ReceiveBlock lowers them to the size of
        // the input block. An entry starts out as silent, and one that is still so after Render is
        // zeroed before delivery.
        m_aEntries[count] = OutputBufferEntry{align != 0 ? pSample->GetSize() / align : 0, pPin->Id(), pSample, TRUE};
        if (IDeferZeroFill* pDefer = DeferZeroFillOf(pSample))
        {
            pDefer->SetNeedsZeroFill(TRUE);
            pDefer->Release();
        }
        ++count;
    }
    *pCount = count;
    return S_OK;
}

void CTethraFilter::ReleaseOutputSamples(int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (m_aEntries[i].pSample != nullptr)
            m_aEntries[i].pSample->Release();
        m_aEntries[i].pSample = nullptr;
    }
}

HRESULT CTethraFilter::ReceiveBlock(IMediaSample* pSample)
{
    CTethraLock lock(static_cast<COrbi*>(this), CTethraLock::kTry);
    if (!lock.Held())
        return ReceiveSilent(pSample);
    HRESULT hr = m_pInput->CheckSample(pSample);
    if (hr != S_OK)
        return hr;
    // What the silent blocks before this one left.
    if (m_bResumePending.exchange(FALSE))
        m_llSamplePosition = m_llResumePosition.load();
    // Added after the resume position is taken, because these frames were missed after it. At
    // 48000 Hz, a silent block of 480 frames stamped at 1 s leaves 48480; a second one without a
    // time adds 480, so this block starts at 48960.
    m_llSamplePosition += m_llMissedFrames.exchange(0);

    const AM_SAMPLE2_PROPERTIES& props = m_pInput->SampleProps();
    const WAVEFORMATEX* pwfx = GetStreamFormat();
    const BOOL bTimed = (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) && (props.dwSampleFlags & AM_SAMPLE_TIMEVALID);
    // A time stamp counts only at a discontinuity; in between the position runs on frame counts. A
    // start of 5000000 units (0.5 s) at 44100 Hz gives frame 22050.
    if (bTimed)
        m_llSamplePosition = props.tStart * static_cast<LONGLONG>(pwfx->nSamplesPerSec) / kUnitsPerSecond;
    if (pwfx->nBlockAlign == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    LONG frames = pSample->GetActualDataLength() / pwfx->nBlockAlign;

    int count = 0;
    hr = GetOutputSamples(pSample, bTimed, props.tStart, &count);
    // All entries are rendered with one frame count, so a single sample too small for the input
    // block fails the whole block.
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        if (m_aEntries[i].frames < frames)
            hr = E_FAIL;
        m_aEntries[i].frames = frames;
        m_aEntries[i].pSample->SetActualDataLength(pSample->GetActualDataLength());
    }
    if (FAILED(hr))
    {
        ReleaseOutputSamples(count);
        return hr;
    }

    PrepareBlock(frames);
    const LONGLONG blockStart = m_llSamplePosition;
    // Render gets the address of frames, so the byte counts, the position and FinishBlock below go
    // by the value it leaves there.
    hr = Render(blockStart, &frames, m_aEntries, count, GetBlockClock(), GetRenderQueue());
    if (hr == S_OK)
    {
        for (int i = 0; i < count; ++i)
        {
            OutputBufferEntry& entry = m_aEntries[i];
            CTethraOutputPin* pPin = FindOutputPin(entry.pinId);
            // Worked out for each pin, since its alignment may differ from the input's: 480 frames
            // are 1920 bytes at 4 bytes a frame and 3840 at 8.
            const LONG cbData = frames * (pPin != nullptr ? pPin->BlockAlign() : 0);
            if (entry.bSilent)
                MakeSilent(entry.pSample, cbData);
            entry.pSample->SetActualDataLength(cbData);
            if (pPin != nullptr)
                pPin->Deliver(entry.pSample);
        }
    }
    else if (hr == S_FALSE)
    {
        // S_FALSE from Render ends the stream: the samples are released undelivered, the pins get
        // their end of stream, and the input still gets S_OK.
        for (int i = 0; i < count; ++i)
        {
            if (CTethraOutputPin* pPin = FindOutputPin(m_aEntries[i].pinId))
                pPin->DeliverEndOfStream();
        }
    }
    ReleaseOutputSamples(count);
    // Reached after a failed Render too, so the blocks after it keep their place in time.
    m_llSamplePosition += frames;
    FinishBlock(frames);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTethraFilter::ReceiveSilent(IMediaSample* pSample)
{
    // Raised before the list is read and lowered on both ways out, because SnapshotStreamingPins
    // waits for 0 before it rewrites the array. A return that left it raised would make that wait
    // endless.
    m_cSilentInFlight.fetch_add(1, std::memory_order_acq_rel);
    const BOOL streaming = m_bStreaming.load(std::memory_order_acquire);
    const int count = m_cStreaming.load(std::memory_order_acquire);
    const WORD align = m_nStreamBlockAlign.load(std::memory_order_relaxed);
    HRESULT hr = S_OK;
    if (!streaming || align == 0 || pSample == nullptr)
    {
        m_cSilentInFlight.fetch_sub(1, std::memory_order_acq_rel);
        return pSample == nullptr ? E_POINTER : VFW_E_WRONG_STATE;
    }
    const LONG frames = pSample->GetActualDataLength() / align;
    REFERENCE_TIME tStart = 0, tStop = 0;
    const BOOL bTimed = pSample->IsDiscontinuity() == S_OK && SUCCEEDED(pSample->GetTime(&tStart, &tStop));
    for (int i = 0; i < count; ++i)
    {
        const StreamingPin& streaming = m_aStreaming[i];
        IMediaSample* pOut = nullptr;
        // A pin without a free buffer goes without this block; the other pins still get theirs.
        if (FAILED(streaming.pPin->GetDeliveryBuffer(&pOut, nullptr, nullptr, AM_GBF_NOWAIT)) || pOut == nullptr)
            continue;
        if (bTimed)
            pOut->SetTime(&tStart, nullptr);
        CopyMarks(pSample, pOut);
        const LONG cbData = std::min(frames * streaming.nBlockAlign, pOut->GetSize());
        MakeSilent(pOut, cbData);
        pOut->SetActualDataLength(cbData);
        streaming.pPin->Deliver(pOut);
        pOut->Release();
    }
    // The stream goes on without the device: the next block with the lock catches up.
    if (bTimed)
    {
        // A time stamp replaces what was counted before it, so the missed frames go back to 0 and
        // the resume position is the end of this block. The pending flag is set last, so whoever
        // sees it finds the position in place.
        m_llMissedFrames.store(0);
        m_llResumePosition.store(tStart * static_cast<LONGLONG>(m_nStreamRate.load()) / kUnitsPerSecond + frames);
        m_bResumePending.store(TRUE);
    }
    else
    {
        m_llMissedFrames.fetch_add(frames);
    }
    SkipBlock(frames);
    m_cMissedBlocks.fetch_add(1);
    m_cSilentInFlight.fetch_sub(1, std::memory_order_acq_rel);
    return hr;
}

// Returns S_OK on each path, even when no samples could be had. With the lock, Render is called
// without a frame count, and the pins end only if it answers S_FALSE; the samples serve that call
// alone and are released undelivered.
HRESULT CTethraFilter::EndOfInputStream()
{
    CTethraLock lock(static_cast<COrbi*>(this), CTethraLock::kTry);
    if (!lock.Held())
    {
        // Busy: the pins that stream end their streams directly.
        m_cSilentInFlight.fetch_add(1, std::memory_order_acq_rel);
        const int count = m_cStreaming.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i)
            m_aStreaming[i].pPin->DeliverEndOfStream();
        m_cSilentInFlight.fetch_sub(1, std::memory_order_acq_rel);
        return S_OK;
    }
    int count = 0;
    HRESULT hr = GetOutputSamples(nullptr, FALSE, 0, &count);
    if (SUCCEEDED(hr))
    {
        hr = Render(m_llSamplePosition, nullptr, m_aEntries, count, GetBlockClock(), GetRenderQueue());
        if (hr == S_FALSE)
        {
            for (int i = 0; i < count; ++i)
            {
                if (CTethraOutputPin* pPin = FindOutputPin(m_aEntries[i].pinId))
                    pPin->DeliverEndOfStream();
            }
        }
    }
    ReleaseOutputSamples(count);
    return S_OK;
}

HRESULT CTethraFilter::PassFlushOrSegment(int what, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // Waits for the lock, unlike the block path, so the list of pins cannot change while the call
    // is passed on.
    CAutoLock lock(static_cast<COrbi*>(this));
    for (CTethraOutputPin* pPin : m_outputs)
    {
        if (!pPin->IsConnected())
            continue;
        switch (what)
        {
        case kBeginFlush:
            pPin->DeliverBeginFlush();
            break;
        case kEndFlush:
            pPin->DeliverEndFlush();
            break;
        default:
            pPin->DeliverNewSegment(tStart, tStop, dRate);
            break;
        }
    }
    return S_OK;
}
} // namespace Tethra
