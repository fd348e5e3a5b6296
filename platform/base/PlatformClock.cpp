#include "PlatformClock.h"

#include <atomic>
#include <ctime>
#include <sched.h>

namespace
{
    std::atomic<IPlatformClock*> g_clock{nullptr};
    std::atomic<ULONGLONG> g_generation{0};
    // Calls into an installed clock under way (CClockCall). A reader counts itself before it
    // reads the clock again; Install replaces the clock before it reads the count: in the one
    // order of these sequentially consistent operations, either the reader sees the new clock
    // or Install sees the reader, and waits for it.
    std::atomic<unsigned> g_calls{0};

    // [any] never blocks, never allocates. Holds the installed clock while a call into it runs.
    class CClockCall
    {
    public:
        CClockCall()
        {
            g_calls.fetch_add(1, std::memory_order_seq_cst);
            m_clock = g_clock.load(std::memory_order_seq_cst);
        }
        ~CClockCall()
        {
            // Release: what the call read of the clock comes before Install's end.
            g_calls.fetch_sub(1, std::memory_order_release);
        }
        CClockCall(const CClockCall&) = delete;
        CClockCall& operator=(const CClockCall&) = delete;
        IPlatformClock* Clock() const { return m_clock; }

    private:
        IPlatformClock* m_clock;
    };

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
        IPlatformClock* replaced = g_clock.exchange(clock, std::memory_order_seq_cst);
        // Calls that found the replaced clock end soon (a clock's Now reads a value; OnIdle
        // on another thread than its own returns at once). Calls into the new clock count
        // too, and a clock is installed over another only by mistake: both are brief.
        if (replaced && replaced != clock)
        {
            while (g_calls.load(std::memory_order_seq_cst) != 0)
                sched_yield();
        }
        // The generation moves under the table's lock, with the waits of the old one woken:
        // a wait that read the new generation registers only after them and stays registered,
        // as a wait that registered before is woken and finds the generation moved. Moved
        // outside the lock, a wait of the new clock could register between the two and be
        // woken with nothing changed that it checks: it would sleep on, out of the table.
        CAlarmTable& table = Alarms();
        std::lock_guard<std::mutex> guard(table.lock);
        g_generation.fetch_add(1, std::memory_order_seq_cst);
        WakeLocked(table, 0, true);
    }

    IPlatformClock* Installed()
    {
        return g_clock.load(std::memory_order_acquire);
    }

    ULONGLONG Generation()
    {
        return g_generation.load(std::memory_order_acquire);
    }

    LONGLONG InstalledNow()
    {
        CClockCall call;
        return call.Clock() ? call.Clock()->Now() : SystemNow();
    }

    void OnIdle(LONGLONG due)
    {
        if (!Installed())
            return;
        CClockCall call;
        if (call.Clock())
            call.Clock()->OnIdle(due);
    }

    bool OnBlocked(LONGLONG due)
    {
        if (!Installed())
            return false;
        CClockCall call;
        return call.Clock() ? call.Clock()->OnBlocked(due) : false;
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
