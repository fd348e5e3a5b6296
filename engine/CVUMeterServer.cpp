/*
 * Cuts a stream's audio into frames of fixed length, keeps their levels in a ring ordered by time,
 * and finds the frame that belongs to the clock's present. Samples are scanned chunk by chunk into
 * the current frame; a full frame is committed to the clients' maxima, to capture and then to the
 * ring, where lookups pick it up and drop what has ended. Nested locks are taken in the order
 * server, frame, clients. A sample that finds setup in progress is dropped, not made to wait. A
 * format must be set before samples can be metered.
 */
#include "CVUMeterServer.h"

#include "CCritSecLock.h"
#include "CScheduleThread.h"
#include "CVUMeterClient.h"
#include "CpuFeatures.h"
#include "IDeferZeroFill.h"
#include "ISampleList.h"
#include "IVUMeter.h"
#include "LevelScans.h"
#include "Uuids.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr LONGLONG kOneDay = 864000000000LL; // in 100-ns units

// The sign is ignored, and values below 1e-30 become the no-signal level, as log10 of 0 would be
// minus infinity. 0.1 gives -20.
float Decibels(float x)
{
    float a = std::fabs(x);
    return a < 1.0e-30f ? VU_NO_SIGNAL_DB : 20.0f * std::log10(a);
}

void ResetLevels(std::span<CVUMeterLevel> levels)
{
    for (CVUMeterLevel& level : levels)
        level.Reset();
}

// Copies the records and leaves to.levels pointing at its own place in m_levelStore; assigning the
// span would make two frames share records.
void CopyFrame(CVUMeterFrame& to, const CVUMeterFrame& from)
{
    to.start = from.start;
    // Same size on both sides: a copy in place, never an allocation.
    std::copy(from.levels.begin(), from.levels.begin() + std::min(from.levels.size(), to.levels.size()), to.levels.begin());
}
} // namespace

// Frame length is given by time or by samples. With TIME_FORMAT_MEDIA_TIME the two halves form a
// 64-bit period in 100-ns units; otherwise lengthLow counts samples. The other value depends on
// the rate and is worked out in SetFormat. The clock is stored here without taking a reference;
// m_clockCounted records whether there is one to give back.
CVUMeterServer::CVUMeterServer(DWORD lengthLow, DWORD lengthHigh, const GUID* timeFormat, IReferenceClock* clock, LPUNKNOWN outer)
    : CUnknown(u"CVUMeterServer", outer), m_pClock(clock)
{
    m_frameLock.Create();
    m_clockLock.Create();
    m_recorderLock.Create();
    InitializeCriticalSection(&m_csServer);
    InitializeCriticalSection(&m_csReader);
    InitializeCriticalSection(&m_csClients);
    if (timeFormat != nullptr && IsEqualGUID(*timeFormat, TIME_FORMAT_MEDIA_TIME))
    {
        m_timeIsMedia = TRUE;
        m_framePeriod = (static_cast<LONGLONG>(lengthHigh) << 32) | lengthLow;
    }
    else
    {
        m_frameLength = static_cast<LONG>(lengthLow);
    }
    m_current.start = -1;
    m_last.start = -1;
    CScheduleThread& schedule = CScheduleThread::GetInstance();
    if (!schedule.IsStarted())
        schedule.Start(THREAD_PRIORITY_NORMAL);
}

