#pragma once

#include "Win32.h"

// CSpinRWLock: a reader/writer lock that never enters the kernel.
// Ownership: a plain value embedded in the structure it guards; must be free when destroyed.
// Threads: [any]. The render path only calls TryLockRead (one attempt, never waits); editors
// take the write side, may take it again on the same thread, and may read under it.
// Locks: the guard word is held by a writer for its whole write section, never by a reader;
// readers count themselves in the reader word and leave it again when they find the guard held.
class CSpinRWLock
{
public:
    CSpinRWLock() = default;
    ~CSpinRWLock() = default;
    CSpinRWLock(const CSpinRWLock&) = delete;
    CSpinRWLock& operator=(const CSpinRWLock&) = delete;

    // [any] never blocks. True when the calling thread holds the write lock.
    BOOL IsWriter() const;

    // [any] may block (spins). Nonzero once the read side is held (at once on the writer's thread).
    BOOL LockRead();

    // [any] never blocks. One attempt: 1 when the read side was taken, 0 when a writer holds it.
    BOOL TryLockRead();

    // [any] never blocks. Leaves the read side (nothing is counted on the writer's own thread).
    void UnlockRead();

    // [any] may block (spins). Takes the write side; re-entrant for its thread.
    void LockWrite();

    // [any] never blocks. Drops one level of the write side; the last one frees the lock.
    void UnlockWrite();

    // [any] never blocks. Diagnostics for tests.
    LONG GetReaderCount() const { return Load(m_cReaders); }
    LONG GetWriterRecursion() const { return Load(m_cRecursion); }

private:
    static void SpinAcquire(LONG* pWord);
    // An atomic read of a word that other threads change with the Interlocked calls.
    static LONG Load(const LONG& word);

    // Every field is read and written atomically only (Load and the Interlocked calls).
    LONG m_cReaders = 0;
    LONG m_lGuard = 0;       // 0 free, 1 held
    LONG m_dwWriter = 0;     // thread id of the writer, 0 when none
    LONG m_cRecursion = 0;   // write recursion of the writer thread
};
static_assert(sizeof(CSpinRWLock) == 16);
