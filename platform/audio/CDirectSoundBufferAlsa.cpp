/*
 * Hands a play buffer's memory to an ALSA PCM one segment at a time from a feeder thread. Calls
 * that change the feeder's state, such as Play, Stop and Link, send it a lambda through
 * m_thread.Call, which runs between two steps of Run. Run moves the segment at the cursor,
 * advances the cursor and marks the hand-over as due; FinishHandOver then serves the linked
 * captures and sets the notification events. With notifications set, Run holds the next segment
 * back for a bounded time until the last one is refilled. Playing buffers also stand in a
 * process-wide list that FindPlaying searches.
 */
#include "CDirectSoundBufferAlsa.h"

#include "CDirectSoundCaptureBufferAlsa.h"
#include "DirectSoundCommon.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
    // Create answers DSERR_CONTROLUNAVAIL for a flag outside this set, for example
    // DSBCAPS_CTRLVOLUME.
    constexpr DWORD kAcceptedFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS |
                                     DSBCAPS_STICKYFOCUS | DSBCAPS_GETCURRENTPOSITION2;

    // The play buffers that play now, for capture buffers to run in lockstep with.
    std::mutex g_playingLock;

    // Guarded by g_playingLock.
    std::vector<CDirectSoundBufferAlsa*>& Playing()
    {
        // A buffer released while the process destroys its statics still reaches this list through
        // SetPlaying, so the vector has to outlive them.
        static auto* playing = new std::vector<CDirectSoundBufferAlsa*>;  // never destroyed
        return *playing;
    }

    void SetPlaying(CDirectSoundBufferAlsa* buffer, bool playing)
    {
        std::lock_guard<std::mutex> guard(g_playingLock);
        // Adding twice or removing an absent buffer changes nothing. The destructor relies on
        // this, since StopOnFeeder or Lose may have removed the buffer already.
        auto it = std::find(Playing().begin(), Playing().end(), buffer);
        if (playing && it == Playing().end())
            Playing().push_back(buffer);
        else if (!playing && it != Playing().end())
            Playing().erase(it);
    }
}

CDirectSoundBufferAlsa::CDirectSoundBufferAlsa(const WAVEFORMATEX& format, DWORD dwFlags, std::string statsName)
    : CDirectSoundPlayBufferBase(format, dwFlags), m_stream(std::move(statsName))
{
}

CDirectSoundBufferAlsa::~CDirectSoundBufferAlsa()
{
    // The buffer leaves the list first, so that FindPlaying can no longer meet it. The feeder
    // stops before the stream closes because Run uses the stream.
    SetPlaying(this, false);
    m_thread.Stop();
    m_stream.Close();
}

