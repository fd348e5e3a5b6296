/*
 * Passes records through a ring of numbered slots without a lock. A slot whose number equals a
 * position is free for it, and one more means that the position's record is ready. Producers claim
 * positions by compare-and-swap, while the read position is moved by a plain store, which allows
 * one consumer only.
 */
#include "CGrooveTriggerQueue.h"

CGrooveTriggerQueue::CGrooveTriggerQueue() : m_slots(new Slot[kCapacity])
{
    static_assert((kCapacity & (kCapacity - 1)) == 0, "the capacity must be a power of two");
    for (size_t i = 0; i < kCapacity; ++i)
    {
        m_slots[i].seq.store(i, std::memory_order_relaxed);
        m_slots[i].record = GrooveTriggerRecord{0, 0, 0};
    }
}

BOOL CGrooveTriggerQueue::Push(const GrooveTriggerRecord& record)
{
    size_t pos = m_enqueue.load(std::memory_order_relaxed);
    for (;;)
    {
        Slot& slot = m_slots[pos & (kCapacity - 1)];
        const size_t seq = slot.seq.load(std::memory_order_acquire);
        const ptrdiff_t diff = static_cast<ptrdiff_t>(seq) - static_cast<ptrdiff_t>(pos);
        if (diff == 0)
        {
            if (m_enqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
            {
                slot.record = record;
                // Stored last, with release, so that Pop's acquire load never sees a half-written
                // record.
                slot.seq.store(pos + 1, std::memory_order_release);
                return TRUE;
            }
        }
        else if (diff < 0)
        {
            // The slot still holds the record of the lap before, so the queue is full: with 1024
            // slots, position 1024 finds slot 0 at 1 until Pop sets it to 1024.
            m_lDropped.fetch_add(1, std::memory_order_relaxed);
            return FALSE;
        }
        else
        {
            pos = m_enqueue.load(std::memory_order_relaxed);
        }
    }
}

BOOL CGrooveTriggerQueue::Pop(GrooveTriggerRecord* pRecord)
{
    const size_t pos = m_dequeue.load(std::memory_order_relaxed);
    Slot& slot = m_slots[pos & (kCapacity - 1)];
    const size_t seq = slot.seq.load(std::memory_order_acquire);
    if (static_cast<ptrdiff_t>(seq) - static_cast<ptrdiff_t>(pos + 1) < 0)
        return FALSE;
    *pRecord = slot.record;
    slot.seq.store(pos + kCapacity, std::memory_order_release);
    m_dequeue.store(pos + 1, std::memory_order_relaxed);
    return TRUE;
}

LONG CGrooveTriggerQueue::TakeDropped()
{
    return m_lDropped.exchange(0, std::memory_order_relaxed);
}