CVUMeterServer::~CVUMeterServer()
{
    EnterCriticalSection(&m_csServer);
    StopRecording();
    FreeHistory();
    m_clockLock.Lock();
    if (m_clockCounted && m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = nullptr;
    m_clockLock.Unlock();
    LeaveCriticalSection(&m_csServer);
    EnterCriticalSection(&m_csClients);
    // The list holds plain pointers: clients count the server, not the other way round, so nothing
    // is released here.
    m_clients.clear();
    m_clientCount = 0;
    LeaveCriticalSection(&m_csClients);
    DeleteCriticalSection(&m_csClients);
    DeleteCriticalSection(&m_csReader);
    DeleteCriticalSection(&m_csServer);
    m_recorderLock.Destroy();
    m_clockLock.Destroy();
    m_frameLock.Destroy();
}

HRESULT CVUMeterServer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IVUMeterHistory))
        return GetInterface(static_cast<IVUMeterHistory*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVUMeterServer::CreateClient(IVUMeter** ppOut)
{
    if (ppOut == nullptr)
        return E_INVALIDARG;
    *ppOut = nullptr;
    CVUMeterClient* client = new (std::nothrow) CVUMeterClient(this);
    if (client == nullptr)
        return E_OUTOFMEMORY;
    // This temporary reference carries the client through setup. On success the one from the query
    // outlives it. On failure its release destroys the client, whose destructor calls
    // RemoveClient; that happens after the locked block has ended.
    client->NonDelegatingAddRef();
    HRESULT hr = S_OK;
    {
        CCritSecLock server(&m_csServer);
        // History and format come before the client enters the list, so the first frame pushed to
        // it finds its arrays sized.
        hr = EnsureHistory();
        if (SUCCEEDED(hr) && IsFormatValid())
            hr = client->SetFormat(&m_format);
        if (SUCCEEDED(hr))
        {
            CCritSecLock clients(&m_csClients);
            try
            {
                m_clients.push_back(client);
                m_clientCount = static_cast<int>(m_clients.size());
            }
            catch (...)
            {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (SUCCEEDED(hr))
        hr = client->NonDelegatingQueryInterface(IID_IVUMeter, reinterpret_cast<void**>(ppOut));
    client->NonDelegatingRelease();
    return hr;
}

HRESULT CVUMeterServer::RemoveClient(CVUMeterClient* client)
{
    CCritSecLock server(&m_csServer);
    if (client == nullptr)
        return E_INVALIDARG;
    {
        CCritSecLock clients(&m_csClients);
        auto it = std::find(m_clients.begin(), m_clients.end(), client);
        if (it == m_clients.end())
            return S_FALSE;
        m_clients.erase(it);
        m_clientCount = static_cast<int>(m_clients.size());
    }
    // Without this client the union may lose modes. If nothing is metered any more, the history is
    // emptied, so a later client does not see old frames.
    HRESULT hr = UpdateMode();
    if (SUCCEEDED(hr) && (!IsInUse() || m_mode == 0))
        return Reset();
    return hr;
}

// The server measures the union of what its clients ask for, plus peaks while capturing: one
// client asking for peak and another for RMS make both run. The union is gathered in a local and
// stored at the end, so metering does not see a half-built value and a failure keeps the old one.
HRESULT CVUMeterServer::UpdateMode()
{
    CCritSecLock server(&m_csServer);
    int mode = IsCapturing() ? VU_MODE_PEAK : 0;
    CCritSecLock clients(&m_csClients);
    for (CVUMeterClient* client : m_clients)
    {
        int clientMode = 0;
        HRESULT hr = client->GetMode(&clientMode);
        if (FAILED(hr))
            return hr;
        mode |= clientMode;
    }
    m_mode = mode;
    return S_OK;
}

HRESULT CVUMeterServer::SetFormat(const AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (IsEqualGUID(pmt->majortype, GUID_NULL) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) || pmt->pbFormat == nullptr ||
        pmt->cbFormat < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    if (wfx->nSamplesPerSec == 0 || wfx->nChannels == 0)
        return E_INVALIDARG;
    // The frame length for this rate: a rate or period giving no whole frame is refused.
    LONG frameLength = m_frameLength;
    LONGLONG framePeriod = m_framePeriod;
    if (m_timeIsMedia)
    {
        // A fraction of a sample is cut off: a period of 333333 at 48000 Hz gives 1599. The
        // one-day limit keeps the product within 64 bits at audio rates; longer periods take the
        // largest LONG.
        if (framePeriod < kOneDay)
            frameLength = static_cast<LONG>(std::min<LONGLONG>(wfx->nSamplesPerSec * framePeriod / 10000000, 0x7FFFFFFF));
        else
            frameLength = 0x7FFFFFFF;
    }
    else if (frameLength > 0)
    {
        // The reverse case: 1024 samples at 48000 Hz give a period of 213333.
        framePeriod = static_cast<LONGLONG>(frameLength) * 10000000 / wfx->nSamplesPerSec;
    }
    if (frameLength <= 0)
        return E_INVALIDARG;

    CCritSecLock server(&m_csServer);
    CMediaType type(*pmt);
    if (m_format.IsValid() && type == m_format)
    {
        m_framesLeft = m_frameLength;
        return S_OK;
    }
    const WAVEFORMATEX* old = m_format.IsValid() ? reinterpret_cast<const WAVEFORMATEX*>(m_format.Format()) : nullptr;
    // What differs here does not affect the levels, a channel mask for instance, so the history
    // and the clients' arrays still fit and are kept.
    if (old != nullptr && old->nSamplesPerSec == wfx->nSamplesPerSec && old->nChannels == wfx->nChannels &&
        old->wFormatTag == wfx->wFormatTag && old->wBitsPerSample == wfx->wBitsPerSample)
    {
        m_format = type;
        m_framesLeft = m_frameLength;
        return S_OK;
    }
    // Readers are locked out while the storage behind the frames' spans is freed and made again.
    m_frameLock.Lock();
    FreeHistory();
    StopRecording();
    m_format = type;
    m_channels = wfx->nChannels;
    m_rate = static_cast<int>(wfx->nSamplesPerSec);
    // 16-bit PCM in either tag; everything else the graph carries is 32-bit float.
    m_pcm = wfx->wBitsPerSample == 16 ? TRUE : FALSE;
    // A single buffer is read as mono or stereo; further channels arrive as a list of stereo
    // samples. 16-bit stereo takes 4 bytes, float stereo 8.
    m_bytesPerFrame = (m_pcm ? 2 : 4) * std::min(m_channels, 2);
    m_frameLength = frameLength;
    m_framePeriod = framePeriod;
    // The frames' history is made for a reader: a meter nothing reads keeps none (a large
    // project has several meters a track), and its first client or capture makes it.
    HRESULT hr = (m_clientCount.load() > 0 || m_captureUsers > 0) ? AllocateHistory() : S_OK;
    m_frameLock.Unlock();
    if (FAILED(hr))
    {
        // An emptied format keeps a later call with the same type from being taken as unchanged,
        // so the allocation is tried again.
        m_format = CMediaType();
        return hr;
    }
    RewindRecording();
    {
        CCritSecLock clients(&m_csClients);
        for (CVUMeterClient* client : m_clients)
        {
            hr = client->SetFormat(&m_format);
            if (FAILED(hr))
                return hr;
        }
    }
    m_framesLeft = m_frameLength;
    return S_OK;
}

void CVUMeterServer::FreeHistory()
{
    // The spans go before the block they point into. The swap below gives the memory back, which
    // clear would not.
    m_current.levels = {};
    m_last.levels = {};
    m_ring.Free();
    std::vector<CVUMeterLevel>().swap(m_levelStore);
    m_listScratch.clear();
    m_accumulator.clear();
}

// A ring that has capacity means the history is there already, so further clients share it.
HRESULT CVUMeterServer::EnsureHistory()
{
    if (!IsFormatValid() || m_ring.Capacity() > 0)
        return S_OK;
    m_frameLock.Lock();
    const HRESULT hr = AllocateHistory();
    m_frameLock.Unlock();
    return hr;
}

HRESULT CVUMeterServer::AllocateHistory()
{
    // About four seconds of frames: 48000 Hz with 1600 samples a frame gives 4 * 30 = 120. The
    // minimum of 5 serves frames longer than half a second, where the division gives 1 or 0.
    int capacity = std::max(4 * (m_rate / m_frameLength), 5);
    // An odd count above two is rounded up because sample lists are scanned in stereo pairs: 5
    // channels get 6 records, so the third pair has room for its second channel.
    size_t n = static_cast<size_t>(m_channels) + ((m_channels > 2 && (m_channels & 1)) ? 1 : 0);
    try
    {
        // One block of level records for every frame (the ring's slots and spares, then the
        // current and the last frame), not one allocation per frame: a channel strip makes
        // several meters, and a large project thousands.
        if (!m_ring.Allocate(capacity, 2 * capacity, CVUMeterFrame()))
            throw std::bad_alloc();
        const size_t slots = static_cast<size_t>(m_ring.Reserve());
        // Slot i takes the n records from i * n on. The spans point into this vector, so it must
        // not be resized while they are in use.
        m_levelStore.assign((slots + 2) * n, CVUMeterLevel::Fresh());
        for (size_t i = 0; i < slots; ++i)
            m_ring.Slot(static_cast<int>(i)).levels = std::span<CVUMeterLevel>(m_levelStore).subspan(i * n, n);
        m_current = CVUMeterFrame{-1, std::span<CVUMeterLevel>(m_levelStore).subspan(slots * n, n)};
        m_last = CVUMeterFrame{-1, std::span<CVUMeterLevel>(m_levelStore).subspan((slots + 1) * n, n)};
        // One entry per stereo pair: 6 channels give 3, mono and stereo give 1.
        m_listScratch.assign(static_cast<size_t>((m_channels + 1) / 2), nullptr);
    }
    catch (...)
    {
        FreeHistory();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CVUMeterServer::SetClock(IReferenceClock* clock)
{
    CCritSecLock server(&m_csServer);
    m_clockLock.Lock();
    // The new clock is counted before the old one is released, so setting the same clock again
    // cannot destroy it.
    if (clock != nullptr)
        clock->AddRef();
    if (m_clockCounted && m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = clock;
    m_clockCounted = TRUE;
    m_clockLock.Unlock();
    return S_OK;
}

HRESULT CVUMeterServer::SetActive(BOOL active)
{
    // The render thread sets it again at each discontinuity: no lock while it does not change.
    if (m_active.load(std::memory_order_acquire) == active)
        return S_OK;
    CCritSecLock server(&m_csServer);
    // While this is FALSE, CommitFrame may grow a full ring instead of leaving the newest frame
    // out.
    m_active.store(active, std::memory_order_release);
    return S_OK;
}

// A sample that still needs its zero fill counts as silence without its buffer being read. One
// without the interface counts as audio.
BOOL CVUMeterServer::IsSilentSample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return TRUE;
    IDeferZeroFill* pDefer = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
    {
        BOOL pending = pDefer->GetNeedsZeroFill();
        pDefer->Release();
        return pending;
    }
    return FALSE;
}

HRESULT CVUMeterServer::AddSample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_INVALIDARG;
    // The render thread never waits: a setup call in progress costs this buffer its metering.
    if (!TryEnterCriticalSection(&m_csServer))
        return S_FALSE;
    if (!TryRequestedReset())
    {
        LeaveCriticalSection(&m_csServer);
        return S_FALSE;
    }
    HRESULT hr = S_OK;
    if (IsInUse())
    {
        ISampleList* pList = nullptr;
        int n = 0;
        if (!m_listScratch.empty() && SUCCEEDED(pSample->QueryInterface(IID_ISampleList, reinterpret_cast<void**>(&pList))))
        {
            // Entry 0 is the caller's own sample, borrowed, so the loop below releases from entry
            // 1 on. n goes in as the room for further samples and comes back as their number; the
            // clamp keeps a count outside that room from indexing past the array.
            m_listScratch[0] = pSample;
            n = static_cast<int>(m_listScratch.size()) - 1;
            if (n > 0 && FAILED(pList->GetSamples(&m_listScratch[1], &n)))
                n = 0;
            n = std::clamp(n, 0, static_cast<int>(m_listScratch.size()) - 1);
            if (n > 0)
                hr = MeterSampleList(m_listScratch.data(), n + 1);
            for (size_t i = 1; i < m_listScratch.size(); ++i)
            {
                if (static_cast<int>(i) <= n && m_listScratch[i] != nullptr)
                    m_listScratch[i]->Release();
                m_listScratch[i] = nullptr;
            }
            m_listScratch[0] = nullptr;
            pList->Release();
        }
        // No further samples came, as with mono and stereo streams or an empty list, so the sample
        // is metered as one buffer.
        if (n == 0)
        {
            BYTE* data = nullptr;
            // A silent sample leaves data null, which MeterBuffer takes as silence.
            if (!IsSilentSample(pSample))
                hr = pSample->GetPointer(&data);
            if (SUCCEEDED(hr))
            {
                REFERENCE_TIME start = 0, stop = 0;
                if (FAILED(pSample->GetTime(&start, &stop)))
                    start = 0;
                LONG frames = m_bytesPerFrame > 0 ? pSample->GetActualDataLength() / m_bytesPerFrame : 0;
                hr = MeterBuffer(data, frames, start);
            }
        }
    }
    LeaveCriticalSection(&m_csServer);
    return hr;
}

// Levels stay in the records until CompleteFrame or a reset clears them, so the chunks of one
// frame build on each other. Squares are summed only when the mode asks for RMS.
void CVUMeterServer::ScanChunk(const BYTE* data, UINT channels, UINT frames, CVUMeterLevel* levels) const
{
    DWORD flags = (m_mode & VU_MODE_RMS) ? VU_FLAG_SUMS : 0;
    if (m_pcm)
    {
        if (IsSseAvailable())
            ScanLevelsInt16Sse(levels, channels, flags, reinterpret_cast<const SHORT*>(data), frames);
        else
            ScanLevelsInt16(levels, channels, flags, reinterpret_cast<const SHORT*>(data), frames);
    }
    else
    {
        if (IsSseAvailable())
            ScanLevelsFloatSse(levels, channels, flags, reinterpret_cast<const float*>(data), frames);
        else
            ScanLevelsFloat(levels, channels, flags, reinterpret_cast<const float*>(data), frames);
    }
}

// The next start follows from the period and not from the next sample's time, so frames stay
// evenly spaced and in order. A jump in the stream is taken up only through a reset.
void CVUMeterServer::CompleteFrame()
{
    m_current.start += m_framePeriod;
    ResetLevels(m_current.levels);
}

HRESULT CVUMeterServer::MeterBuffer(const void* data, LONG frames, LONGLONG start)
{
    // AddSample calls this with the section already held; a critical section lets the same thread
    // enter again.
    if (!TryEnterCriticalSection(&m_csServer))
        return S_FALSE;
    if (!TryRequestedReset())
    {
        LeaveCriticalSection(&m_csServer);
        return S_FALSE;
    }
    HRESULT hr = S_OK;
    if (IsInUse() && frames > 0)
    {
        // The first buffer after a reset anchors the timeline; the start of later buffers is not
        // used.
        if (m_firstStart == -1)
            m_firstStart = m_current.start = start;
        m_totalFrames += frames;
        if (m_mode == 0)
        {
        }
        else if (data == nullptr)
        {
            hr = MeterSilence(frames);
        }
        else
        {
            const BYTE* p = static_cast<const BYTE*>(data);
            UINT channels = static_cast<UINT>(std::min(m_channels, 2));
            LONG left = frames;
            // Splits the buffer at frame ends. With 1600 samples a frame, 600 still missing and
            // 2000 given, 600 finish one frame, 1400 go into the next and m_framesLeft ends at
            // 200.
            while (left > 0)
            {
                LONG chunk = static_cast<LONG>(std::min<LONGLONG>(m_framesLeft, left));
                ScanChunk(p, channels, static_cast<UINT>(chunk), m_current.levels.data());
                p += static_cast<size_t>(chunk) * m_bytesPerFrame;
                left -= chunk;
                m_framesLeft -= chunk;
                if (m_framesLeft == 0)
                {
                    // A failure leaves m_framesLeft at 0, so the next buffer with data starts with
                    // an empty chunk and commits this frame again.
                    hr = CommitFrame(m_current);
                    if (FAILED(hr))
                        break;
                    CompleteFrame();
                    m_framesLeft = m_frameLength;
                }
            }
        }
    }
    LeaveCriticalSection(&m_csServer);
    return hr;
}

HRESULT CVUMeterServer::MeterSilence(LONGLONG n)
{
    const LONGLONG F = m_frameLength;
    const LONGLONG R = m_framesLeft;
    // The number of frame ends inside the silence, without walking through it. With F = 1600, R =
    // 600 and n = 2000 it is 3000 / 1600 = 1, and the remainder 1400 leaves 200 to go, as in
    // MeterBuffer. Silence shorter than R gives 0.
    LONGLONG k = (n - R + F) / F;
    if (k == 0)
    {
        m_framesLeft = R - n;
        return S_OK;
    }
    // The first frame committed still carries levels scanned before the silence; those after it
    // are empty.
    for (LONGLONG i = 0; i < k; ++i)
    {
        HRESULT hr = CommitFrame(m_current);
        if (FAILED(hr))
            return hr;
        CompleteFrame();
    }
    m_framesLeft = F - ((n - R + F) % F);
    return S_OK;
}

HRESULT CVUMeterServer::MeterSampleList(IMediaSample** samples, int n)
{
    if (n <= 0 || n > static_cast<int>(m_listScratch.size()))
        return E_INVALIDARG;
    if (m_firstStart == -1)
    {
        REFERENCE_TIME start = 0, stop = 0;
        if (FAILED(samples[0]->GetTime(&start, &stop)))
            start = 0;
        m_firstStart = m_current.start = start;
    }
    // Each sample of the list is stereo.
    const int bytesPerFrame = (m_pcm ? 2 : 4) * 2;
    // The first sample sets the length for the whole list: the others are read for as many frames
    // and must hold them.
    LONG frames = samples[0]->GetActualDataLength() / bytesPerFrame;
    m_totalFrames += frames;
    if (m_mode == 0 || frames <= 0)
        return S_OK;
    BYTE* data[16] = {};
    BOOL silent[16] = {};
    // The local arrays take 16 samples, which is 32 channels; samples beyond that are not metered.
    n = std::min(n, 16);
    // Pointers are fetched for the whole list first, so a failure returns before any channel of it
    // is scanned.
    for (int i = 0; i < n; ++i)
    {
        silent[i] = IsSilentSample(samples[i]);
        if (!silent[i])
        {
            if (FAILED(samples[i]->GetPointer(&data[i])) || data[i] == nullptr)
                return E_POINTER;
        }
    }
    LONG done = 0;
    while (done < frames)
    {
        LONG chunk = static_cast<LONG>(std::min<LONGLONG>(m_framesLeft, frames - done));
        for (int i = 0; i < n; ++i)
        {
            // Sample i covers channels 2i and 2i + 1, so the third one writes records 4 and 5. A
            // silent sample has nothing to add and is passed over.
            if (!silent[i] && static_cast<size_t>(2 * i + 1) < m_current.levels.size())
                ScanChunk(data[i] + static_cast<size_t>(done) * bytesPerFrame, 2, static_cast<UINT>(chunk), &m_current.levels[2 * i]);
        }
        done += chunk;
        m_framesLeft -= chunk;
        if (m_framesLeft == 0)
        {
            HRESULT hr = CommitFrame(m_current);
            if (FAILED(hr))
                return hr;
            CompleteFrame();
            m_framesLeft = m_frameLength;
        }
    }
    return S_OK;
}

// Fails only when there is no clock or it cannot be read. A frame that finds no place in the ring
// gives S_FALSE, which is no failure, so the metering loops go on with the next one.
HRESULT CVUMeterServer::CommitFrame(const CVUMeterFrame& frame)
{
    // A requested reset of the clients' maximum levels, done where the render thread holds the
    // client list anyway (tried: a busy list leaves it for the next frame).
    if (m_maxResetRequested.load(std::memory_order_acquire) && TryEnterCriticalSection(&m_csClients))
    {
        m_maxResetRequested.store(FALSE, std::memory_order_release);
        for (CVUMeterClient* client : m_clients)
            client->ResetMaxLevels();
        LeaveCriticalSection(&m_csClients);
    }
    if (m_mode == 0)
        return S_FALSE;
    // The clock is read under its lock, tried: a replacement in progress leaves "now" unknown.
    BOOL haveNow = FALSE;
    REFERENCE_TIME now = 0;
    if (m_clockLock.TryLock())
    {
        if (m_pClock == nullptr)
        {
            m_clockLock.Unlock();
            return E_FAIL;
        }
        HRESULT hr = m_pClock->GetTime(&now);
        m_clockLock.Unlock();
        if (FAILED(hr))
            return hr;
        haveNow = TRUE;
    }
    // A busy list costs the clients this frame in their maxima; capture and history still get it.
    if (TryEnterCriticalSection(&m_csClients))
    {
        for (CVUMeterClient* client : m_clients)
            client->PushFrame(frame.levels.data());
        LeaveCriticalSection(&m_csClients);
    }
    ++m_committed;
    CaptureFrame(frame);

    if (m_ring.Capacity() == 0)
        return S_FALSE;
    // With room left, the slot is filled first and handed over by CommitTail afterwards, so this
    // path needs no frame lock.
    if (!m_ring.IsFull())
    {
        CopyFrame(m_ring.Slot(m_ring.Tail()), frame);
        m_ring.CommitTail();
        return S_OK;
    }
    // Full: only with the reader locked out may the oldest frame go or the ring grow.
    if (!m_frameLock.TryLock())
        return S_FALSE;
    HRESULT hr = S_OK;
    // Asked again under the lock, as a reader may have consumed frames in between.
    if (!m_ring.IsFull())
    {
        CopyFrame(m_ring.Slot(m_ring.Tail()), frame);
        m_ring.CommitTail();
    }
    else if (haveNow && m_ring.Slot(m_ring.Head()).start + m_framePeriod < now)
    {
        // The oldest frame has ended by the clock, so a lookup could no longer pick it.
        CopyFrame(m_ring.Slot(m_ring.Tail()), frame);
        m_ring.OverwriteOldest();
    }
    else if (!m_active && m_ring.CanGrow())
    {
        // The oldest frame is not known to be over, so the ring takes one more slot and neither
        // frame is lost.
        CopyFrame(m_ring.GrowSlot(), frame);
        m_ring.CommitGrow();
    }
    else
    {
        // The new frame stays out of the history; maxima and capture have had their turn already.
        hr = S_FALSE;
    }
    m_frameLock.Unlock();
    return hr;
}

// Finds the frame around *pTime, where -1 stands for the clock's now, and drops ended frames on
// the way. With a period of 400000 and the clock at 1000000, the frames starting at 0 and 400000
// have ended and are consumed; the one at 800000 lasts to 1200000 and gives S_OK.
HRESULT CVUMeterServer::LookupFrame(LONGLONG* pTime, int count, CVUMeterLevel* pOut)
{
    if (pTime == nullptr)
        return E_POINTER;
    m_frameLock.Lock(); // re-entered: the caller holds it by a try-lock
    HRESULT hr = S_FALSE;
    REFERENCE_TIME now = 0;
    BOOL clockOk = FALSE;
    if (m_clockLock.TryLock())
    {
        clockOk = m_pClock != nullptr && SUCCEEDED(m_pClock->GetTime(&now));
        m_clockLock.Unlock();
    }
    if (clockOk)
    {
        if (*pTime == -1)
            *pTime = now;
        if (IsInUse() && m_mode != 0 && m_ring.Capacity() > 0)
        {
            // Taken once: frames the render thread adds during the loop wait for the next lookup.
            int n = m_ring.Count();
            int index = m_ring.Head();
            for (int k = 0; k < n; ++k)
            {
                const CVUMeterFrame& frame = m_ring.Slot(index);
                if (frame.start + m_framePeriod < now)
                {
                    // Ended: consumed. Frames are in time order, so this is always the head.
                    // The slot is read before it is handed back: once consumed, the render
                    // thread may write the next frame into it.
                    EnterCriticalSection(&m_csClients);
                    for (CVUMeterClient* client : m_clients)
                        client->AccumulateConsumed(frame);
                    LeaveCriticalSection(&m_csClients);
                    CopyFrame(m_last, frame);
                    m_ring.ConsumeHead();
                    index = m_ring.Head();
                    continue;
                }
                // This frame has not begun, and those behind it are later still. m_last stays as
                // it is and the answer is S_FALSE.
                if (frame.start > *pTime)
                    break;
                CopyFrame(m_last, frame);
                if (*pTime <= frame.start + m_framePeriod)
                {
                    hr = S_OK;
                    break;
                }
                index = (index + 1) % m_ring.Capacity();
            }
        }
    }
    // Filled even when no frame fits or the clock gives no time: m_last then repeats the latest
    // frame reached, so a gap does not blank the meter.
    if (pOut != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            if (i < m_channels && static_cast<size_t>(i) < m_last.levels.size())
                pOut[i] = m_last.levels[i];
            else
                pOut[i].Reset();
        }
    }
    m_frameLock.Unlock();
    return hr;
}

// 16-bit peaks are kept as sample values and float peaks as squares, hence the factor 0.5 for
// float: a 16-bit peak of 16384 and a float peak of 0.25 both give about -6 dB. Sums hold squares
// in both formats, so their mean is halved in dB too.
HRESULT CVUMeterServer::ToDecibels(CVUMeterClient* client, CVUMeterLevel* r, BOOL useCount)
{
    if (client == nullptr || r == nullptr)
        return E_INVALIDARG;
    int mode = 0;
    HRESULT hr = client->GetMode(&mode);
    if (FAILED(hr))
        return hr;
    // The number of samples behind the sum: one frame for a reading, the pushed frames together
    // for the maxima. An n of 0 reads as no signal instead of being divided by.
    double n = m_frameLength;
    if (useCount)
        n *= static_cast<double>(client->GetPushedFrames());
    if (m_pcm)
    {
        r->peak = Decibels(r->peak / 32767.0f);
        r->hold = (mode & VU_MODE_HOLD) ? Decibels(r->hold / 32767.0f) : r->peak;
        if (mode & VU_MODE_RMS)
        {
            n *= 1073676289.0; // 32767 squared
            r->sumsq = n == 0 ? VU_NO_SIGNAL_DB : 0.5f * Decibels(static_cast<float>(r->sumsq / n));
        }
    }
    else
    {
        r->peak = 0.5f * Decibels(r->peak);
        r->hold = (mode & VU_MODE_HOLD) ? 0.5f * Decibels(r->hold) : r->peak;
        if (mode & VU_MODE_RMS)
            r->sumsq = n == 0 ? VU_NO_SIGNAL_DB : 0.5f * Decibels(static_cast<float>(r->sumsq / n));
    }
    return S_OK;
}

BOOL CVUMeterServer::LevelsEqual(const CVUMeterLevel& a, const CVUMeterLevel& b, float tolerance) const
{
    if (tolerance == 0.0f)
        return a.peak == b.peak && a.sumsq == b.sumsq;
    // The tolerance is a linear amplitude, brought here to the units of the peaks: 0.1 becomes
    // 3276.7 for 16-bit and 0.01 for squared float values.
    float t = m_pcm ? tolerance * 32767.0f : tolerance * tolerance;
    float length = m_frameLength > 0 ? static_cast<float>(m_frameLength) : 1.0f;
    return !(std::fabs(a.peak - b.peak) > t || std::fabs(a.sumsq - b.sumsq) / length > t);
}

// The 16-bit limit is 0.998849 of 32767. GetLevelsAt converts and smooths such a reading even if
// it has not changed.
BOOL CVUMeterServer::IsNearFullScale(const CVUMeterLevel& r) const
{
    float limit = m_pcm ? 32729.285f : 0.998849f;
    return r.peak > limit || r.sumsq > limit;
}

// Waits for the three locks ResetLocked needs. TryRequestedReset is the counterpart that does not
// wait for them.
HRESULT CVUMeterServer::Reset()
{
    CCritSecLock server(&m_csServer);
    m_frameLock.Lock();
    if (!IsFormatValid())
    {
        m_frameLock.Unlock();
        return E_FAIL;
    }
    EnterCriticalSection(&m_csClients);
    HRESULT hr = ResetLocked();
    LeaveCriticalSection(&m_csClients);
    m_frameLock.Unlock();
    return hr;
}

// The caller holds the server, frame and client locks. The clients' own locks are not waited for:
// ResetLevels leaves a flag when one is busy.
HRESULT CVUMeterServer::ResetLocked()
{
    // Cleared first, so a request that comes in during the reset leads to another one.
    m_resetRequested.store(FALSE, std::memory_order_release);
    m_committed = 0;
    m_sinceCapture = 0;
    m_gapOpen = TRUE;
    m_ring.Clear();
    m_framesLeft = m_frameLength;
    // -1 lets the next sample anchor the timeline at its own time.
    m_firstStart = -1;
    m_totalFrames = 0;
    HRESULT hr = S_OK;
    for (CVUMeterClient* client : m_clients)
    {
        hr = client->ResetLevels();
        if (FAILED(hr))
            break;
    }
    if (SUCCEEDED(hr))
    {
        m_current.start = m_last.start = -1;
        ResetLevels(m_current.levels);
        ResetLevels(m_last.levels);
    }
    return hr;
}

// FALSE tells the caller to drop its buffer: metered now, it would go into frames the reset then
// throws away. The request stays set and is tried again with the next buffer.
BOOL CVUMeterServer::TryRequestedReset()
{
    if (!m_resetRequested.load(std::memory_order_acquire))
        return TRUE;
    // Without a format there is nothing to reset (the next format starts the ring empty).
    if (!IsFormatValid())
    {
        m_resetRequested.store(FALSE, std::memory_order_release);
        return TRUE;
    }
    if (!m_frameLock.TryLock())
        return FALSE;
    if (!TryEnterCriticalSection(&m_csClients))
    {
        m_frameLock.Unlock();
        return FALSE;
    }
    ResetLocked();
    LeaveCriticalSection(&m_csClients);
    m_frameLock.Unlock();
    return TRUE;
}

HRESULT CVUMeterServer::AddPlayedSample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_INVALIDARG;
    if (!TryEnterCriticalSection(&m_csServer))
        return S_FALSE;
    HRESULT hr = S_FALSE;
    if (m_ring.Capacity() > 0 && m_pClock != nullptr)
    {
        // Compared with S_OK because S_FALSE, the answer for no discontinuity, is a success code
        // too. The request comes before AddSample, which tries a pending reset before it meters.
        if (pSample->IsDiscontinuity() == S_OK)
            RequestReset();
        hr = AddSample(pSample);
    }
    LeaveCriticalSection(&m_csServer);
    return hr;
}

HRESULT CVUMeterServer::ResetClientMaxLevels()
{
    CCritSecLock server(&m_csServer);
    CCritSecLock clients(&m_csClients);
    // The reset done here answers a pending request as well, so CommitFrame does not clear maxima
    // gathered afterwards.
    m_maxResetRequested.store(FALSE, std::memory_order_release);
    for (CVUMeterClient* client : m_clients)
    {
        HRESULT hr = client->ResetMaxLevels();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
