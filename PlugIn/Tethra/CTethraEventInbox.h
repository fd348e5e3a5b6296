#pragma once

// CTethraEventInbox: the fixed inbox of events that arrive while the filter lock is busy. The
// render path (and any host thread) puts an event here instead of waiting for the lock; the
// next caller that holds the lock takes them out, in arrival order, and schedules them.
// A bounded queue of fixed cells with a sequence number each: putting and taking never block
// and never allocate; a full inbox refuses the event.
// Ownership: a member of CSoftSynth. Threads: Push [any] never blocks (any number of threads);
// Pop [any] never blocks, by one thread at a time (the holder of the filter lock).

#include "NivoEvent.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace Tethra
{
// An event waiting for the filter lock: as the host gave it, with what scheduling needs.
struct InboxEntry
{
    NivoEvent event;
    LONG sourceId;
    LONG origin;      // kOriginLive or kOriginSequenced
    LONG deltaTicks;  // live input: the ticks after the first message of its queue
    ULONG generation; // the soft synth's start count when the event came
    int loopsBefore;  // sequenced on the render path: the loops kept aside before it came
};

class CTethraEventInbox
{
public:
    static constexpr size_t kCapacity = 4096;

    CTethraEventInbox();
    CTethraEventInbox(const CTethraEventInbox&) = delete;
    CTethraEventInbox& operator=(const CTethraEventInbox&) = delete;

    // FALSE when the cells could not be allocated at construction.
    BOOL IsValid() const { return m_pCells != nullptr; }
    // [any] never blocks. FALSE when the inbox is full.
    BOOL Push(const InboxEntry& entry);
    // [any] never blocks; one taker at a time. FALSE when nothing (finished) is waiting.
    BOOL Pop(InboxEntry* pEntry);

private:
    struct Cell
    {
        std::atomic<size_t> sequence;
        InboxEntry entry;
    };

    std::unique_ptr<Cell[]> m_pCells;
    alignas(64) std::atomic<size_t> m_enqueue{0};
    alignas(64) std::atomic<size_t> m_dequeue{0};
};
} // namespace Tethra
