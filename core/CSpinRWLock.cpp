#include "CSpinRWLock.h"

#include <atomic>

namespace
{
    // After this many doublings the waiting thread yields instead of spinning longer, so a
    // writer that is descheduled cannot make the others burn a whole time slice each.
    const LONG kMaxSpinDelay = 1 << 12;

    // delay - 1 empty iterations the compiler keeps.
    void BusyWait(LONG delay)
    {
        for (LONG i = 1; i < delay; ++i)
            __asm__ __volatile__("" ::: "memory");
    }
}

// Waits until *pWord goes 0 -> 1 by compare-and-exchange, spinning with a doubling delay that
// is capped; beyond the cap the thread yields between its checks.
LONG CSpinRWLock::Load(const LONG& word)
{
    return std::atomic_ref<LONG>(const_cast<LONG&>(word)).load(std::memory_order_acquire);
}

void CSpinRWLock::SpinAcquire(LONG* pWord)
{
    LONG delay = 1;
    while (InterlockedCompareExchange(pWord, 1, 0) != 0)
    {
        do
        {
            if (delay < kMaxSpinDelay)
            {
                BusyWait(delay);
                delay *= 2;
            }
            else
            {
                Sleep(0);
            }
        } while (Load(*pWord) != 0);
    }
}

BOOL CSpinRWLock::IsWriter() const
{
    return Load(m_dwWriter) == static_cast<LONG>(GetCurrentThreadId());
}

BOOL CSpinRWLock::LockRead()
{
    if (IsWriter())
        return TRUE;
    SpinAcquire(&m_lGuard);
    InterlockedIncrement(&m_cReaders);
    InterlockedCompareExchange(&m_lGuard, 0, 1);
    return TRUE;
}

BOOL CSpinRWLock::TryLockRead()
{
    if (IsWriter())
        return 1;
    if (InterlockedCompareExchange(&m_lGuard, 1, 0) != 0)
        return 0;
    InterlockedIncrement(&m_cReaders);
    InterlockedCompareExchange(&m_lGuard, 0, 1);
    return 1;
}

void CSpinRWLock::UnlockRead()
{
    if (IsWriter())
        return;
    InterlockedDecrement(&m_cReaders);
}

void CSpinRWLock::LockWrite()
{
    if (IsWriter())
    {
        InterlockedIncrement(&m_cRecursion);
        return;
    }
    SpinAcquire(&m_lGuard);
    InterlockedExchange(&m_dwWriter, static_cast<LONG>(GetCurrentThreadId()));
    InterlockedIncrement(&m_cRecursion);
    // Wait for the readers already inside: each attempt is 0 -> 1 on the reader count,
    // undone at once.
    LONG delay = 1;
    for (;;)
    {
        if (InterlockedCompareExchange(&m_cReaders, 1, 0) == 0)
        {
            InterlockedCompareExchange(&m_cReaders, 0, 1);
            break;
        }
        do
        {
            if (delay < kMaxSpinDelay)
            {
                BusyWait(delay);
                delay *= 2;
            }
            else
            {
                Sleep(0);
            }
        } while (Load(m_cReaders) != 0);
    }
}

void CSpinRWLock::UnlockWrite()
{
    if (InterlockedDecrement(&m_cRecursion) == 0)
    {
        InterlockedExchange(&m_dwWriter, 0);
        InterlockedCompareExchange(&m_lGuard, 0, 1);
    }
}
