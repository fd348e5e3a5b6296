#include "CMmTimer.h"

#include "PlatformClock.h"
#include "Threads.h"

#include <map>
#include <system_error>

namespace
{
    struct CTimerTable
    {
        std::mutex lock;
        std::map<UINT, CMmTimer*> timers;  // guarded by lock
        UINT nextId = 1;                   // guarded by lock
    };

    CTimerTable& Table()
    {
        // Never destroyed: timer threads may outlive static destruction.
        static CTimerTable* table = new CTimerTable;
        return *table;
    }
}

CMmTimer::CMmTimer(UINT uDelay, bool bPeriodic, LPTIMECALLBACK pCallback, DWORD_PTR dwUser)
    : m_uDelay(uDelay), m_bPeriodic(bPeriodic), m_pCallback(pCallback), m_dwUser(dwUser), m_start(PlatformClock::Now())
{
}

UINT CMmTimer::Create(UINT uDelay, bool bPeriodic, LPTIMECALLBACK pCallback, DWORD_PTR dwUser)
{
    auto* timer = new CMmTimer(uDelay, bPeriodic, pCallback, dwUser);
    CTimerTable& table = Table();
    {
        // The id is reserved with no event behind it until the thread exists.
        std::lock_guard<std::mutex> guard(table.lock);
        while (table.nextId == 0 || table.timers.count(table.nextId))
            ++table.nextId;
        timer->m_uId = table.nextId++;
        table.timers[timer->m_uId] = nullptr;
    }
    const UINT id = timer->m_uId;
    bool started = true;
    {
        // The thread waits for m_lock, so the event is complete when it first runs.
        std::lock_guard<std::mutex> guard(timer->m_lock);
        try
        {
            timer->m_thread = std::thread(&CMmTimer::Run, timer);
        }
        catch (const std::system_error&)
        {
            started = false;
        }
        std::lock_guard<std::mutex> tableGuard(table.lock);
        if (started)
            table.timers[id] = timer;
        else
            table.timers.erase(id);
    }
    if (!started)
    {
        delete timer;
        return 0;
    }
    return id;
}

MMRESULT CMmTimer::Kill(UINT uTimerID)
{
    CTimerTable& table = Table();
    CMmTimer* timer = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.timers.find(uTimerID);
        if (it == table.timers.end() || !it->second)
            return MMSYSERR_INVALPARAM;
        timer = it->second;
        table.timers.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(timer->m_lock);
        timer->m_bKilled = true;
    }
    timer->m_wake.notify_all();
    if (timer->m_thread.get_id() == std::this_thread::get_id())
    {
        // From inside the callback: the thread ends after it and deletes the event.
        timer->m_bSelfDelete = true;
        return TIMERR_NOERROR;
    }
    timer->m_thread.join();
    delete timer;
    return TIMERR_NOERROR;
}

void CMmTimer::Run()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);  // m_thread is set
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

    const LONGLONG period = static_cast<LONGLONG>(m_uDelay) * PlatformClock::kPerMillisecond;
    // Counted from the call, not from whenever this thread first runs.
    LONGLONG due = m_start + period;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            PlatformClock::WaitUntil(guard, m_wake, due, [this] { return m_bKilled; });
            if (m_bKilled)
                break;
        }
        m_pCallback(m_uId, 0, m_dwUser, 0, 0);
        if (!m_bPeriodic || m_bSelfDelete)
            break;
        due += period;
        // More than a whole period behind: skip the missed ticks, keeping the phase.
        const LONGLONG now = PlatformClock::Now();
        if (now - due > period)
            due += (now - due) / period * period;
    }

    bool selfDelete = m_bSelfDelete;
    {
        CTimerTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.timers.find(m_uId);
        if (it != table.timers.end() && it->second == this)
        {
            // Ended by itself (a one-shot that fired): nobody else will delete it.
            table.timers.erase(it);
            selfDelete = true;
        }
    }
    if (selfDelete)
    {
        m_thread.detach();
        delete this;
    }
}