HRESULT CDirectSoundBufferAlsa::Create(const std::string& pcmName, bool bViaPlug, LPCDSBUFFERDESC pDesc,
                                       CDirectSoundBufferAlsa** ppBuffer)
{
    *ppBuffer = nullptr;
    if (!pDesc || pDesc->dwSize < sizeof(DSBUFFERDESC) || !pDesc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
    if (pDesc->dwFlags & DSBCAPS_PRIMARYBUFFER)
        return DSERR_UNSUPPORTED;  // the mix is ALSA's: no primary buffer here
    if (pDesc->dwFlags & ~kAcceptedFlags)
        return DSERR_CONTROLUNAVAIL;
    unsigned format = 0;
    const HRESULT check = DsCheckBuffer(pDesc->lpwfxFormat, pDesc->dwBufferBytes, &format);
    if (FAILED(check))
        return check;
    const WAVEFORMATEX& wave = *pDesc->lpwfxFormat;
    auto* buffer = new CDirectSoundBufferAlsa(wave, pDesc->dwFlags, "play " + pcmName);
    HRESULT hr = buffer->m_buffer.Init(pDesc->dwBufferBytes, wave.nBlockAlign) ? DS_OK : DSERR_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = DsResultOf(buffer->m_stream.Open(pcmName, bViaPlug, false, format, wave.nChannels, wave.nSamplesPerSec, true));
    // The thread comes last because Run works on the memory and the stream set up above. A failed
    // step skips those after it, and the error path below releases the buffer while *ppBuffer
    // stays null.
    if (SUCCEEDED(hr) && buffer->m_thread.Start([buffer] { buffer->Run(); }) != ERROR_SUCCESS)
        hr = DSERR_OUTOFMEMORY;
    if (FAILED(hr))
    {
        buffer->Release();
        return hr;
    }
    *ppBuffer = buffer;
    return DS_OK;
}

CDirectSoundBufferAlsa* CDirectSoundBufferAlsa::FindPlaying(DWORD dwRate, DWORD dwFrames)
{
    std::lock_guard<std::mutex> guard(g_playingLock);
    for (CDirectSoundBufferAlsa* buffer : Playing())
    {
        // Each segment has to match exactly: for 512 frames of 16-bit stereo (4 bytes a frame)
        // that is 2048 bytes, and one segment of another length rules the buffer out.
        const CSegmentedBuffer& segments = buffer->m_buffer;
        bool fits = buffer->m_format.nSamplesPerSec == dwRate;
        for (size_t i = 0; fits && i < segments.SegmentCount(); ++i)
            fits = segments.SegmentEnd(i) - segments.SegmentStart(i) == dwFrames * buffer->m_format.nBlockAlign;
        // A buffer on its way out (no reference left) is not revived.
        LONG refs = buffer->m_cRef.load();
        // A failed exchange reloads refs, so the loop ends with a reference taken or with the
        // count seen at zero. A plain AddRef could lift a zero count while the destructor waits
        // for g_playingLock, and the caller would get a dying buffer.
        while (fits && refs > 0)
        {
            if (buffer->m_cRef.compare_exchange_weak(refs, refs + 1))
                return buffer;
        }
    }
    return nullptr;
}

bool CDirectSoundBufferAlsa::Link(CDirectSoundCaptureBufferAlsa* pCapture)
{
    // The check and the insertion run on the feeder, where playing also ends, so a stop cannot
    // fall between them. A capture that gets in is therefore told by UnlinkAll when playback ends.
    return m_thread.Call([&]() -> DWORD {
               if (!m_bPlaying.load())
                   return ERROR_NOT_READY;
               m_linked.push_back(pCapture);
               return ERROR_SUCCESS;
           }) == ERROR_SUCCESS;
}

void CDirectSoundBufferAlsa::Unlink(CDirectSoundCaptureBufferAlsa* pCapture)
{
    m_thread.Call([&]() -> DWORD {
        m_linked.erase(std::remove(m_linked.begin(), m_linked.end(), pCapture), m_linked.end());
        return ERROR_SUCCESS;
    });
}

void* CDirectSoundBufferAlsa::QueryOwnInterface(REFIID riid)
{
    return riid == IID_IAudioStreamStats ? static_cast<IAudioStreamStats*>(this) : nullptr;
}

HRESULT CDirectSoundBufferAlsa::GetStatus(LPDWORD pdwStatus)
{
    if (!pdwStatus)
        return DSERR_INVALIDPARAM;
    DWORD status = 0;
    // Loss takes precedence over playing, and LOOPING is reported only together with PLAYING.
    if (m_bLost.load(std::memory_order_acquire))
        status |= DSBSTATUS_BUFFERLOST;
    else if (m_bPlaying.load(std::memory_order_acquire))
        status |= DSBSTATUS_PLAYING | (m_bLooping.load(std::memory_order_relaxed) ? DSBSTATUS_LOOPING : 0);
    *pdwStatus = status;
    return DS_OK;
}

HRESULT CDirectSoundBufferAlsa::Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2)
{
    const HRESULT hr = m_buffer.Unlock(pv1, cb1, pv2, cb2);
    // Run may be waiting for this very segment to be refilled; the wake lets it check again at
    // once instead of at the end of its time slice.
    if (SUCCEEDED(hr))
        m_thread.Wake();
    return hr;
}

HRESULT CDirectSoundBufferAlsa::Play(DWORD, DWORD, DWORD dwFlags)
{
    if (m_bLost.load(std::memory_order_acquire))
        return DSERR_BUFFERLOST;
    const DWORD error = m_thread.Call([&]() -> DWORD {
        // The loop flag is stored before the playing check, so Play on a playing buffer changes
        // only the loop mode and leaves position and device alone.
        m_bLooping.store((dwFlags & DSBPLAY_LOOPING) != 0);
        if (m_bPlaying.load())
            return ERROR_SUCCESS;
        // Needed for the first Play and again after SetNotificationPositions, which unconfigures
        // the stream. A shortest segment of 1920 bytes at 4 bytes a frame gives a period of 480
        // frames.
        if (!m_stream.IsConfigured())
        {
            // The device moves one segment at a time, and holds two.
            const DWORD error = m_stream.Configure(m_buffer.ShortestSegment() / m_format.nBlockAlign, 2);
            if (error != ERROR_SUCCESS)
                return error;
        }
        const DWORD error = m_stream.SetRunning(true);
        if (error != ERROR_SUCCESS)
            return error;
        // Forgetting the previous segment lets the first one after Play go out without waiting for
        // a refill that belonged to an earlier run.
        m_bWaiting = false;
        m_previous = kNone;
        m_bPlaying.store(true);
        SetPlaying(this, true);
        return ERROR_SUCCESS;
    });
    if (error == ERROR_SUCCESS)
        return DS_OK;
    return m_bLost.load() ? DSERR_BUFFERLOST : DSERR_GENERIC;
}

