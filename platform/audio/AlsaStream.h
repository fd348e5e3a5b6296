#pragma once

// CAlsaStream: one open ALSA PCM moving interleaved frames of one format, the engine room of
// the kernel-streaming pins and the DirectSound buffers. It is used by one thread only, the
// stream's I/O thread (time-critical), which makes every ALSA call on it; other threads talk
// to that thread (CStreamThread), never to the PCM.
// Rules: an xrun (under- or overrun) or a suspend is recovered and counted; any other error,
// and no progress for 2 seconds while frames are due, ends the stream: it is failed from then
// on, the failure counted, and every call answers the failure's Win32 error. Waits are
// bounded slices on the PCM's poll descriptors and a wake-up descriptor of the owner.
// A PCM that never blocks ("null", a "file" PCM over it: a running stream that takes or gives
// frames and still has its whole buffer free right after) is paced by the stream's own period
// timer: from then on it moves no more frames than the rate allows since the clock started
// (plus one buffer ahead for playback), and waits for the time of the next period instead of
// polling descriptors that are always ready. Behind by more than a buffer (a late thread), the
// clock starts again from now, as a device's xrun would. The timer reads the platform's clock
// (PlatformClock.h), so a test's manual clock paces such a stream; waiting for the timer is
// never a stall.
// Ownership: owned by its pin or buffer. Threads: Open/Configure/Close on the owner's threads
// before and after the I/O thread runs; everything else on the I/O thread ([audio]).

#include "AlsaPcmList.h"
#include "AudioStreamStats.h"
#include "MmReg.h"

#include <alsa/asoundlib.h>
#include <chrono>
#include <string>


class CAlsaStream
{
public:
    static constexpr int kStallMs = 2000;  // no progress this long while frames are due: failed
    static constexpr int kSliceMs = 100;   // the longest single wait

    // statsName names the stream in the monitor's log.
    explicit CAlsaStream(std::string statsName);
    ~CAlsaStream();
    CAlsaStream(const CAlsaStream&) = delete;
    CAlsaStream& operator=(const CAlsaStream&) = delete;

    // [any] may block briefly. Opens the PCM (non-blocking: a PCM held elsewhere answers
    // ERROR_BUSY at once) for the exact format, channels and rate; with bAllowResample ALSA
    // may convert the rate. Win32 errors: ERROR_BUSY, ERROR_FILE_NOT_FOUND (no such PCM),
    // ERROR_DEVICE_NOT_CONNECTED, ERROR_BAD_FORMAT (the format is refused).
    DWORD Open(const std::string& pcmName, bool bViaPlug, bool bCapture, unsigned format, unsigned channels,
               unsigned rate, bool bAllowResample);
    // [any] may block briefly. Installs the geometry: a period of periodFrames (the nearest
    // the PCM takes) and periods of them; a playback stream starts only when asked. The
    // actual values are in PeriodFrames and BufferFrames.
    DWORD Configure(unsigned long periodFrames, unsigned periods);
    // [any] may block briefly. Lets the geometry go (the PCM stays open); Configure again.
    void Unconfigure();
    // [any] may block briefly.
    void Close();

    bool IsOpen() const
    {
        return m_pcm != nullptr;
    }
    bool IsConfigured() const
    {
        return m_bConfigured;
    }
    unsigned FrameBytes() const
    {
        return m_frameBytes;
    }
    unsigned long PeriodFrames() const
    {
        return m_periodFrames;
    }
    unsigned long BufferFrames() const
    {
        return m_bufferFrames;
    }
    // The smallest period the PCM takes at this format (before Configure).
    unsigned long MinPeriodFrames() const
    {
        return m_minPeriodFrames;
    }
    // ERROR_SUCCESS, or the error that ended the stream.
    DWORD Failure() const
    {
        return m_failure;
    }
    CAudioStreamStats& Stats()
    {
        return m_stats;
    }

    // [audio] never blocks. Whether the stream is to run: a running playback stream starts as
    // soon as it holds frames, a capture stream at once. Not running: stopped; with bKeep the
    // frames the device holds stay (a pause, where the device can), else they are dropped.
    DWORD SetRunning(bool bRunning, bool bKeep = false);
    // [audio] never blocks. Drops what the device holds and makes it ready again.
    DWORD Drop();

    // [audio] never blocks. Moves up to frames without waiting: >= 0 frames moved, < 0 the
    // failure (as -Win32 error). Xruns are recovered here.
    long Transfer(void* pData, unsigned long frames);

