#pragma once

// The layer's counters behind MidiGetStats (MidiBackends.h).
// Threads: [any] never blocks, never allocates (relaxed atomics).

namespace MidiStats
{
    void CountQueueDrop();
    void CountSysExLost();
    void CountError();
    void CountOutputLate();
}