HRESULT CDirectSoundBufferAlsa::Stop()
{
    m_thread.Call([this]() -> DWORD {
        StopOnFeeder();
        return ERROR_SUCCESS;
    });
    return DS_OK;
}

HRESULT CDirectSoundBufferAlsa::SetCurrentPosition(DWORD dwNewPosition)
{
    if (dwNewPosition >= m_buffer.Size())
        return DSERR_INVALIDPARAM;
    if (m_bPlaying.load())
        return DSERR_INVALIDCALL;  // the feeder hands whole segments over: only a stopped buffer moves
    // The feeder passes m_segmentDone to Move as progress counted from the cursor, so the two
    // change together on its thread; a leftover count would skip frames at the new position.
    const DWORD error = m_thread.Call([&]() -> DWORD {
        m_cursor.store(FrameStartOf(dwNewPosition));
        m_segmentDone = 0;
        return ERROR_SUCCESS;
    });
    return error == ERROR_SUCCESS ? DS_OK : DSERR_GENERIC;
}

HRESULT CDirectSoundBufferAlsa::Restore()
{
    return m_bLost.load() ? DSERR_BUFFERLOST : DS_OK;  // a lost stream comes back with a new buffer
}

HRESULT CDirectSoundBufferAlsa::SetNotificationPositions(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies)
{
    std::vector<DWORD> ends;
    const HRESULT hr = SegmentEndsOf(dwCount, pNotifies, &ends);
    if (FAILED(hr))
        return hr;
    // The positions are copied, as the feeder goes on reading them after the application's array
    // may be gone.
    std::vector<DSBPOSITIONNOTIFY> notify(pNotifies, pNotifies + dwCount);
    const DWORD error = m_thread.Call([&]() -> DWORD {
        // Tested on the feeder because playback starts and ends there: the positions and segments
        // cannot change under a running hand-over. The caller sees DSERR_INVALIDCALL.
        if (m_bPlaying.load())
            return ERROR_BUSY;
        m_notify = std::move(notify);
        m_buffer.SetSegments(std::move(ends));
        m_stream.Unconfigure();  // the next Play sizes the device's period to the segments
        return ERROR_SUCCESS;
    });
    return error == ERROR_SUCCESS ? DS_OK : DSERR_INVALIDCALL;
}

HRESULT CDirectSoundBufferAlsa::GetStreamStats(AUDIO_STREAM_STATS* pStats)
{
    return m_stream.Stats().Get(pStats);
}

// Runs on the feeder when Move fails. m_bLost is never cleared, so Play and Restore answer
// DSERR_BUFFERLOST from then on. The events of all positions are set, stop positions included, so
// that no waiter is left hanging.
void CDirectSoundBufferAlsa::Lose(DWORD dwError)
{
    m_stream.Fail(dwError);
    m_bLost.store(true, std::memory_order_release);
    m_bPlaying.store(false, std::memory_order_release);
    m_bDue = false;
    SetPlaying(this, false);
    UnlinkAll();
    // Whoever waits for a notification learns of the loss at its next Lock.
    for (const DSBPOSITIONNOTIFY& position : m_notify)
        SetEvent(position.hEventNotify);
}

void CDirectSoundBufferAlsa::StopOnFeeder()
{
    // A second stop returns here and so does not set the stop events again.
    if (!m_bPlaying.load())
        return;
    m_bPlaying.store(false);
    SetPlaying(this, false);
    m_stream.SetRunning(false);
    m_segmentDone = 0;  // a segment handed over in part is handed over again from its start
    // A Stop that interrupted the captures drops the rest of that hand-over: its position events
    // are not set, although the cursor has already moved past the segment.
    m_bDue = false;
    UnlinkAll();
    for (const DSBPOSITIONNOTIFY& position : m_notify)
    {
        if (position.dwOffset == DSBPN_OFFSETSTOP)
            SetEvent(position.hEventNotify);
    }
}

void CDirectSoundBufferAlsa::UnlinkAll()
{
    for (CDirectSoundCaptureBufferAlsa* capture : m_linked)
        capture->OnUnlinked();
    m_linked.clear();
}

