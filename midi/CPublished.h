#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// CPublishedReaders: the reader side of a value published for a dispatching thread. Readers
// never block, never allocate and take no lock: they count themselves in one of two counters
// (chosen by a phase bit) while they use the value. A writer publishes a new value, flips the
// phase and waits until the counter of the old phase is empty: from then on no reader can still
// hold the old value, which the writer may free. A writer called from inside a reader on its own
// thread (a receiver removing itself from its own call) does not wait for itself: it waits for
// the other readers only, and the old value lives until the next write that can wait for it.
// Ownership: a member of the object that publishes. Threads: readers [any]; writers [any],
// serialised by the owner.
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

    // [writer] never blocks on readers of this thread. Waits until every reader that may hold a
    // value published before this call has left. Answers false when the calling thread is itself
    // inside a reader of this object (it then waited for the others only): the caller must then
    // keep the old value alive until a later call answers true.
    bool WaitForReaders();

private:
    // The readers a thread is inside, so that a writer on that thread does not wait for itself.
    struct ThreadStay
    {
        const CPublishedReaders* pReaders;
        unsigned uPhase;
    };
    static constexpr int kMaxNested = 8;
    static thread_local ThreadStay t_stays[kMaxNested];
    static thread_local int t_nStays;

    int OwnStays(unsigned uPhase) const;

    std::atomic<unsigned> m_uPhase{0};
    std::atomic<int> m_counts[2] = {0, 0};
};

// CPublished<T>: a value read by dispatching threads without a lock and replaced whole by
// writers. Publish swaps in a new value and returns once no reader uses the old one (from inside
// a reader on the same thread it returns at once; the old value is then freed by a later
// Publish, or with the object).
// Ownership: owns the current value and any value still retired. Threads: Read [any] never
// blocks; Publish [any] may block (waits for readers), serialised by the owner's lock.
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

    // [writer] The current value, for building the next one (the writers' lock held).
    const T& Current() const { return *m_pCurrent.load(); }

    // [writer] may block. Publishes the value; the old one is freed once no reader holds it.
    void Publish(std::unique_ptr<T> pValue)
    {
        T* pOld = m_pCurrent.exchange(pValue.release());
        m_retired.emplace_back(pOld);
        if (m_readers.WaitForReaders())
            m_retired.clear();
    }

private:
    std::atomic<T*> m_pCurrent;
    CPublishedReaders m_readers;
    std::vector<std::unique_ptr<T>> m_retired;  // writers' lock
};
