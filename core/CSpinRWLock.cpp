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
    // Sequentially consistent: a reader's count followed by its look at the guard, and a
    // writer's guard followed by its look at the count, are never both missed.
    return std::atomic_ref<LONG>(const_cast<LONG&>(word)).load(std::memory_order_seq_cst);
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
    LONG delay = 1;
    while (!TryLockRead())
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
        } while (Load(m_lGuard) != 0);
    }
    return TRUE;
}

BOOL CSpinRWLock::TryLockRead()
{
    if (IsWriter())
        return 1;
    // A reader counts itself, then looks for a writer: only a writer holds the guard, so other
    // readers entering or leaving beside this one never make it fail.
    InterlockedIncrement(&m_cReaders);
    if (Load(m_lGuard) == 0)
        return 1;
    InterlockedDecrement(&m_cReaders);
    return 0;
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
    // Wait for the readers already inside; a reader that counts itself from now on sees the
    // guard and leaves again at once.
    LONG delay = 1;
    while (Load(m_cReaders) != 0)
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
