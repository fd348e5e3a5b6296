#pragma once

// QlCircBuf<T>: a ring of frames shared by one writer (at tail) and one reader (at head). Head,
// tail and count are atomic; the reader only moves head and count down, the writer only moves
// tail and count up. Every slot is built when the ring is allocated, together with a reserve of
// spare slots, so that neither writing nor growing ever allocates: a slot's contents are copied
// in place, and growing rotates a spare slot into the ring.
// Ownership: owned by its meter server. Threads: see the server; writer [audio], reader [ui].

#include <algorithm>
#include <atomic>
#include <vector>

template <class T>
class QlCircBuf
{
public:
    // [any] may allocate. capacity slots in the ring and reserve - capacity spares, each a copy of
    // prototype. FALSE when memory runs out (the ring is then empty with capacity 0).
    bool Allocate(int capacity, int reserve, const T& prototype)
    {
        Free();
        try
        {
            m_slots.assign(static_cast<size_t>(std::max(capacity, reserve)), prototype);
        }
        catch (...)
        {
            Free();
            return false;
        }
        m_capacity = capacity;
        return true;
    }
    void Free()
    {
        std::vector<T>().swap(m_slots);
        m_capacity = 0;
        Clear();
    }
    void Clear()
    {
        m_head = 0;
        m_tail = 0;
        m_count = 0;
    }

    int Capacity() const { return m_capacity; }
    int Reserve() const { return static_cast<int>(m_slots.size()); }
    int Count() const { return m_count.load(std::memory_order_acquire); }
    int Head() const { return m_head.load(std::memory_order_relaxed); }
    int Tail() const { return m_tail.load(std::memory_order_relaxed); }
    bool IsFull() const { return Count() == m_capacity; }

    T& Slot(int index) { return m_slots[static_cast<size_t>(index)]; }

    // Writer: the slot at tail has been filled; publish it.
    void CommitTail()
    {
        m_tail.store((Tail() + 1) % m_capacity, std::memory_order_relaxed);
        m_count.fetch_add(1, std::memory_order_release);
    }
    // Writer, with the reader locked out: the full ring's oldest slot is dropped and the slot at
    // tail (the same one) has been refilled.
    void OverwriteOldest()
    {
        m_head.store((Head() + 1) % m_capacity, std::memory_order_relaxed);
        m_tail.store((Tail() + 1) % m_capacity, std::memory_order_relaxed);
    }
    // Writer, with the reader locked out: one spare slot is rotated in at tail. The caller fills
    // Slot(Tail()) first with GrowSlot(), then calls CommitGrow. FALSE when no spare is left.
    bool CanGrow() const { return m_capacity < Reserve(); }
    T& GrowSlot()
    {
        // Move the first spare (at index capacity) down to tail; the slots from tail on move up.
        auto first = m_slots.begin() + Tail();
        std::rotate(first, m_slots.begin() + m_capacity, m_slots.begin() + m_capacity + 1);
        return m_slots[static_cast<size_t>(Tail())];
    }
    void CommitGrow()
    {
        ++m_capacity;
        // The oldest frames moved up by one slot with the rest.
        if (Count() > 0 && Head() >= Tail())
            m_head.store(Head() + 1, std::memory_order_relaxed);
        m_tail.store((Tail() + 1) % m_capacity, std::memory_order_relaxed);
        m_count.fetch_add(1, std::memory_order_release);
    }
    // Reader: the oldest slot has been consumed.
    void ConsumeHead()
    {
        m_head.store((Head() + 1) % m_capacity, std::memory_order_relaxed);
        m_count.fetch_sub(1, std::memory_order_release);
    }

private:
    std::vector<T> m_slots; // Reserve() slots, the first Capacity() in the ring
    int m_capacity = 0;
    std::atomic<int> m_head{0};
    std::atomic<int> m_tail{0};
    std::atomic<int> m_count{0};
};
