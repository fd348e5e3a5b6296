/*
 * Moves stream requests between callers and an ALSA PCM through a ring that one I/O thread
 * empties. Stream checks a request, queues it and wakes the thread; Run moves the front request's
 * frames and CompleteFront finishes it. State changes and resets are sent to the same thread
 * through m_thread.Call, so they cannot overlap a transfer. The device is configured late, when
 * the first request is met in KSSTATE_RUN. An error stored in m_failure is not cleared again: it
 * refuses new requests and finishes the queued ones.
 */
#include "CKsAlsaPin.h"

#include "KsProperty.h"

#include <cstring>


CKsAlsaPin::CKsAlsaPin(bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format, std::string statsName)
    : CKsStreamPin(bCapture, format), m_stream(std::move(statsName))
{
}

CKsAlsaPin::~CKsAlsaPin()
{
    // The thread stops first, so that CompleteAll is then the ring's one consumer; the stream
    // closes last because CompleteFront still asks it for the frame size.
    m_thread.Stop();
    CompleteAll(ERROR_OPERATION_ABORTED);
    m_stream.Close();
}

DWORD CKsAlsaPin::Open(const std::string& pcmName, bool bViaPlug, unsigned alsaFormat)
{
    const WAVEFORMATEX& wave = m_format.WaveFormatEx;
    DWORD error = m_stream.Open(pcmName, bViaPlug, m_bCapture, alsaFormat, wave.nChannels, wave.nSamplesPerSec, false);
    if (error != ERROR_SUCCESS)
        return error;
    // Started only once the PCM is open, so a failed Open leaves no thread behind.
    return m_thread.Start([this] { Run(); });
}

void CKsAlsaPin::BeginReset()
{
    m_thread.Call([this]() -> DWORD {
        CompleteAll(ERROR_OPERATION_ABORTED);
        m_stream.Drop();
        return ERROR_SUCCESS;
    });
}

DWORD CKsAlsaPin::SetState(KSSTATE state)
{
    return m_thread.Call([&]() { return SetStateOnThread(state); });
}

ULONG CKsAlsaPin::GetFramingBytes()
{
    return static_cast<ULONG>(m_stream.MinPeriodFrames() * m_stream.FrameBytes());
}

void CKsAlsaPin::GetStats(AUDIO_STREAM_STATS* pStats)
{
    m_stream.Stats().Get(pStats);
}

