/*
 * Moves interleaved frames between a caller's memory and one ALSA PCM opened in non-blocking mode.
 * Open tests the format, Configure installs the buffer geometry, and only then can SetRunning and
 * Transfer act; Move loops over Transfer and calls Wait when nothing moved. ALSA errors go through
 * Recover, which either readies the PCM again or gives a Win32 error for Fail to record in
 * m_failure, and SetRunning, Drop and Transfer answer with that until Open clears it. Once a PCM
 * is found never to block, m_clockStart and m_clockFrames decide how much may move and how long to
 * wait.
 */
#include "AlsaStream.h"

#include "PlatformClock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace
{
    // The bytes one sample occupies, padding included: S24_4 takes 4, like S32 and float. Open
    // multiplies this by the channels, so a stereo S24_3 frame has 6 bytes.
    unsigned BytesOf(unsigned format)
    {
        switch (format)
        {
        case ALSA_FORMAT_S16:
            return 2;
        case ALSA_FORMAT_S24_3:
            return 3;
        default:
            return 4;
        }
    }
}

// Takes a single bit: 0 or a combination such as ALSA_FORMAT_INTEGER falls to the default, which
// Open refuses with ERROR_BAD_FORMAT.
snd_pcm_format_t CAlsaStream::AlsaFormatOf(unsigned format)
{
    switch (format)
    {
    case ALSA_FORMAT_S16:
        return SND_PCM_FORMAT_S16_LE;
    case ALSA_FORMAT_S24_3:
        return SND_PCM_FORMAT_S24_3LE;
    case ALSA_FORMAT_S24_4:
        return SND_PCM_FORMAT_S24_LE;
    case ALSA_FORMAT_S32:
        return SND_PCM_FORMAT_S32_LE;
    case ALSA_FORMAT_FLOAT:
        return SND_PCM_FORMAT_FLOAT_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

unsigned CAlsaStream::FormatOfWave(const WAVEFORMATEX& wave, size_t cbFormat, bool bFloat)
{
    // The sub-format GUID of extensible PCM and float records: {tag-0000-0010-8000-00AA00389B71}.
    static const BYTE kWaveTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    WORD tag = wave.wFormatTag;
    // The size is tested before the cast because the sub-format lies past the end of a plain
    // WAVEFORMATEX. A sub-format that does not carry a wave tag leaves tag as
    // WAVE_FORMAT_EXTENSIBLE, and the PCM test below then answers 0.
    if (tag == WAVE_FORMAT_EXTENSIBLE && cbFormat >= sizeof(WAVEFORMATEXTENSIBLE))
    {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wave);
        if (std::memcmp(reinterpret_cast<const BYTE*>(&extensible.SubFormat) + 4, kWaveTail, 12) == 0 &&
            extensible.SubFormat.Data1 <= 0xFFFF)
            tag = static_cast<WORD>(extensible.SubFormat.Data1);
    }
    if (wave.nChannels == 0 || wave.nBlockAlign % wave.nChannels != 0)
        return 0;
    // The stored bytes per sample tell the two 24-bit layouts apart: stereo with an nBlockAlign of
    // 6 gives 3, so S24_3, and an nBlockAlign of 8 gives 4, so S24_4.
    const unsigned container = wave.nBlockAlign / wave.nChannels;
    if (tag == WAVE_FORMAT_IEEE_FLOAT)
        return bFloat && container == 4 && wave.wBitsPerSample == 32 ? static_cast<unsigned>(ALSA_FORMAT_FLOAT) : 0u;
    if (tag != WAVE_FORMAT_PCM)
        return 0;
    if (container == 2 && wave.wBitsPerSample == 16)
        return ALSA_FORMAT_S16;
    if (container == 3 && wave.wBitsPerSample == 24)
        return ALSA_FORMAT_S24_3;
    if (container == 4 && wave.wBitsPerSample == 24)
        return ALSA_FORMAT_S24_4;
    if (container == 4 && wave.wBitsPerSample == 32)
        return ALSA_FORMAT_S32;
    return 0;
}

CAlsaStream::CAlsaStream(std::string statsName) : m_stats(std::move(statsName))
{
}

CAlsaStream::~CAlsaStream()
{
    Close();
}

DWORD CAlsaStream::ErrorOf(int alsaError)
{
    // Recover deals with -EPIPE before it calls this, so the EPIPE case below matters for Open.
    switch (-alsaError)
    {
    case EBUSY:
    case EAGAIN:
        return ERROR_BUSY;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENODEV:
    case ENXIO:
    case EBADFD:
    case ESHUTDOWN:
    case ECONNREFUSED:
    case ECONNRESET:
    case EPIPE:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EINVAL:
        return ERROR_BAD_FORMAT;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD CAlsaStream::Open(const std::string& pcmName, bool bViaPlug, bool bCapture, unsigned format, unsigned channels,
                        unsigned rate, bool bAllowResample)
{
    Close();
    const snd_pcm_format_t alsaFormat = AlsaFormatOf(format);
    if (alsaFormat == SND_PCM_FORMAT_UNKNOWN || channels == 0 || rate == 0)
        return ERROR_BAD_FORMAT;
    CAlsaPcmList::QuietErrors();
    const int mode = SND_PCM_NONBLOCK | (bAllowResample ? 0 : SND_PCM_NO_AUTO_RESAMPLE);
    const std::string name = CAlsaPcmList::OpenName(pcmName, bViaPlug);
    int err = snd_pcm_open(&m_pcm, name.c_str(), bCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, mode);
    if (err < 0)
    {
        m_pcm = nullptr;
        return ErrorOf(err);
    }
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    unsigned exactRate = rate;
    // This narrows a local parameter set to test the request and to read the smallest period.
    // Nothing is installed on the PCM, so Configure repeats the steps. The direction 0 in set_rate
    // accepts the exact rate only.
    if (snd_pcm_hw_params_any(m_pcm, params) < 0 ||
        snd_pcm_hw_params_set_access(m_pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(m_pcm, params, alsaFormat) < 0 ||
        snd_pcm_hw_params_set_channels(m_pcm, params, channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(m_pcm, params, bAllowResample ? 1 : 0) < 0 ||
        snd_pcm_hw_params_set_rate(m_pcm, params, exactRate, 0) < 0)
    {
        Close();
        return ERROR_BAD_FORMAT;
    }
    snd_pcm_uframes_t period = 0;
    int dir = 0;
    snd_pcm_hw_params_get_period_size_min(params, &period, &dir);
    m_minPeriodFrames = period ? period : 1;
    m_bCapture = bCapture;
    m_frameBytes = BytesOf(format) * channels;
    m_rate = rate;
    m_format = format;
    m_channels = channels;
    m_bAllowResample = bAllowResample;
    // A reopened stream starts without a failure and has to show again whether its PCM blocks.
    // Close and Configure leave both values alone, so Failure still answers after a Close.
    m_failure = ERROR_SUCCESS;
    m_bSelfClocked = false;
    return ERROR_SUCCESS;
}

DWORD CAlsaStream::Configure(unsigned long periodFrames, unsigned periods)
{
    if (!m_pcm)
        return ERROR_INVALID_HANDLE;
    if (m_bConfigured)
    {
        // The old geometry has to be stopped and freed before new hardware parameters can be
        // installed.
        snd_pcm_drop(m_pcm);
        snd_pcm_hw_free(m_pcm);
        m_bConfigured = false;
    }
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_uframes_t period = periodFrames;
    // 480 frames and 4 periods ask for a buffer of 1920. The period is set before the buffer
    // below, so it gets its nearest value first and the buffer is fitted to it.
    snd_pcm_uframes_t buffer = periodFrames * periods;
    int dir = 0;
    if (snd_pcm_hw_params_any(m_pcm, params) < 0 ||
        snd_pcm_hw_params_set_access(m_pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(m_pcm, params, AlsaFormatOf(m_format)) < 0 ||
        snd_pcm_hw_params_set_channels(m_pcm, params, m_channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(m_pcm, params, m_bAllowResample ? 1 : 0) < 0 ||
        snd_pcm_hw_params_set_rate(m_pcm, params, m_rate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(m_pcm, params, &period, &dir) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(m_pcm, params, &buffer) < 0 || snd_pcm_hw_params(m_pcm, params) < 0)
        return ERROR_BAD_FORMAT;
    // The PCM may have settled on other sizes than those asked for, and the start tests and the
    // period timer count in the real ones.
    snd_pcm_hw_params_get_period_size(params, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(params, &buffer);
    m_bCanPause = snd_pcm_hw_params_can_pause(params) != 0;

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    // The buffer never fills up to the boundary, so with this start threshold ALSA does not start
    // the PCM by itself on a read or write; SetRunning and Transfer do. An avail_min of one period
    // lets poll report the PCM ready once a whole period can move.
    if (snd_pcm_sw_params_current(m_pcm, sw) < 0 || snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
        snd_pcm_sw_params_set_start_threshold(m_pcm, sw, boundary) < 0 ||
        snd_pcm_sw_params_set_avail_min(m_pcm, sw, period) < 0 || snd_pcm_sw_params(m_pcm, sw) < 0)
        return ERROR_BAD_FORMAT;
    m_periodFrames = period;
    m_bufferFrames = buffer;
    m_bConfigured = true;
    m_bRunning = false;
    m_bPaused = false;
    RestartClock();
    m_stats.SetGeometry(m_rate, static_cast<DWORD>(period), static_cast<DWORD>(buffer),
                        static_cast<DWORD>(m_bCapture ? period : buffer));
    return snd_pcm_prepare(m_pcm) < 0 ? ERROR_GEN_FAILURE : ERROR_SUCCESS;
}

void CAlsaStream::Unconfigure()
{
    if (!m_pcm || !m_bConfigured)
        return;
    snd_pcm_drop(m_pcm);
    snd_pcm_hw_free(m_pcm);
    m_bConfigured = false;
    m_bRunning = false;
    m_bPaused = false;
}

void CAlsaStream::Close()
{
    if (!m_pcm)
        return;
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    m_bConfigured = false;
    m_bRunning = false;
    m_bPaused = false;
}

DWORD CAlsaStream::Fail(DWORD dwError)
{
    // The first error is the one kept, counted and answered: a later Fail with another code
    // returns the earlier one. The PCM is stopped but stays open until Close.
    if (m_failure == ERROR_SUCCESS)
    {
        m_failure = dwError;
        m_stats.CountFailure(dwError);
        if (m_pcm)
            snd_pcm_drop(m_pcm);
    }
    return m_failure;
}

DWORD CAlsaStream::Recover(int alsaError)
{
    // Success here means the stream can go on, not that it runs: prepare leaves the PCM PREPARED,
    // and Transfer starts it again, before the next read or after a write that leaves frames in
    // the buffer.
    if (alsaError == -EPIPE)
    {
        m_stats.CountXrun();
        return snd_pcm_prepare(m_pcm) < 0 ? ERROR_GEN_FAILURE : ERROR_SUCCESS;
    }
    if (alsaError == -ESTRPIPE)
    {
        m_stats.CountXrun();
        const int err = snd_pcm_resume(m_pcm);
        if (err == -EAGAIN)
            return ERROR_SUCCESS;  // still suspended: tried again on the next move
        // When the resume fails for another reason, prepare is the fallback; it readies the PCM
        // but loses the frames the device held.
        if (err < 0 && snd_pcm_prepare(m_pcm) < 0)
            return ERROR_GEN_FAILURE;
        return ERROR_SUCCESS;
    }
    return ErrorOf(alsaError);
}

DWORD CAlsaStream::SetRunning(bool bRunning, bool bKeep)
{
    if (m_failure != ERROR_SUCCESS)
        return m_failure;
    if (!m_bConfigured)
        return ERROR_INVALID_HANDLE;
    m_bRunning = bRunning;
    // Time spent stopped must count neither as a stall nor as frames due.
    ResetProgress();
    RestartClock();
    const snd_pcm_state_t state = snd_pcm_state(m_pcm);
    int err = 0;
    if (bRunning)
    {
        // An empty playback PCM would underrun as soon as it started, so it stays PREPARED until
        // Transfer has written to it. Fewer free frames than the buffer holds means some are
        // queued: 1440 free of 1920 leaves 480 waiting.
        if (m_bPaused)
            err = snd_pcm_pause(m_pcm, 0);
        else if (state == SND_PCM_STATE_PREPARED &&
                 (m_bCapture || snd_pcm_avail(m_pcm) < static_cast<snd_pcm_sframes_t>(m_bufferFrames)))
            err = snd_pcm_start(m_pcm);
        m_bPaused = false;
    }
    else if (state == SND_PCM_STATE_RUNNING && bKeep && m_bCanPause)
    {
        err = snd_pcm_pause(m_pcm, 1);
        m_bPaused = err >= 0;
    }
    else if (state != SND_PCM_STATE_PREPARED || !bKeep)
    {
        // Drop leaves the PCM in a state that takes no frames, hence the prepare. A PREPARED PCM
        // with bKeep reaches no branch: it is not moving, and its queued frames stay.
        snd_pcm_drop(m_pcm);
        err = snd_pcm_prepare(m_pcm);
        m_bPaused = false;
    }
    if (err < 0)
    {
        const DWORD error = Recover(err);
        if (error != ERROR_SUCCESS)
            return Fail(error);
    }
    return ERROR_SUCCESS;
}

DWORD CAlsaStream::Drop()
{
    if (m_failure != ERROR_SUCCESS)
        return m_failure;
    if (!m_bConfigured)
        return ERROR_SUCCESS;
    snd_pcm_drop(m_pcm);
    // m_bRunning is left as it was, so Transfer starts a running stream again without another
    // SetRunning.
    m_bPaused = false;
    RestartClock();
    return snd_pcm_prepare(m_pcm) < 0 ? Fail(ERROR_GEN_FAILURE) : ERROR_SUCCESS;
}

long CAlsaStream::Transfer(void* pData, unsigned long frames)
{
    // The error is negated to tell it from a frame count: ERROR_BUSY, 170, comes back as -170, and
    // Move turns the sign again.
    if (m_failure != ERROR_SUCCESS)
        return -static_cast<long>(m_failure);
    if (!m_bConfigured || m_bPaused)
        return 0;
    // A read does not start the capture by itself because of the start threshold, so it is started
    // here, also after Recover or Drop left it PREPARED.
    if (m_bCapture && m_bRunning && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED)
    {
        const int err = snd_pcm_start(m_pcm);
        if (err < 0)
        {
            const DWORD error = Recover(err);
            if (error != ERROR_SUCCESS)
                return -static_cast<long>(Fail(error));
            return 0;
        }
    }
    if (m_bSelfClocked)
    {
        frames = std::min(frames, ClockBudget(PlatformClock::Now()));
        if (frames == 0)
        {
            // Waiting for the period timer is no stall of the device.
            m_lastProgress = std::chrono::steady_clock::now();
            return 0;
        }
    }
    snd_pcm_sframes_t moved = m_bCapture ? snd_pcm_readi(m_pcm, pData, frames) : snd_pcm_writei(m_pcm, pData, frames);
    // Nothing can move at the moment, which is normal in non-blocking mode. Passed on to Recover,
    // it would become ERROR_BUSY and end the stream.
    if (moved == -EAGAIN)
        moved = 0;
    if (moved < 0)
    {
        const DWORD error = Recover(static_cast<int>(moved));
        if (error != ERROR_SUCCESS)
            return -static_cast<long>(Fail(error));
        moved = 0;
    }
    // Starts playback once frames are queued, for the first time or after an xrun. If the xrun was
    // recovered in this very call the buffer is empty, so the start waits for the next write.
    if (!m_bCapture && m_bRunning && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED &&
        snd_pcm_avail(m_pcm) < static_cast<snd_pcm_sframes_t>(m_bufferFrames))
    {
        const int err = snd_pcm_start(m_pcm);
        if (err < 0)
        {
            const DWORD error = Recover(err);
            if (error != ERROR_SUCCESS)
                return -static_cast<long>(Fail(error));
        }
    }
    if (moved > 0)
    {
        // A device holds what was written (or has given what was read) for a while: a whole
        // buffer free again at once is a PCM that never blocks, and the timer paces it.
        if (!m_bSelfClocked && m_bRunning && snd_pcm_avail_update(m_pcm) >= static_cast<snd_pcm_sframes_t>(m_bufferFrames))
        {
            m_bSelfClocked = true;
            // Restarted before the count below, so the frames just moved are the first ones
            // charged to the new clock.
            RestartClock();
        }
        CountClockFrames(static_cast<unsigned long>(moved));
    }
    return static_cast<long>(moved);
}

void CAlsaStream::RestartClock()
{
    // Time and count are reset together because ClockBudget compares them: a new time with the old
    // count would hold the stream back until the clock caught up.
    m_clockStart = PlatformClock::Now();
    m_clockFrames = 0;
}

void CAlsaStream::CountClockFrames(unsigned long frames)
{
    m_clockFrames += frames;
}

unsigned long CAlsaStream::ClockBudget(LONGLONG now)
{
    const long long elapsed = (now - m_clockStart) * 100;  // nanoseconds
    const unsigned long long ahead = m_bCapture ? 0 : m_bufferFrames;
    // At 48000 Hz with a buffer of 1920, 10 ms after the start 480 frames are due, and 1920 ahead
    // for playback make 2400. With 1920 already moved, 480 may move now. A clock that went
    // backwards counts as no time passed.
    unsigned long long due = static_cast<unsigned long long>(elapsed > 0 ? elapsed : 0) * m_rate / 1000000000ull + ahead;
    // In that example the limit is 1920 + 1920 + 1920 = 5760, passed when more than 80 ms (3840
    // frames) have gone by. The restart zeroes m_clockFrames, so playback may then move one buffer
    // and capture nothing yet.
    if (due > m_clockFrames + ahead + m_bufferFrames)
    {
        // Late by more than a buffer: start again from now rather than rush to catch up.
        RestartClock();
        due = ahead;
    }
    return due > m_clockFrames ? static_cast<unsigned long>(std::min<unsigned long long>(due - m_clockFrames, ULONG_MAX)) : 0;
}

int CAlsaStream::ClockWaitMs() const
{
    // The time at which one more period is due.
    const unsigned long long ahead = m_bCapture ? 0 : m_bufferFrames;
    // Playback that has moved 1920 frames, with a buffer of 1920 and a period of 480, wants 2400;
    // less the buffer ahead that is 480 frames, due 10 ms after the clock's start at 48000 Hz.
    const unsigned long long wanted = m_clockFrames + std::max<unsigned long>(m_periodFrames, 1);
    const unsigned long long frames = wanted > ahead ? wanted - ahead : 0;
    const LONGLONG dueAt = m_clockStart + static_cast<LONGLONG>(frames * static_cast<unsigned long long>(PlatformClock::kPerSecond) / std::max(m_rate, 1u));
    const LONGLONG left = dueAt - PlatformClock::Now();
    // Rounded up, since a wait cut short would find less than a period due: 512 frames at 48000 Hz
    // take 10.67 ms and wait 11.
    return left <= 0 ? 0 : static_cast<int>((left + PlatformClock::kPerMillisecond - 1) / PlatformClock::kPerMillisecond);
}

bool CAlsaStream::Wait(int wakeFd, int ms)
{
    if (m_bSelfClocked && m_failure == ERROR_SUCCESS && !m_bPaused)
    {
        // The PCM's descriptors are always ready: wait for the period timer (or the owner).
        const int due = ClockWaitMs();
        const int wait = ms < 0 ? due : std::min(due, ms);
        if (wakeFd >= 0 ? WaitWake(wakeFd, wait) : (wait > 0 && poll(nullptr, 0, wait) < 0))
        {
            DrainWake(wakeFd);
            return false;
        }
        // False when the caller's slice ended before the timer: with 250 ms due and an ms of 100,
        // the wait is 100 and the period is not due yet.
        return due <= wait;
    }
    pollfd fds[16];
    int count = 0;
    if (m_pcm && m_failure == ERROR_SUCCESS && !m_bPaused)
    {
        // Asks for at most 15 of the 16 slots, which leaves room for the wake-up descriptor behind
        // the PCM's, at index count.
        count = snd_pcm_poll_descriptors(m_pcm, fds, 15);
        if (count < 0)
            count = 0;
    }
    if (wakeFd >= 0)
        fds[count] = pollfd{wakeFd, POLLIN, 0};
    const int all = count + (wakeFd >= 0 ? 1 : 0);
    if (all == 0)
        return false;
    if (poll(fds, static_cast<nfds_t>(all), ms) <= 0)
        return false;
    // A wake-up wins even when the PCM is ready too; the next call finds the PCM still ready.
    if (wakeFd >= 0 && (fds[count].revents & POLLIN))
    {
        DrainWake(wakeFd);
        return false;
    }
    unsigned short revents = 0;
    // ALSA translates the events because a plug-in's descriptors may signal something other than
    // the stream's own direction. POLLERR counts as ready below, so that Transfer meets the error
    // and hands it to Recover.
    if (count > 0 && snd_pcm_poll_descriptors_revents(m_pcm, fds, static_cast<unsigned>(count), &revents) < 0)
        return true;  // let the next move find the error
    return (revents & (POLLIN | POLLOUT | POLLERR)) != 0;
}

void CAlsaStream::IdleWait(int wakeFd, int ms)
{
    WaitWake(wakeFd, ms);
    // Reset after the wait, so the time spent idle is not held against the stream in Move's stall
    // test.
    ResetProgress();
}

void CAlsaStream::DrainWake(int wakeFd)
{
    std::uint64_t value = 0;
    // An eventfd gives up its whole counter in one 8-byte read, so several wake-ups merge into
    // one. The result is not needed: a non-blocking descriptor that is already empty just returns
    // an error.
    [[maybe_unused]] const ssize_t got = read(wakeFd, &value, sizeof(value));
}

bool CAlsaStream::WaitWake(int wakeFd, int ms)
{
    pollfd wake{wakeFd, POLLIN, 0};
    // poll skips a negative descriptor, which makes this a plain sleep of ms. An interrupting
    // signal gives -1 and counts as not woken.
    return poll(&wake, 1, ms) > 0;
}
