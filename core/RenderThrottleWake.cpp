// The render throttle's wake.
#include "RenderThrottleWake.h"

#include <atomic>

namespace
{
    std::atomic<LONG> g_lWaiters{0};
}

HANDLE GetRenderThrottleEvent()
{
    static const HANDLE s_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return s_hEvent;
}

void WakeRenderThrottle()
{
    HANDLE hEvent = GetRenderThrottleEvent();
    if (hEvent)
        SetEvent(hEvent);
}

void EnterRenderSharedLock(CRITICAL_SECTION* pSection)
{
    if (!pSection)
        return;
    if (TryEnterCriticalSection(pSection))
        return;
    // Counted before the wake: a pass that takes its locks again after this thread began to wait
    // sees the count and gives way (the section's lock lets any thread in first, not the oldest
    // waiter).
    g_lWaiters.fetch_add(1, std::memory_order_seq_cst);
    WakeRenderThrottle();
    EnterCriticalSection(pSection);
    g_lWaiters.fetch_sub(1, std::memory_order_release);
}

LONG GetRenderSharedLockWaiters()
{
    return g_lWaiters.load(std::memory_order_seq_cst);
}
