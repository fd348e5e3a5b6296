#pragma once

// CDirectSoundCaptureBufferAlsa: a looping DirectSound capture buffer over an ALSA PCM
// (DSound.h), in two halves. It captures a half only once the application has read what the
// half held (waiting at most 2 s), on its own time-critical thread, or, in lockstep with a
// play buffer, on that buffer's feeder after each segment it hands over.
// Ownership: COM-counted; holds a reference on the play buffer it was last linked to.
// Threads: see DSound.h. The PCM is touched by one thread at a time: its own thread, or the
// feeder of the play buffer it is linked to.

#include "AlsaStream.h"
#include "CDirectSoundCaptureBufferBase.h"
#include "StreamThread.h"

#include <atomic>
#include <chrono>

class CDirectSoundBufferAlsa;

class CDirectSoundCaptureBufferAlsa : public CDirectSoundCaptureBufferBase, public IAudioStreamStats
{
public:
    // [any] may block. DSERR_BADFORMAT, DSERR_INVALIDPARAM, DSERR_ALLOCATED, DSERR_NODRIVER.
    static HRESULT Create(const std::string& pcmName, bool bViaPlug, LPCDSCBUFFERDESC pDesc,
                          CDirectSoundCaptureBufferAlsa** ppBuffer);

    // [audio] may block, in slices, on the thread that drives the buffer. Captures the half at
    // the capture cursor: ERROR_SUCCESS, ERROR_IO_PENDING when stop() asked to come back, or
    // the failure that lost the buffer.
    template <typename TStop>
    DWORD CaptureHalf(int wakeFd, TStop stop);
    // [audio] never blocks. The play buffer's feeder lets the buffer go: it goes on on its own
    // thread.
    void OnUnlinked();
    DWORD Rate() const
    {
        return m_format.nSamplesPerSec;
    }
    DWORD HalfFrames() const
    {
        return m_buffer.SegmentEnd(0) / m_format.nBlockAlign;
    }
    bool IsCapturing() const
    {
        return m_bCapturing.load(std::memory_order_acquire);
    }

    // IUnknown (the base's, with IAudioStreamStats)
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return CDirectSoundCaptureBufferBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override
    {
        return CDirectSoundCaptureBufferBase::AddRef();
    }
    ULONG Release() override
    {
        return CDirectSoundCaptureBufferBase::Release();
    }

    // IDirectSoundCaptureBuffer (the rest is the base's)
    HRESULT Start(DWORD dwFlags) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;

    // IAudioStreamStats
    HRESULT GetStreamStats(AUDIO_STREAM_STATS* pStats) override;

private:
    CDirectSoundCaptureBufferAlsa(const WAVEFORMATEX& format, std::string statsName);
    ~CDirectSoundCaptureBufferAlsa() override;

    void* QueryOwnInterface(REFIID riid) override;
    bool IsLost() const override
    {
        return m_bLost.load(std::memory_order_acquire);
    }

    void Run();  // its own thread
    void Unlink();

    // The base's segmented buffer counts a segment "written" once the application has read it
    // since it was captured.
    CAlsaStream m_stream;
    CStreamThread m_thread;
    std::atomic<bool> m_bLost{false};
    std::atomic<bool> m_bLinked{false};
    CDirectSoundBufferAlsa* m_pPlay = nullptr;  // AddRef'd from the first link on; set on the owner's threads

    // The thread that drives the buffer.
    unsigned long m_halfDone = 0;
    bool m_bWaiting = false;
    std::chrono::steady_clock::time_point m_waitingSince;
};

template <typename TStop>
DWORD CDirectSoundCaptureBufferAlsa::CaptureHalf(int wakeFd, TStop stop)
{
    if (m_bLost.load(std::memory_order_acquire))
        return m_stream.Failure();
    const DWORD cursor = m_cursor.load(std::memory_order_relaxed);
    const size_t half = m_buffer.SegmentAt(cursor);
    if (m_halfDone == 0 && !m_buffer.IsWritten(half))
    {
        // What the half holds has not been read yet: wait for the application, within bounds.
        const auto now = std::chrono::steady_clock::now();
        if (!m_bWaiting)
        {
            m_bWaiting = true;
            m_waitingSince = now;
        }
        while (!m_buffer.IsWritten(half) && std::chrono::steady_clock::now() - m_waitingSince < std::chrono::milliseconds(CAlsaStream::kStallMs))
        {
            if (stop())
                return ERROR_IO_PENDING;
            CAlsaStream::WaitWake(wakeFd, CAlsaStream::kSliceMs);
        }
        m_stream.ResetProgress();
    }
    m_bWaiting = false;
    const DWORD start = m_buffer.SegmentStart(half);
    const DWORD end = m_buffer.SegmentEnd(half);
    const DWORD result = m_stream.Move(m_buffer.Data() + start, (end - start) / m_format.nBlockAlign, &m_halfDone, wakeFd, stop);
    if (result == ERROR_IO_PENDING)
        return result;
    m_halfDone = 0;
    if (result != ERROR_SUCCESS)
    {
        m_bLost.store(true, std::memory_order_release);
        m_bCapturing.store(false, std::memory_order_release);
        return result;
    }
    m_buffer.MarkTaken(half);
    m_cursor.store(end % m_buffer.Size(), std::memory_order_release);
    if (end == m_buffer.Size() && !m_bLooping.load(std::memory_order_relaxed))
        m_bCapturing.store(false, std::memory_order_release);
    return ERROR_SUCCESS;
}