// Can be resumed: false means that a command interrupted a capture. m_bDue and m_dueCapture then
// keep their values, and Run calls again after the command, starting with the same capture.
bool CDirectSoundBufferAlsa::FinishHandOver()
{
    // The capture buffers in lockstep take a half each, one after the other; a command for
    // the feeder interrupts them, and they go on after it.
    while (m_dueCapture < m_linked.size())
    {
        CDirectSoundCaptureBufferAlsa* capture = m_linked[m_dueCapture];
        // Only ERROR_IO_PENDING holds the queue. A capture that is idle or fails otherwise is
        // passed over, so it cannot keep back the others or the notifications.
        if (capture->IsCapturing() &&
            capture->CaptureHalf(m_thread.WakeFd(), [this] { return m_thread.HasWork(); }) == ERROR_IO_PENDING)
            return false;
        ++m_dueCapture;
    }
    for (const DSBPOSITIONNOTIFY& position : m_notify)
    {
        // The end is exclusive: for a segment from 2048 to 4096, position 4095 is signalled now
        // and 4096 with the next segment.
        if (position.dwOffset != DSBPN_OFFSETSTOP && position.dwOffset >= m_dueStart && position.dwOffset < m_dueEnd)
            SetEvent(position.hEventNotify);
    }
    m_bDue = false;
    // A buffer played once stops after its last segment. Run has already wrapped the cursor to 0,
    // so the next Play starts at the beginning.
    if (m_dueEnd == m_buffer.Size() && !m_bLooping.load(std::memory_order_relaxed))
        StopOnFeeder();
    return true;
}

void CDirectSoundBufferAlsa::Run()
{
    while (!m_thread.StopRequested())
    {
        // The wake is drained before the commands run, so one queued in between leaves its wake
        // pending for the next wait. The opposite order could swallow it.
        m_thread.DrainWake();
        m_thread.RunPending();
        if (m_thread.StopRequested())
            break;
        if (m_bDue && !FinishHandOver())
            continue;
        if (!m_bPlaying.load(std::memory_order_acquire))
        {
            m_stream.IdleWait(m_thread.WakeFd(), -1);
            continue;
        }
        const DWORD cursor = m_cursor.load(std::memory_order_relaxed);
        const size_t segment = m_buffer.SegmentAt(cursor);
        // A segment already moved in part is not held back, nor is the first after Play. Without
        // notifications the application is not told when to refill, so the feeder does not wait
        // for it.
        if (m_segmentDone == 0 && !m_notify.empty() && m_previous != kNone && !m_buffer.IsWritten(m_previous))
        {
            // In step with the application: it refills the segment handed over last (told so
            // by its notifications) before the next one goes, within bounds.
            const auto now = std::chrono::steady_clock::now();
            if (!m_bWaiting)
            {
                m_bWaiting = true;
                m_waitingSince = now;
            }
            // Once the bound has passed, the next segment goes out even though the previous one
            // was not refilled, so a stalled application does not halt the stream.
            if (now - m_waitingSince < std::chrono::milliseconds(CAlsaStream::kStallMs))
            {
                m_stream.IdleWait(m_thread.WakeFd(), CAlsaStream::kSliceMs);
                continue;
            }
        }
        if (m_bWaiting)
        {
            m_bWaiting = false;
            m_stream.ResetProgress();
        }
        const DWORD end = m_buffer.SegmentEnd(segment);
        // Move keeps its progress in m_segmentDone, so after ERROR_IO_PENDING the same segment
        // continues where it broke off. The cursor may lie inside a segment: from 3072 with the
        // end at 4096 and 4 bytes a frame, 256 frames go out.
        const DWORD result = m_stream.Move(m_buffer.Data() + cursor, (end - cursor) / m_format.nBlockAlign, &m_segmentDone,
                                           m_thread.WakeFd(), [this] { return m_thread.HasWork(); });
        if (result == ERROR_IO_PENDING)
            continue;
        if (result != ERROR_SUCCESS)
        {
            Lose(result);
            continue;
        }
        // Handed over: the segment counts as played.
        m_segmentDone = 0;
        m_buffer.MarkTaken(segment);
        m_previous = segment;
        // The modulo wraps the end of the last segment: 8192 in a buffer of 8192 bytes becomes 0.
        m_cursor.store(end % m_buffer.Size(), std::memory_order_release);
        m_bDue = true;
        m_dueStart = cursor;
        m_dueEnd = end;
        m_dueCapture = 0;
        // The result can be ignored: after an interruption m_bDue is still set, and the next turn
        // of the loop finishes the hand-over.
        FinishHandOver();
    }
    // Leaving the loop does not pass through StopOnFeeder, so captures still linked are told here.
    UnlinkAll();
}
