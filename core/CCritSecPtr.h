#pragma once

#include "Win32.h"

// CCritSecPtr: a critical section allocated on the heap and held by pointer.
// Ownership: owns its section between Create and Destroy (the destructor does not destroy it:
// its owner calls Destroy). Copies are not allowed.
// Threads: [any]. Lock may block; TryLock never blocks (used where another thread must be
// able to give up instead of waiting).
// Locks: the section itself; re-entrant for the owning thread.
class CCritSecPtr
{
public:
    CCritSecPtr() = default;
    ~CCritSecPtr() = default;
    CCritSecPtr(const CCritSecPtr&) = delete;
    CCritSecPtr& operator=(const CCritSecPtr&) = delete;

    // [any] never blocks. Allocates and initialises the section; FALSE when out of memory.
    BOOL Create();

    // [any] never blocks. Deletes and frees the section when it exists.
    void Destroy();

    // [any] never blocks. TryEnterCriticalSection on the section.
    BOOL TryEnter() { return TryEnterCriticalSection(m_pSection); }

    // [any] may block.
    void Lock() { EnterCriticalSection(m_pSection); }

    // [any] never blocks.
    void Unlock() { LeaveCriticalSection(m_pSection); }

    // [any] never blocks. 1 when the lock was taken (also recursively), 0 when another thread holds it.
    BOOL TryLock() { return TryEnterCriticalSection(m_pSection) ? 1 : 0; }

    // [any] never blocks. The section for EnterCriticalSection/LeaveCriticalSection; null before Create.
    CRITICAL_SECTION* GetSection() const { return m_pSection; }
    operator CRITICAL_SECTION*() const { return m_pSection; }

private:
    CRITICAL_SECTION* m_pSection = nullptr;
};
