#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// CPublishedReaders: the reader side of a value published for dispatching threads. Readers
// never block, never allocate and take no lock: they count themselves in one of two counters
// (chosen by a phase bit) while they use the value. A writer flips the phase and waits until the
// counter of the old phase is empty: from then on no reader can still hold a value replaced
// before the flip.
// Ownership: a member of CPublished. Threads: readers [any]; WaitForReaders one writer at a time.
class CPublishedReaders
{
public:
    // A reader's stay: the value it loads while the guard lives stays valid.
    class CGuard
    {
    public:
        explicit CGuard(CPublishedReaders& readers);
        ~CGuard();
        CGuard(const CGuard&) = delete;
        CGuard& operator=(const CGuard&) = delete;

    private:
        CPublishedReaders& m_readers;
        unsigned m_uPhase;
    };

    // [writer] may block. Returns once every reader that may hold a value replaced before the
    // call has left. Never from inside a reader of this object (it would wait for itself).
    void WaitForReaders();
    // [any] never blocks. The calling thread is inside a reader of this object.
    bool IsReadingOnThisThread() const;

private:
    // The readers a thread is inside, so that a writer on that thread can tell.
    static constexpr int kMaxNested = 8;
    static thread_local const CPublishedReaders* t_stays[kMaxNested];
    static thread_local int t_nStays;

    std::atomic<unsigned> m_uPhase{0};
    std::atomic<int> m_counts[2] = {0, 0};
};

// CPublished<T>: a value read by dispatching threads without a lock and replaced whole by
// writers. A writer swaps in a new value under its own lock (Swap), lets the lock go, then
// calls Synchronize, which returns once no reader holds a value replaced before it; replaced
// values are freed there. From inside a reader on the same thread (a receiver removing itself
// from its own call) Synchronize returns at once: what it replaced is freed by a later
// Synchronize, or with the object. Waiting without the owner's lock held means a reader may
// change the value from its own call while another thread waits for that reader.
// Ownership: owns the current value and every replaced value not yet freed.
// Threads: CReader [any] never blocks, never allocates; Swap under the owner's lock; Synchronize
// [any] may block (waits for readers), never with a lock a reader takes.
template <typename T>
class CPublished
{
public:
    CPublished() : m_pCurrent(new T()) {}
    ~CPublished() { delete m_pCurrent.load(); }
    CPublished(const CPublished&) = delete;
    CPublished& operator=(const CPublished&) = delete;

    // [any] A reader's hold on the current value.
    class CReader
    {
    public:
        explicit CReader(CPublished& published) : m_guard(published.m_readers), m_pValue(published.m_pCurrent.load()) {}
        const T& operator*() const { return *m_pValue; }
        const T* operator->() const { return m_pValue; }

    private:
        CPublishedReaders::CGuard m_guard;
        const T* m_pValue;
    };

    // [writer] The current value, for building the next one (the owner's lock held).
    const T& Current() const { return *m_pCurrent.load(); }

    // [writer] never blocks on readers (the owner's lock held). The value becomes current.
    void Swap(std::unique_ptr<T> pValue)
    {
        T* pOld = m_pCurrent.exchange(pValue.release());
        std::lock_guard<std::mutex> guard(m_retireLock);
        m_retired.emplace_back(++m_uSerial, std::unique_ptr<T>(pOld));
    }

    // [any] may block (without the owner's lock). Returns once no reader holds a value replaced
    // before the call, and frees those values; at once from inside a reader of this object.
    void Synchronize()
    {
        if (m_readers.IsReadingOnThisThread())
            return;
        uint64_t uUpTo = 0;
        {
            std::lock_guard<std::mutex> guard(m_retireLock);
            uUpTo = m_uSerial;
        }
        {
            // One grace period at a time: each waits for the readers of the phase before it.
            std::lock_guard<std::mutex> grace(m_graceLock);
            m_readers.WaitForReaders();
        }
        std::vector<std::unique_ptr<T>> freed;
        {
            std::lock_guard<std::mutex> guard(m_retireLock);
            auto it = m_retired.begin();
            while (it != m_retired.end() && it->first <= uUpTo)
                freed.push_back(std::move((it++)->second));
            m_retired.erase(m_retired.begin(), it);
        }
    }

private:
    std::atomic<T*> m_pCurrent;
    CPublishedReaders m_readers;
    std::mutex m_graceLock;
    std::mutex m_retireLock;
    uint64_t m_uSerial = 0;                                        // m_retireLock
    std::vector<std::pair<uint64_t, std::unique_ptr<T>>> m_retired;  // m_retireLock, oldest first
};
