#pragma once

// CArpInputRing: the hand-over of live MIDI records from the arpeggiator's live-input pass to its
// render pass: a ring of a fixed number of NivoData records, one writer and one reader. It never
// grows: a record that finds it full is dropped and counted.
// Ownership: a member of the arpeggiator. Threads: Push [midi-in] [timer], Pop [audio] under the
// note lock; neither blocks nor allocates (the slots are part of the object).

#include "INivoDataQueue.h"

#include <atomic>

class CArpInputRing
{
public:
    static constexpr ULONG kCapacity = 4096;

    // [midi-in] never blocks. FALSE (counted) when full.
    BOOL Push(const NivoData& record)
    {
        const ULONG tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) >= kCapacity)
        {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return FALSE;
        }
        m_slots[tail % kCapacity] = record;
        m_tail.store(tail + 1, std::memory_order_release);
        return TRUE;
    }
    // [audio] never blocks. FALSE when empty.
    BOOL Pop(NivoData* pRecord)
    {
        const ULONG head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return FALSE;
        *pRecord = m_slots[head % kCapacity];
        m_head.store(head + 1, std::memory_order_release);
        return TRUE;
    }
    ULONG GetCount() const { return m_tail.load(std::memory_order_acquire) - m_head.load(std::memory_order_acquire); }
    LONG GetDroppedCount() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    NivoData m_slots[kCapacity] = {};
    std::atomic<ULONG> m_head{0};
    std::atomic<ULONG> m_tail{0};
    std::atomic<LONG> m_dropped{0};
};