BOOL CKsAlsaPin::Stream(LPVOID lpOutBuffer, DWORD nOutBufferSize, LPOVERLAPPED lpOverlapped)
{
    const bool bRead = m_bCapture;
    if (!lpOverlapped || !lpOutBuffer || nOutBufferSize < sizeof(KSSTREAM_HEADER))
        return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
    auto* header = static_cast<KSSTREAM_HEADER*>(lpOutBuffer);
    const ULONG frameBytes = m_stream.FrameBytes();
    // A read is sized by the room in the buffer, a write by the bytes the caller filled; either
    // must hold at least one frame.
    const ULONG bytes = bRead ? header->FrameExtent : header->DataUsed;
    if (header->Size != sizeof(KSSTREAM_HEADER) || !header->Data || bytes > header->FrameExtent || bytes < frameBytes)
        return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
    if (const DWORD failure = m_failure.load(std::memory_order_acquire); failure != ERROR_SUCCESS)
        return KsAnswerStatus(failure, lpOverlapped);
    if (m_state.load(std::memory_order_acquire) == KSSTATE_STOP)
        return KsAnswerStatus(ERROR_NOT_READY, lpOverlapped);
    // Head and tail run freely and are reduced only when indexing. Their unsigned difference stays
    // right over the wrap: a tail of 2 and a head of 0xFFFFFFFE give 4 queued. The slots stay in
    // sequence there because 64 divides 2^32.
    const uint32_t tail = m_tail.load(std::memory_order_relaxed);
    if (tail - m_head.load(std::memory_order_acquire) >= kQueueLength)
        return KsAnswerStatus(ERROR_NOT_ENOUGH_QUOTA, lpOverlapped);
    if (bRead)
        header->DataUsed = 0;
    // The length is cut to whole frames: 4098 bytes of 4-byte frames become 4096.
    m_queue[tail % kQueueLength] = SRequest{header, lpOverlapped, bytes / frameBytes * frameBytes};
    // Must come before the tail is stored, since the I/O thread may complete the request as soon
    // as it sees the new tail.
    BeginOverlappedIo(lpOverlapped);
    // The release makes the filled slot visible to the acquire load of the tail on the I/O thread.
    m_tail.store(tail + 1, std::memory_order_release);
    m_thread.Wake();
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

DWORD CKsAlsaPin::SetStateOnThread(KSSTATE state)
{
    const int old = m_state.exchange(state);
    m_stream.ResetProgress();
    DWORD error = ERROR_SUCCESS;
    if (state == KSSTATE_STOP)
    {
        CompleteAll(ERROR_OPERATION_ABORTED);
        m_stream.SetRunning(false);
        return ERROR_SUCCESS;  // a failed pin can always be stopped
    }
    // Running before any request has arrived only records the state; Run configures and starts the
    // device later. After a failed configuration this returns the stored error.
    if (!m_stream.IsConfigured())
        return m_failure.load();
    if (state == KSSTATE_RUN)
        error = m_stream.SetRunning(true);
    else if (old == KSSTATE_RUN)
        error = m_stream.SetRunning(false, true);
    if (error != ERROR_SUCCESS)
        m_failure.store(error, std::memory_order_release);
    return error;
}

void CKsAlsaPin::CompleteFront(DWORD dwError)
{
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    SRequest& request = m_queue[head % kQueueLength];
    const auto done = static_cast<DWORD>(m_frontDone * m_stream.FrameBytes());
    if (m_bCapture)
        request.pHeader->DataUsed = done;
    // A finished request counts in full; a cancelled or failed one reports just the frames already
    // moved.
    const DWORD bytes = dwError == ERROR_SUCCESS ? request.cbData : done;
    m_frontDone = 0;
    m_head.store(head + 1, std::memory_order_release);
    CompleteOverlappedIo(request.pOverlapped, dwError, bytes);
}

void CKsAlsaPin::CompleteAll(DWORD dwError)
{
    while (m_head.load(std::memory_order_relaxed) != m_tail.load(std::memory_order_acquire))
        CompleteFront(dwError);
}

void CKsAlsaPin::Run()
{
    while (!m_thread.StopRequested())
    {
        // Drained before the calls and the queue are looked at, so a wake that comes afterwards
        // still ends the next wait.
        m_thread.DrainWake();
        m_thread.RunPending();
        if (m_thread.StopRequested())
            break;
        const uint32_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
        {
            m_stream.IdleWait(m_thread.WakeFd(), -1);
            continue;
        }
        if (const DWORD failure = m_failure.load(std::memory_order_relaxed); failure != ERROR_SUCCESS)
        {
            // This also finishes the request whose transfer failed, since it was left at the front
            // of the queue.
            CompleteAll(failure);
            continue;
        }
        if (m_state.load(std::memory_order_relaxed) != KSSTATE_RUN)
        {
            m_stream.IdleWait(m_thread.WakeFd(), -1);  // paused: the requests wait (the first ones are the preroll)
            continue;
        }
        const SRequest& request = m_queue[head % kQueueLength];
        const unsigned frameBytes = m_stream.FrameBytes();
        if (!m_stream.IsConfigured())
        {
            // The first request's length is the device's period.
            DWORD error = m_stream.Configure(request.cbData / frameBytes, 2);
            // SetStateOnThread returned early while the stream was unconfigured, so the start it
            // skipped happens here.
            if (error == ERROR_SUCCESS)
                error = m_stream.SetRunning(true);
            if (error != ERROR_SUCCESS)
            {
                m_stream.Fail(error);
                m_failure.store(m_stream.Failure(), std::memory_order_release);
                continue;
            }
        }
        // m_frontDone keeps the progress between passes. When Move returns ERROR_IO_PENDING, the
        // loop serves the thread's other work and then resumes the same request where it stopped.
        const DWORD result = m_stream.Move(request.pHeader->Data, request.cbData / frameBytes, &m_frontDone, m_thread.WakeFd(),
                                           [this] { return m_thread.HasWork(); });
        if (result == ERROR_SUCCESS)
            CompleteFront(ERROR_SUCCESS);
        else if (result != ERROR_IO_PENDING)
            m_failure.store(result, std::memory_order_release);
    }
}
