#pragma once

#include "Win32.h"

#include <atomic>
#include <cstddef>
#include <memory>

// CFixedRecordQueue: a queue of nCapacity records (a power of two) that any number of threads push
// into and one thread takes from, without locks. A producer claims a slot with one
// compare-and-swap and publishes it through the slot's sequence word; the consumer takes the
// oldest published record. A full queue drops the record and counts it.
// Ownership: a member of its owner; the slots are allocated once, when it is made.
// Threads: Push [any] (the render thread among them; render rules: engine/README.md); Pop and
// TakeDropped by one consumer thread at a time, which the owner names; no locks.
template <class TRecord, size_t nCapacity>
class CFixedRecordQueue
{
public:
    static constexpr size_t kCapacity = nCapacity;
    static_assert(kCapacity > 0 && (kCapacity & (kCapacity - 1)) == 0, "the capacity must be a power of two");

    CFixedRecordQueue() : m_slots(new Slot[kCapacity])
    {
        for (size_t i = 0; i < kCapacity; ++i)
        {
            m_slots[i].seq.store(i, std::memory_order_relaxed);
            m_slots[i].record = TRecord{};
        }
    }
    CFixedRecordQueue(const CFixedRecordQueue&) = delete;
    CFixedRecordQueue& operator=(const CFixedRecordQueue&) = delete;

    // [any] never blocks, never allocates. FALSE (and the record counted as dropped) when full.
    BOOL Push(const TRecord& record)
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
                    slot.seq.store(pos + 1, std::memory_order_release);
                    return TRUE;
                }
            }
            else if (diff < 0)
            {
                m_lDropped.fetch_add(1, std::memory_order_relaxed);
                return FALSE;
            }
            else
            {
                pos = m_enqueue.load(std::memory_order_relaxed);
            }
        }
    }

    // [consumer] never blocks, never allocates. The oldest published record; FALSE when there is
    // none.
    BOOL Pop(TRecord* pRecord)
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

    // [consumer] never blocks. The number of records dropped since the last call, and resets it.
    LONG TakeDropped() { return m_lDropped.exchange(0, std::memory_order_relaxed); }

private:
    struct Slot
    {
        std::atomic<size_t> seq;
        TRecord record;   // written by the producer that owns the slot's sequence
    };

    std::unique_ptr<Slot[]> m_slots;
    alignas(64) std::atomic<size_t> m_enqueue{0};   // atomic; the next position producers claim
    alignas(64) std::atomic<size_t> m_dequeue{0};   // the consumer's position (the consumer only writes)
    std::atomic<LONG> m_lDropped{0};                // atomic
};
