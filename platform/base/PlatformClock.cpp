#include "PlatformClock.h"

#include <atomic>
#include <ctime>

namespace
{
    std::atomic<IPlatformClock*> g_clock{nullptr};

    // The waits registered with an installed clock. Never destroyed: waits may run during
    // static destruction.
    struct CAlarmTable
    {
        std::mutex lock;
        std::condition_variable added;         // notified when a wait registers
        PlatformClock::CAlarm* pFirst = nullptr;  // guarded by lock
        size_t count = 0;                       // guarded by lock
    };

    CAlarmTable& Alarms()
    {
        static CAlarmTable* table = new CAlarmTable;
        return *table;
    }

    // With the table's lock held: takes `alarm` out of the table.
    void UnlinkLocked(CAlarmTable& table, PlatformClock::CAlarm* alarm)
    {
        if (alarm->pPrev)
            alarm->pPrev->pNext = alarm->pNext;
        else
            table.pFirst = alarm->pNext;
        if (alarm->pNext)
            alarm->pNext->pPrev = alarm->pPrev;
        alarm->pNext = alarm->pPrev = nullptr;
        alarm->linked = false;
        --table.count;
    }

    // With the table's lock held: wakes the waits due by `now` (all of them when `all`) and
    // takes them out of the table, so that they no longer count as blocked. A woken wait no
    // longer waits on its alarm: its deadline has come, or the clock was replaced.
    void WakeLocked(CAlarmTable& table, LONGLONG now, bool all)
    {
        PlatformClock::CAlarm* next = nullptr;
        for (PlatformClock::CAlarm* alarm = table.pFirst; alarm; alarm = next)
        {
            next = alarm->pNext;
            if (!all && alarm->due > now)
                continue;
            UnlinkLocked(table, alarm);
            // Taking the waiter's lock orders this wake after its last check of the clock:
            // either it is already blocked on `wake`, or it will read the new time.
            {
                std::lock_guard<std::mutex> guard(*alarm->lock);
            }
            alarm->wake->notify_all();
        }
    }
}

namespace PlatformClock
{
    void Install(IPlatformClock* clock)
    {
        g_clock.store(clock, std::memory_order_release);
        CAlarmTable& table = Alarms();
        std::lock_guard<std::mutex> guard(table.lock);
        WakeLocked(table, 0, true);
    }

    IPlatformClock* Installed()
    {
        return g_clock.load(std::memory_order_acquire);
    }

    LONGLONG SystemNow()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<LONGLONG>(now.tv_sec) * kPerSecond + now.tv_nsec / 100;
    }

    void Moved()
    {
        const LONGLONG now = Now();
        CAlarmTable& table = Alarms();
        std::lock_guard<std::mutex> guard(table.lock);
        WakeLocked(table, now, false);
    }

    size_t PendingWaits(LONGLONG* pNextDue)
    {
        CAlarmTable& table = Alarms();
        std::lock_guard<std::mutex> guard(table.lock);
        if (pNextDue)
        {
            *pNextDue = kNever;
            for (const CAlarm* alarm = table.pFirst; alarm; alarm = alarm->pNext)
                *pNextDue = alarm->due < *pNextDue ? alarm->due : *pNextDue;
        }
        return table.count;
    }

    BOOL WaitForPendingWaits(size_t count, DWORD dwRealMs)
    {
        CAlarmTable& table = Alarms();
        std::unique_lock<std::mutex> guard(table.lock);
        return table.added.wait_for(guard, std::chrono::milliseconds(dwRealMs), [&] { return table.count >= count; }) ? TRUE : FALSE;
    }

    void AddAlarm(CAlarm* alarm)
    {
        CAlarmTable& table = Alarms();
        {
            std::lock_guard<std::mutex> guard(table.lock);
            alarm->pPrev = nullptr;
            alarm->pNext = table.pFirst;
            if (table.pFirst)
                table.pFirst->pPrev = alarm;
            table.pFirst = alarm;
            alarm->linked = true;
            ++table.count;
        }
        table.added.notify_all();
    }

    void RemoveAlarm(CAlarm* alarm)
    {
        CAlarmTable& table = Alarms();
        std::lock_guard<std::mutex> guard(table.lock);
        if (alarm->linked)
            UnlinkLocked(table, alarm);
    }
}
