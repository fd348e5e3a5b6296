/*
 * Keeps the counters and geometry of each audio stream and reports new xruns and failures as text
 * lines. A stream enters itself in one process-wide monitor when constructed and leaves it when
 * destroyed. The stream's values are relaxed atomics, so reading them takes no lock, while the
 * monitor's list, sink and last-logged counts are guarded by one mutex. Reports come from the
 * monitor's thread, from a flush, or from a stream's destruction.
 */
#include "AudioStreamStats.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // Looks at the live streams once a second and logs what changed since it last looked.
    class CMonitor
    {
    public:
        static CMonitor& Instance()
        {
            static CMonitor* monitor = new CMonitor;  // never destroyed: streams may outlive statics
            return *monitor;
        }

        void Add(const CAudioStreamStats* stream)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_streams.push_back({stream, 0, 0});
            // The thread starts with the first stream, so a process without streams has none. It
            // waits for m_lock until Add returns.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_wake.notify_all();
        }

        // Once this returns the monitor no longer touches the stream, as each look runs under the
        // same lock.
        void Remove(const CAudioStreamStats* stream)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            LookLocked();  // what it counted since the last look is still told
            m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                           [&](const SEntry& entry) { return entry.stream == stream; }),
                            m_streams.end());
        }

        void SetSink(PFN_AUDIO_STREAM_LOG sink)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_sink = sink;
        }

        void Flush()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            LookLocked();
        }

    private:
        struct SEntry
        {
            const CAudioStreamStats* stream;
            DWORD xruns;     // as last logged
            DWORD failures;  // as last logged
        };

        void Run()
        {
            std::unique_lock<std::mutex> guard(m_lock);
            for (;;)
            {
                // With no streams the thread sleeps until Add notifies it. An early wake-up does
                // no harm, since unchanged streams log nothing.
                if (m_streams.empty())
                    m_wake.wait(guard);
                else
                    m_wake.wait_for(guard, std::chrono::seconds(1));
                LookLocked();
            }
        }

        // Needs m_lock held. Reports the growth since the last line beside the totals: with 3
        // xruns logged and 5 counted now, the line says 2 new and 5 in all, and 5 becomes the new
        // mark.
        void LookLocked()
        {
            for (SEntry& entry : m_streams)
            {
                AUDIO_STREAM_STATS stats{};
                stats.cbSize = sizeof(stats);
                entry.stream->Get(&stats);
                if (stats.dwXruns == entry.xruns && stats.dwFailures == entry.failures)
                    continue;
                char line[512];
                std::snprintf(line, sizeof(line),
                              "morvane: audio stream %s: %u xrun(s) and %u failure(s) since the last report "
                              "(%u and %u in all; last error %u; %u frames at %u Hz, period %u, buffer %u)",
                              entry.stream->Name().c_str(), stats.dwXruns - entry.xruns, stats.dwFailures - entry.failures,
                              stats.dwXruns, stats.dwFailures, stats.dwLastError, stats.dwLatencyFrames, stats.dwSampleRate,
                              stats.dwPeriodFrames, stats.dwBufferFrames);
                entry.xruns = stats.dwXruns;
                entry.failures = stats.dwFailures;
                // The sink runs with m_lock held, so it must not create or destroy a stream,
                // change the sink or flush: each would wait for the same lock.
                if (m_sink)
                    m_sink(line);
                else
                    std::fprintf(stderr, "%s\n", line);
            }
        }

        std::mutex m_lock;
        std::condition_variable m_wake;
        std::vector<SEntry> m_streams;      // guarded by m_lock
        PFN_AUDIO_STREAM_LOG m_sink = nullptr;  // guarded by m_lock
        std::thread m_thread;               // runs until the process ends
    };
}

CAudioStreamStats::CAudioStreamStats(std::string name) : m_name(std::move(name))
{
    CMonitor::Instance().Add(this);
}

CAudioStreamStats::~CAudioStreamStats()
{
    // Runs before the members are destroyed, so the monitor's last look can still read the name
    // and counters.
    CMonitor::Instance().Remove(this);
}

void CAudioStreamStats::SetGeometry(DWORD dwRate, DWORD dwPeriodFrames, DWORD dwBufferFrames, DWORD dwLatencyFrames)
{
    m_rate.store(dwRate, std::memory_order_relaxed);
    m_period.store(dwPeriodFrames, std::memory_order_relaxed);
    m_buffer.store(dwBufferFrames, std::memory_order_relaxed);
    m_latency.store(dwLatencyFrames, std::memory_order_relaxed);
}

// The caller sets cbSize first; a larger structure is accepted and only the fields known here are
// filled. Each value is read on its own, so a call during SetGeometry may mix old and new
// geometry.
HRESULT CAudioStreamStats::Get(AUDIO_STREAM_STATS* pStats) const
{
    if (!pStats)
        return E_POINTER;
    if (pStats->cbSize < sizeof(AUDIO_STREAM_STATS))
        return E_INVALIDARG;
    pStats->dwXruns = m_xruns.load(std::memory_order_relaxed);
    pStats->dwFailures = m_failures.load(std::memory_order_relaxed);
    pStats->dwLastError = m_lastError.load(std::memory_order_relaxed);
    pStats->dwSampleRate = m_rate.load(std::memory_order_relaxed);
    pStats->dwPeriodFrames = m_period.load(std::memory_order_relaxed);
    pStats->dwBufferFrames = m_buffer.load(std::memory_order_relaxed);
    pStats->dwLatencyFrames = m_latency.load(std::memory_order_relaxed);
    return S_OK;
}

void SetAudioStreamLogSink(PFN_AUDIO_STREAM_LOG pfnSink)
{
    CMonitor::Instance().SetSink(pfnSink);
}

void FlushAudioStreamLog()
{
    CMonitor::Instance().Flush();
}
