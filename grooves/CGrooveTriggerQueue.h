#pragma once

#include "Win32.h"

#include <atomic>
#include <cstddef>
#include <memory>

// One change of a groove-matrix cell that the views have not shown yet: the cell's instance id,
// the tick at which it starts or stops, and the kind (1 start, 0 stop).
struct GrooveTriggerRecord
{
    DWORD dwInstanceId;
    LONG lTime;
    LONG lKind;
};

// CGrooveTriggerQueue: the fixed-capacity queue through which the cells (render thread), the UI
// thread and the MIDI input thread tell the groove matrix's views which cells changed state.
// Producers claim a slot with one compare-and-swap and publish it through the slot's sequence
// word; the UI thread is the only consumer. A full queue drops the record and counts it: the
// consumer then repaints everything instead of the dropped cells.
// Ownership: a member of the groove-matrix model; the slots are allocated once, when it is made.
// Threads: Push [any], Pop and TakeDropped [ui]; no locks.
class CGrooveTriggerQueue
{
public:
    static constexpr size_t kCapacity = 1024;   // a power of two

    CGrooveTriggerQueue();
    CGrooveTriggerQueue(const CGrooveTriggerQueue&) = delete;
    CGrooveTriggerQueue& operator=(const CGrooveTriggerQueue&) = delete;

    // [any] never blocks, never allocates. FALSE (and the record counted as dropped) when full.
    BOOL Push(const GrooveTriggerRecord& record);
    // [ui] never blocks. The oldest published record; FALSE when there is none.
    BOOL Pop(GrooveTriggerRecord* pRecord);
    // [ui] never blocks. The number of records dropped since the last call, and resets it.
    LONG TakeDropped();

private:
    struct Slot
    {
        std::atomic<size_t> seq;
        GrooveTriggerRecord record;   // written by the producer that owns the slot's sequence
    };

    std::unique_ptr<Slot[]> m_slots;
    alignas(64) std::atomic<size_t> m_enqueue{0};   // atomic; next position producers claim
    alignas(64) std::atomic<size_t> m_dequeue{0};   // the consumer's position (ui only writes)
    std::atomic<LONG> m_lDropped{0};                // atomic
};
