#pragma once

// CScheduleThread: the process-wide timer service. Clients register timers with a period in
// milliseconds; when one is due the schedule thread calls the client's OnScheduleTimer. While it
// has no timers (idle) the thread waits on its wake event without a timeout and costs nothing.
// Ownership: one static instance per process (GetInstance; this shared library's, which the
// program and the meters of its plug-in modules share), stopped at exit; timers are owned by
// the table.
// Threads: every operation [any] may block on the lock; the thread body [timer].
// Locks: m_cs guards the timer table and is held while clients are called (re-entrant, so a
// callback may add, re-period or remove timers).

#include "IScheduleClient.h"
#include "Win32.h"

#include <atomic>
#include <utility>
#include <vector>

class CScheduleThread
{
public:
    struct Timer
    {
        IScheduleClient* client; // borrowed
        DWORD due;               // tick count at which the timer is next due
        int period;              // milliseconds
        BOOL oneShot;
    };

    // [any] never blocks. The one instance of the process.
    static CScheduleThread& GetInstance();

    // [any] may block. Starts the thread (idle); FALSE when it exists already or cannot be made.
    BOOL Start(int priority);
    // [any] may block until the thread has ended. Frees every timer afterwards.
    void Stop();
    // [any] never blocks. Idle <-> active.
    void Resume();
    void Suspend();

    // [any] may block. Adds a timer due periodMs from now; *timerId 0 and FALSE on failure.
    BOOL AddTimer(IScheduleClient* client, int periodMs, int* timerId, BOOL oneShot);
    // [any] may block. TRUE without change for the same period; else re-armed from now.
    BOOL SetPeriod(int timerId, int periodMs);
    // [any] may block. FALSE for an id no timer has.
    BOOL RemoveTimer(int timerId);

    // [any] never blocks. State for tests and diagnostics.
    BOOL IsStarted() const { return m_hThread != nullptr; }
    BOOL IsIdle() const { return m_idle.load(); }
    int GetTimerCount();
    int GetLastId() const { return m_lastId.load(); }

    CScheduleThread();
    ~CScheduleThread();
    CScheduleThread(const CScheduleThread&) = delete;
    CScheduleThread& operator=(const CScheduleThread&) = delete;

private:
    static DWORD WINAPI ThreadEntry(LPVOID param);
    DWORD ThreadProc();
    void Wake();
    // Index of the timer with the id in the table, or -1 (lock held).
    int FindIndex(int timerId) const;
    // Index of the first timer whose id is above timerId (the table size when none; lock held).
    int FindIndexAfter(int timerId) const;

    HANDLE m_hThread = nullptr;
    HANDLE m_hWake = nullptr;            // auto-reset
    DWORD m_threadId = 0;
    std::atomic<BOOL> m_stopRequested{FALSE};
    CRITICAL_SECTION m_cs;
    std::atomic<BOOL> m_idle{TRUE};
    std::atomic<int> m_lastId{0};
    std::vector<std::pair<int, Timer*>> m_timers; // guarded by m_cs, sorted by id
};
