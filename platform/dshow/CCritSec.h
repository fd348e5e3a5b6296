#pragma once

// CCritSec: the kit's re-entrant lock; CAutoLock holds one for a scope.
// Owned by its holder; any thread; Lock blocks, TryLock never does.

#include "Win32.h"


class CCritSec
{
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    virtual ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    // [any] may block. Re-entrant for the owning thread.
    void Lock() { EnterCriticalSection(&m_cs); }
    // [any] never blocks. TRUE when the calling thread now holds the lock.
    BOOL TryLock() { return TryEnterCriticalSection(&m_cs); }
    // [any] never blocks.
    void Unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CAutoLock
{
public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_pLock;
};
