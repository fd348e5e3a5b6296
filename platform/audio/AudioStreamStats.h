#pragma once

// The health of one audio stream (an ALSA PCM behind a kernel-streaming pin or a DirectSound
// buffer, a JACK client behind the ASIO driver): xruns and failures counted on the stream's
// real-time thread with atomics only, and the real latency. Each API hands the record out in
// its own idiom (a pin property, an interface of the buffer, a driver call); all of them fill
// AUDIO_STREAM_STATS.
// A monitor thread (normal priority, never the real-time one) logs the counts of every live
// stream at most once a second, and only when they changed; the log goes to stderr unless a
// sink is installed.
// Threads: [any]. The counting calls never block and never allocate (real-time thread).

#include "Win32.h"

#include <atomic>
#include <string>

struct AUDIO_STREAM_STATS
{
    DWORD cbSize;           // sizeof(AUDIO_STREAM_STATS)
    DWORD dwXruns;          // under- and overruns recovered from
    DWORD dwFailures;       // failures that ended the stream (device gone, stalled, server gone)
    DWORD dwLastError;      // the Win32 error of the last failure, 0 when none
    DWORD dwSampleRate;     // frames per second
    DWORD dwPeriodFrames;   // frames the device moves at once
    DWORD dwBufferFrames;   // frames the device buffers
    DWORD dwLatencyFrames;  // frames from the program's buffer to the outlet (or inlet to buffer)
};

class CAudioStreamStats
{
public:
    // [any] may block briefly (joins the monitor's list). name says which stream in the log.
    explicit CAudioStreamStats(std::string name);
    // [any] may block briefly (leaves the monitor's list).
    ~CAudioStreamStats();
    CAudioStreamStats(const CAudioStreamStats&) = delete;
    CAudioStreamStats& operator=(const CAudioStreamStats&) = delete;

    // [audio] never blocks, never allocates.
    void CountXrun()
    {
        m_xruns.fetch_add(1, std::memory_order_relaxed);
    }
    // [audio] never blocks, never allocates.
    void CountFailure(DWORD dwError)
    {
        m_lastError.store(dwError, std::memory_order_relaxed);
        m_failures.fetch_add(1, std::memory_order_relaxed);
    }
    // [any] never blocks. The stream's geometry, set when it is configured.
    void SetGeometry(DWORD dwRate, DWORD dwPeriodFrames, DWORD dwBufferFrames, DWORD dwLatencyFrames);

    // [any] never blocks. Fills pStats (E_POINTER for null, E_INVALIDARG for a cbSize below the
    // record's).
    HRESULT Get(AUDIO_STREAM_STATS* pStats) const;

    const std::string& Name() const
    {
        return m_name;
    }

private:
    const std::string m_name;
    std::atomic<DWORD> m_xruns{0};
    std::atomic<DWORD> m_failures{0};
    std::atomic<DWORD> m_lastError{0};
    std::atomic<DWORD> m_rate{0};
    std::atomic<DWORD> m_period{0};
    std::atomic<DWORD> m_buffer{0};
    std::atomic<DWORD> m_latency{0};
};

// The monitor's log: one line per change, without line feed.
typedef void (*PFN_AUDIO_STREAM_LOG)(const char* pszLine);
// [any] may block briefly. Installs the sink of the monitor's lines (nullptr: stderr).
void SetAudioStreamLogSink(PFN_AUDIO_STREAM_LOG pfnSink);
// [any] may block. Makes the monitor look at every stream now (tests; the monitor otherwise
// looks once a second).
void FlushAudioStreamLog();