    // [audio] may block up to ms. Waits until wakeFd is readable (true) or ms pass.
    static bool WaitWake(int wakeFd, int ms);
    // [audio] never blocks. Empties the (non-blocking) wake-up descriptor.
    static void DrainWake(int wakeFd);
    // [audio] may block up to ms (-1: until woken). The stream waits on purpose (nothing is
    // due): WaitWake, then the stall clock starts again.
    void IdleWait(int wakeFd, int ms);

    // [audio] may block up to kSliceMs (or ms). Waits until the PCM can move frames, or
    // wakeFd (when >= 0) is readable. true when the PCM is ready. A wake-up is taken (the
    // descriptor emptied): the caller's stop() tells whether it asked the move to return, and
    // a wake-up that did not (a new request queued) does not turn the next waits into a spin.
    bool Wait(int wakeFd, int ms = kSliceMs);

    // [audio] may block, in slices. Moves frames until all of them are moved, *pDone counting
    // them across calls: ERROR_SUCCESS when all are moved; ERROR_IO_PENDING when stop()
    // answered true between slices (call again to go on); else the failure that ended the
    // stream, a stall of kStallMs without progress included (ERROR_TIMEOUT).
    template <typename TStop>
    DWORD Move(void* pData, unsigned long frames, unsigned long* pDone, int wakeFd, TStop stop)
    {
        auto* bytes = static_cast<unsigned char*>(pData);
        while (*pDone < frames)
        {
            if (stop())
                return ERROR_IO_PENDING;
            const long moved = Transfer(bytes + *pDone * m_frameBytes, frames - *pDone);
            if (moved < 0)
                return static_cast<DWORD>(-moved);
            const auto now = std::chrono::steady_clock::now();
            if (moved > 0)
            {
                *pDone += static_cast<unsigned long>(moved);
                m_lastProgress = now;
                continue;
            }
            if (now - m_lastProgress > std::chrono::milliseconds(kStallMs))
                return Fail(ERROR_TIMEOUT);
            Wait(wakeFd);
        }
        return ERROR_SUCCESS;
    }

    // [audio] never blocks. Starts the stall clock again (the stream was idle on purpose).
    void ResetProgress()
    {
        m_lastProgress = std::chrono::steady_clock::now();
    }

    // Whether the stream paces itself by its period timer (the PCM never blocks).
    bool IsSelfClocked() const
    {
        return m_bSelfClocked;
    }

    // [audio] never blocks. Ends the stream with a failure (counted once).
    DWORD Fail(DWORD dwError);

    // ALSA's sample format of an ALSA_FORMAT_* bit (SND_PCM_FORMAT_UNKNOWN for none).
    static snd_pcm_format_t AlsaFormatOf(unsigned format);

    // Maps a negative ALSA result to a Win32 error.
    static DWORD ErrorOf(int alsaError);

    // The sample format (ALSA_FORMAT_*) of a wave format record, 0 when the layer has none:
    // PCM (or extensible PCM) of 16 bits in 2 bytes, 24 in 3, 24 in the low 3 bytes of 4, 32
    // in 4; 32-bit IEEE float when bFloat. cbFormat: the bytes the record may be read over.
    static unsigned FormatOfWave(const WAVEFORMATEX& wave, size_t cbFormat, bool bFloat);

private:
    DWORD Recover(int alsaError);
    // [audio] never blocks. The period timer: starts the clock again from now; how many frames
    // it lets move now (self-clocked streams only); counts frames moved.
    void RestartClock();
    unsigned long ClockBudget(LONGLONG now);
    void CountClockFrames(unsigned long frames);
    // [audio] The milliseconds until the period timer lets the next period move.
    int ClockWaitMs() const;

    CAudioStreamStats m_stats;
    snd_pcm_t* m_pcm = nullptr;
    bool m_bCapture = false;
    bool m_bConfigured = false;
    bool m_bRunning = false;
    bool m_bCanPause = false;
    bool m_bPaused = false;
    bool m_bAllowResample = false;
    unsigned m_format = 0;
    unsigned m_channels = 0;
    unsigned m_frameBytes = 0;
    unsigned m_rate = 0;
    unsigned long m_periodFrames = 0;
    unsigned long m_bufferFrames = 0;
    unsigned long m_minPeriodFrames = 0;
    DWORD m_failure = ERROR_SUCCESS;
    std::chrono::steady_clock::time_point m_lastProgress;
    bool m_bSelfClocked = false;  // the PCM never blocks: the period timer paces the stream
    LONGLONG m_clockStart = 0;             // the platform clock's time (100 ns units)
    unsigned long long m_clockFrames = 0;  // frames moved since m_clockStart
};
