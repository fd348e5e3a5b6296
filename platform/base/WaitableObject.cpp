/*
 * Implements waiting on one or several objects with a check, link, sleep and check again loop.
 * Wait tests the objects while holding all their locks, and if it cannot take them it links a node
 * to each and sleeps on its own wait block. A state change calls WakeWaitersLocked, which raises
 * the block's counter; the woken thread then repeats the whole test, so a wake is a hint and not a
 * grant. The nodes and the block live on the waiting thread's stack, so they are unlinked before
 * Wait returns.
 */
#include "WaitableObject.h"

#include "PlatformClock.h"
#include "Synch.h"
#include "Threads.h"

#include <algorithm>
#include <cstdint>
#include <functional>

// The wait of one thread: woken by any of the objects it is linked to.
struct CWaitBlock
{
    std::mutex m_lock;
    std::condition_variable m_wake;
    uint64_t m_wakes = 0;  // guarded by m_lock; counts the wake-ups
};

namespace
{
    // The lock is reached through lockOf because m_lock is protected: the lambda made inside Wait
    // may name it, while these free functions may not.
    void LockAll(CWaitableObject* const* order, DWORD count, std::mutex* (*lockOf)(CWaitableObject*))
    {
        for (DWORD i = 0; i < count; ++i)
            lockOf(order[i])->lock();
    }

    void UnlockAll(CWaitableObject* const* order, DWORD count, std::mutex* (*lockOf)(CWaitableObject*))
    {
        for (DWORD i = count; i > 0; --i)
            lockOf(order[i - 1])->unlock();
    }
}

// New nodes go to the end, which keeps the list in the order the waits arrived.
void CWaitableObject::Link(CWaitNode* node)
{
    node->pNext = nullptr;
    node->pPrev = m_pLast;
    if (m_pLast)
        m_pLast->pNext = node;
    else
        m_pFirst = node;
    m_pLast = node;
}

void CWaitableObject::Unlink(CWaitNode* node)
{
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_pFirst = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    else
        m_pLast = node->pPrev;
    node->pPrev = node->pNext = nullptr;
}

void CWaitableObject::WakeWaitersLocked()
{
    // The blocks stay alive: a wait unlinks its nodes under m_lock, which the caller holds.
    for (CWaitNode* node = m_pFirst; node; node = node->pNext)
    {
        CWaitBlock* block = node->pBlock;
        {
            // The counter changes under the block's lock, so the waiter cannot miss it between
            // testing its condition and falling asleep. One notify is enough, as a single thread
            // sleeps on each block.
            std::lock_guard<std::mutex> guard(block->m_lock);
            ++block->m_wakes;
        }
        block->m_wake.notify_one();
    }
}

DWORD CWaitableObject::Wait(CWaitableObject* const* objects, DWORD count, bool waitAll, DWORD dwMilliseconds)
{
    // Each distinct object is locked once, in address order, so that two waits over the same
    // objects never lock them in opposite orders.
    CWaitableObject* order[MAXIMUM_WAIT_OBJECTS];
    std::copy(objects, objects + count, order);
    // std::less orders unrelated pointers consistently, which the plain < operator does not
    // promise. For {B, A, B} the sorted list is {A, B} and distinct is 2; locking B's mutex twice
    // from one thread would be undefined.
    std::sort(order, order + count, std::less<CWaitableObject*>());
    const DWORD distinct = static_cast<DWORD>(std::unique(order, order + count) - order);
    auto lockOf = [](CWaitableObject* object) { return &object->m_lock; };

    CWaitBlock block;
    CWaitNode nodes[MAXIMUM_WAIT_OBJECTS];
    const DWORD threadId = GetCurrentThreadId();
    for (DWORD i = 0; i < count; ++i)
    {
        nodes[i].pBlock = &block;
        nodes[i].dwThreadId = threadId;
    }

    const bool infinite = dwMilliseconds == INFINITE;
    // The deadline is fixed once, before the loop, so wakes that do not satisfy the wait do not
    // lengthen it.
    const LONGLONG deadline = infinite ? PlatformClock::kNever : PlatformClock::Now() + dwMilliseconds * PlatformClock::kPerMillisecond;
    bool linked = false;

    for (;;)
    {
        DWORD result = WAIT_TIMEOUT;
        uint64_t seen = 0;
        LockAll(order, distinct, lockOf);
        if (waitAll)
        {
            bool all = true;
            // Nothing is taken until every object has passed, so a failed pass leaves them all as
            // they were.
            for (DWORD i = 0; i < count && all; ++i)
                all = objects[i]->IsSignalledLocked(nodes[i]);
            if (all)
            {
                for (DWORD i = 0; i < count; ++i)
                    objects[i]->AcquireLocked(nodes[i]);
                result = WAIT_OBJECT_0;
            }
        }
        else
        {
            // The caller's order is used here, not the sorted one, so the lowest index wins when
            // several objects are signalled.
            for (DWORD i = 0; i < count; ++i)
            {
                if (objects[i]->IsSignalledLocked(nodes[i]))
                {
                    objects[i]->AcquireLocked(nodes[i]);
                    result = WAIT_OBJECT_0 + i;
                    break;
                }
            }
        }
        // A timeout of 0 tests once and returns without ever linking.
        const bool done = result != WAIT_TIMEOUT || dwMilliseconds == 0;
        if (done)
        {
            if (linked)
            {
                for (DWORD i = 0; i < count; ++i)
                    objects[i]->Unlink(&nodes[i]);
            }
        }
        else
        {
            // Linked while the objects are still locked: no state change can slip in between
            // the check above and the wait below.
            if (!linked)
            {
                for (DWORD i = 0; i < count; ++i)
                    objects[i]->Link(&nodes[i]);
                linked = true;
            }
            std::lock_guard<std::mutex> guard(block.m_lock);
            // Read before the objects are unlocked: any wake after that makes m_wakes differ from
            // seen, even if it comes before this thread sleeps.
            seen = block.m_wakes;
        }
        UnlockAll(order, distinct, lockOf);
        if (done)
            return result;

        std::unique_lock<std::mutex> wait(block.m_lock);
        auto woken = [&] { return block.m_wakes != seen; };
        if (!PlatformClock::WaitUntil(wait, block.m_wake, deadline, woken))
        {
            // The block's lock is released first, because a signalling thread holds an object's
            // lock while it takes the block's; taking them here in the opposite order could
            // deadlock.
            wait.unlock();
            for (DWORD i = 0; i < count; ++i)
            {
                std::lock_guard<std::mutex> guard(objects[i]->m_lock);
                objects[i]->Unlink(&nodes[i]);
            }
            return WAIT_TIMEOUT;
        }
    }
}
