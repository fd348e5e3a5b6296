/*
 * Keeps four process-wide totals that the Count functions raise and MidiGetStats copies out.
 * Relaxed order is enough because each total stands alone and guards no other data.
 */
#include "MidiStats.h"

#include "MidiBackends.h"

#include <atomic>

namespace
{
    std::atomic<ULONGLONG> s_queueDrops{0};
    std::atomic<ULONGLONG> s_sysExLost{0};
    std::atomic<ULONGLONG> s_errors{0};
    std::atomic<ULONGLONG> s_outputLate{0};
}

void MidiStats::CountQueueDrop()
{
    s_queueDrops.fetch_add(1, std::memory_order_relaxed);
}

void MidiStats::CountSysExLost()
{
    s_sysExLost.fetch_add(1, std::memory_order_relaxed);
}

void MidiStats::CountError()
{
    s_errors.fetch_add(1, std::memory_order_relaxed);
}

void MidiStats::CountOutputLate()
{
    s_outputLate.fetch_add(1, std::memory_order_relaxed);
}

void MidiGetStats(MIDI_STATS* pStats)
{
    if (!pStats)
        return;
    // The four loads are separate, so a record taken while other threads count may mix totals from
    // slightly different moments.
    pStats->ullQueueDrops = s_queueDrops.load(std::memory_order_relaxed);
    pStats->ullSysExLost = s_sysExLost.load(std::memory_order_relaxed);
    pStats->ullErrors = s_errors.load(std::memory_order_relaxed);
    pStats->ullOutputLate = s_outputLate.load(std::memory_order_relaxed);
}
