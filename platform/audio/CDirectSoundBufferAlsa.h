#pragma once

// CDirectSoundBufferAlsa: a looping DirectSound play buffer over an ALSA PCM (DSound.h): the
// buffer's memory in segments, the notification positions, and the time-critical feeder thread
// that hands the segments to ALSA in turn, sets the notifications and drives the capture
// buffers that run in lockstep with it.
// Ownership: COM-counted; a capture buffer in lockstep holds a reference for as long as it is
// linked. Threads: see DSound.h. The feeder thread is the only one that touches the PCM and
// the list of linked capture buffers; other threads reach them through its commands.

#include "AlsaStream.h"
#include "CSegmentedBuffer.h"
#include "DSound.h"
#include "StreamThread.h"

#include <atomic>
#include <chrono>
#include <vector>

class CDirectSoundCaptureBufferAlsa;

class CDirectSoundBufferAlsa : public IDirectSoundBuffer, public IDirectSoundNotify, public IAudioStreamStats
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

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirectSoundBuffer
    HRESULT GetCaps(LPDSBCAPS pCaps) override;
    HRESULT GetCurrentPosition(LPDWORD pdwPlay, LPDWORD pdwWrite) override;
    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten) override;
    HRESULT GetVolume(LONG*) override
    {
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT GetPan(LONG*) override
    {
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT GetFrequency(LPDWORD) override
    {
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Initialize(IUnknown*, LPCDSBUFFERDESC) override
    {
        return DSERR_ALREADYINITIALIZED;
    }
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2, DWORD dwFlags) override;
    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override;
    HRESULT SetCurrentPosition(DWORD dwNewPosition) override;
    HRESULT SetFormat(const WAVEFORMATEX*) override
    {
        return DSERR_INVALIDCALL;  // only the primary buffer's format can change
    }
    HRESULT SetVolume(LONG) override
    {
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT SetPan(LONG) override
    {
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT SetFrequency(DWORD) override
    {
        return DSERR_CONTROLUNAVAIL;
    }
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;
    HRESULT Restore() override;

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies) override;

    // IAudioStreamStats
    HRESULT GetStreamStats(AUDIO_STREAM_STATS* pStats) override;

private:
    CDirectSoundBufferAlsa(const WAVEFORMATEX& format, DWORD dwFlags, std::string statsName);
    virtual ~CDirectSoundBufferAlsa();

    // Feeder thread.
    void Run();
    bool FinishHandOver();
    void Lose(DWORD dwError);
    void StopOnFeeder();
    void UnlinkAll();

    std::atomic<LONG> m_cRef{1};
    const WAVEFORMATEX m_format;
    const DWORD m_dwFlags;
    CAlsaStream m_stream;
    CStreamThread m_thread;
    CSegmentedBuffer m_buffer;
    std::vector<DSBPOSITIONNOTIFY> m_notify;  // changed only while stopped
    std::atomic<DWORD> m_cursor{0};           // the play and write cursor
    std::atomic<bool> m_bPlaying{false};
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
