/*
 * Answers the multimedia timer calls: the clock comes from GetTickCount, timer events are handed
 * to CMmTimer, and period requests are only counted. The counts live in one map shared by all
 * threads under its lock.
 */
#include "TimeApi.h"

#include "CMmTimer.h"
#include "SysTime.h"

#include <map>
#include <mutex>

namespace
{
    constexpr UINT kPeriodMin = 1;
    constexpr UINT kPeriodMax = 1000000;

    struct CPeriodRequests
    {
        std::mutex lock;
        std::map<UINT, unsigned> counts;  // guarded by lock: open requests per period
    };

    CPeriodRequests& Requests()
    {
        // Allocated at first use and not deleted, so it stays usable while static objects are
        // destroyed at exit.
        static CPeriodRequests* requests = new CPeriodRequests;
        return *requests;
    }
}

DWORD timeGetTime()
{
    return GetTickCount();
}

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc)
{
    if (!ptc || cbtc < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    ptc->wPeriodMin = kPeriodMin;
    ptc->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    if (uPeriod < kPeriodMin || uPeriod > kPeriodMax)
        return TIMERR_NOCANDO;
    CPeriodRequests& requests = Requests();
    std::lock_guard<std::mutex> guard(requests.lock);
    ++requests.counts[uPeriod];
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    CPeriodRequests& requests = Requests();
    std::lock_guard<std::mutex> guard(requests.lock);
    auto it = requests.counts.find(uPeriod);
    if (it == requests.counts.end())
        return TIMERR_NOCANDO;
    // An entry exists only while its count is above 0, which is how an unmatched end is noticed:
    // after two begins of 5, a third end of 5 gets TIMERR_NOCANDO.
    if (--it->second == 0)
        requests.counts.erase(it);
    return TIMERR_NOERROR;
}

MMRESULT timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent)
{
    if (uDelay < kPeriodMin || uDelay > kPeriodMax || !lpTimeProc ||
        (fuEvent & ~static_cast<UINT>(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS)) != 0)
        return 0;
    return CMmTimer::Create(uDelay, (fuEvent & TIME_PERIODIC) != 0, lpTimeProc, dwUser);
}

MMRESULT timeKillEvent(UINT uTimerID)
{
    return CMmTimer::Kill(uTimerID);
}
