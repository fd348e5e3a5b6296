// The render throttle's wake.
#include "RenderThrottleWake.h"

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
    WakeRenderThrottle();
    EnterCriticalSection(pSection);
}
