#pragma once

// CDirectSoundBufferAlsa: a looping DirectSound play buffer over an ALSA PCM (DSound.h): the
// buffer's memory in segments, the notification positions, and the time-critical feeder thread
// that hands the segments to ALSA in turn, sets the notifications and drives the capture
// buffers that run in lockstep with it.
// Ownership: COM-counted; a capture buffer in lockstep holds a reference for as long as it is
// linked. Threads: see DSound.h. The feeder thread is the only one that touches the PCM and
// the list of linked capture buffers; other threads reach them through its commands.

#include "AlsaStream.h"
#include "CDirectSoundPlayBufferBase.h"
#include "StreamThread.h"

#include <atomic>
#include <chrono>
#include <vector>

class CDirectSoundCaptureBufferAlsa;

class CDirectSoundBufferAlsa : public CDirectSoundPlayBufferBase, public IAudioStreamStats
{
public:
    // [any] may block. A buffer of desc on the PCM (opened for its format, the rate converted
    // where needed). DSERR_BADFORMAT, DSERR_INVALIDPARAM, DSERR_ALLOCATED, DSERR_NODRIVER.
    static HRESULT Create(const std::string& pcmName, bool bViaPlug, LPCDSBUFFERDESC pDesc, CDirectSoundBufferAlsa** ppBuffer);

    // [any] never blocks. A playing buffer of this rate whose segments all hold frames frames
    // (AddRef'd, caller releases), or nullptr.
    static CDirectSoundBufferAlsa* FindPlaying(DWORD dwRate, DWORD dwFrames);
    // [any] may block. Links a capture buffer to the feeder: false when the buffer does not
    // play (any more).
    bool Link(CDirectSoundCaptureBufferAlsa* pCapture);
    // [any] may block. Unlinks it (nothing when it is not linked).
    void Unlink(CDirectSoundCaptureBufferAlsa* pCapture);
    // [any] never blocks. Wakes the feeder (a linked capture buffer was read).
    void Wake()
    {
        m_thread.Wake();
    }

    // IUnknown (the base's, with IAudioStreamStats)
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return CDirectSoundPlayBufferBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override
    {
        return CDirectSoundPlayBufferBase::AddRef();
    }
    ULONG Release() override
    {
        return CDirectSoundPlayBufferBase::Release();
    }

    // IDirectSoundBuffer (the rest is the base's)
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override;
    HRESULT SetCurrentPosition(DWORD dwNewPosition) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;
    HRESULT Restore() override;

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies) override;

    // IAudioStreamStats
    HRESULT GetStreamStats(AUDIO_STREAM_STATS* pStats) override;

private:
    CDirectSoundBufferAlsa(const WAVEFORMATEX& format, DWORD dwFlags, std::string statsName);
    ~CDirectSoundBufferAlsa() override;

    void* QueryOwnInterface(REFIID riid) override;
    bool IsLost() const override
    {
        return m_bLost.load(std::memory_order_acquire);
    }

    // Feeder thread.
    void Run();
    bool FinishHandOver();
    void Lose(DWORD dwError);
    void StopOnFeeder();
    void UnlinkAll();

    CAlsaStream m_stream;
    CStreamThread m_thread;
    std::atomic<bool> m_bLooping{false};
    std::atomic<bool> m_bLost{false};

    // Feeder thread only.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    unsigned long m_segmentDone = 0;  // frames of the current segment handed over
    size_t m_previous = kNone;        // the segment handed over last since Play
    bool m_bWaiting = false;          // waiting for the application to refill the segment
    std::chrono::steady_clock::time_point m_waitingSince;
    std::vector<CDirectSoundCaptureBufferAlsa*> m_linked;
    bool m_bDue = false;       // a segment was handed over: captures and notifications are due
    DWORD m_dueStart = 0;      // the segment handed over
    DWORD m_dueEnd = 0;
    size_t m_dueCapture = 0;   // the linked capture buffer whose half is due next
};
