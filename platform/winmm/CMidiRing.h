#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

// CMidiRing: a fixed ring of records between one producing and one consuming thread, without
// locks. The producer fills records past the published ones and publishes several at once (a
// long message appears whole); the consumer reads published records and releases them.
// Ownership: owns its records (allocated once by Init). Threads: Init on any thread before
// use; the producer's and the consumer's calls each from one thread at a time; they never
// block and never allocate.
template <typename T>
class CMidiRing
{
public:
    // [any] Room for a power of two of records at least uCapacity; false without memory.
    bool Init(size_t uCapacity)
    {
        size_t n = 1;
        while (n < uCapacity)
            n <<= 1;
        m_records.reset(new (std::nothrow) T[n]());
        if (!m_records)
            return false;
        m_mask = n - 1;
        m_head.store(0, std::memory_order_relaxed);
        m_tail.store(0, std::memory_order_relaxed);
        return true;
    }
    bool IsReady() const { return m_records != nullptr; }

    // Producer: records free to be written.
    size_t Free() const
    {
        return m_mask + 1 - (m_tail.load(std::memory_order_relaxed) - m_head.load(std::memory_order_acquire));
    }
    // Producer: the i-th record after the published ones (i < Free()).
    T& Next(size_t i) { return m_records[(m_tail.load(std::memory_order_relaxed) + i) & m_mask]; }
    // Producer: publishes the next n records.
    void Publish(size_t n) { m_tail.store(m_tail.load(std::memory_order_relaxed) + n, std::memory_order_release); }
    bool TryPush(const T& record)
    {
        if (Free() == 0)
            return false;
        Next(0) = record;
        Publish(1);
        return true;
    }

    // Consumer: records published and not yet released.
    size_t Available() const
    {
        return m_tail.load(std::memory_order_acquire) - m_head.load(std::memory_order_relaxed);
    }
    // Consumer: the i-th unreleased record (i < Available()).
    T& At(size_t i) { return m_records[(m_head.load(std::memory_order_relaxed) + i) & m_mask]; }
    void Release(size_t n) { m_head.store(m_head.load(std::memory_order_relaxed) + n, std::memory_order_release); }

private:
    std::unique_ptr<T[]> m_records;
    size_t m_mask = 0;
    std::atomic<size_t> m_head{0};  // written by the consumer
    std::atomic<size_t> m_tail{0};  // written by the producer
};
