/*
 * Runs the timer callbacks of clients, periodic or one-shot, on a single worker thread. Timers
 * live in a table sorted by id and guarded by m_cs. The loop in ThreadProc calls the due ones
 * under that lock, then sleeps on the wake event until the earliest next due time. Adding a timer
 * or changing its period signals that event so the sleep is worked out anew, and removing the last
 * one makes the thread idle. Callbacks come only between Start and Stop.
 */
#include "CScheduleThread.h"

#include <algorithm>
#include <new>

namespace
{
// The shortest wait between two passes of an active thread.
constexpr LONG kMinWaitMs = 20;
} // namespace

CScheduleThread& CScheduleThread::GetInstance()
{
    static CScheduleThread s_instance;
    return s_instance;
}

CScheduleThread::CScheduleThread()
{
    InitializeCriticalSection(&m_cs);
}

CScheduleThread::~CScheduleThread()
{
    // The worker enters m_cs on its passes, so it has to be joined before the section is deleted.
    Stop();
    DeleteCriticalSection(&m_cs);
}

BOOL CScheduleThread::Start(int priority)
{
    EnterCriticalSection(&m_cs);
    if (m_hThread != nullptr)
    {
        LeaveCriticalSection(&m_cs);
        return FALSE;
    }
    m_stopRequested = FALSE;
    // The new thread begins idle and sleeps without a timeout until Resume clears the flag.
    m_idle = TRUE;
    // Auto-reset: a signal set while a pass is running is kept, so the next wait returns at once
    // and the change is not missed.
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (m_hWake == nullptr)
    {
        LeaveCriticalSection(&m_cs);
        return FALSE;
    }
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, &CScheduleThread::ThreadEntry, this, 0, &id);
    if (m_hThread == nullptr)
    {
        // Undoing the event leaves both handles null, so a later Start can try again.
        CloseHandle(m_hWake);
        m_hWake = nullptr;
        LeaveCriticalSection(&m_cs);
        return FALSE;
    }
    m_threadId = id;
    // Never compete with the audio threads of a realtime process.
    SetThreadPriority(m_hThread, GetPriorityClass(GetCurrentProcess()) == REALTIME_PRIORITY_CLASS ? THREAD_PRIORITY_IDLE : priority);
    LeaveCriticalSection(&m_cs);
    return TRUE;
}

void CScheduleThread::Stop()
{
    HANDLE hThread = nullptr;
    HANDLE hWake = nullptr;
    EnterCriticalSection(&m_cs);
    hThread = m_hThread;
    hWake = m_hWake;
    // The lock must be released before the wait below: the worker needs m_cs to finish its pass,
    // and holding it here would deadlock.
    LeaveCriticalSection(&m_cs);
    if (hThread == nullptr)
        return;
    m_stopRequested = TRUE;
    SetEvent(hWake);
    // The thread is joined whether it was idle or busy: its timers, event and this object may
    // only go once it can no longer touch them. A thread stopping itself cannot wait for itself.
    if (GetCurrentThreadId() != m_threadId)
        WaitForSingleObject(hThread, INFINITE);
    else
        return;
    EnterCriticalSection(&m_cs);
    for (auto& entry : m_timers)
        delete entry.second;
    m_timers.clear();
    CloseHandle(m_hThread);
    CloseHandle(m_hWake);
    m_hThread = nullptr;
    m_hWake = nullptr;
    m_threadId = 0;
    m_idle = TRUE;
    LeaveCriticalSection(&m_cs);
}

void CScheduleThread::Wake()
{
    if (m_hWake != nullptr)
        SetEvent(m_hWake);
}

void CScheduleThread::Resume()
{
    if (m_idle.exchange(FALSE))
        Wake();
}

void CScheduleThread::Suspend()
{
    // Only a real change signals the event; the worker then swaps its timed wait for an endless
    // one.
    if (!m_idle.exchange(TRUE))
        Wake();
}

// Binary search, so the table must be sorted by id; the caller holds m_cs while it uses the index.
// Returns -1 for an unknown id.
int CScheduleThread::FindIndex(int timerId) const
{
    auto it = std::lower_bound(m_timers.begin(), m_timers.end(), timerId,
                               [](const std::pair<int, Timer*>& e, int id) { return e.first < id; });
    if (it == m_timers.end() || it->first != timerId)
        return -1;
    return static_cast<int>(it - m_timers.begin());
}

// Index of the first timer with a greater id, whether or not timerId is still present. With ids 3
// and 8 left after 5 was removed, asking for 5 gives 1, the index of 8.
int CScheduleThread::FindIndexAfter(int timerId) const
{
    auto it = std::upper_bound(m_timers.begin(), m_timers.end(), timerId,
                               [](int id, const std::pair<int, Timer*>& e) { return id < e.first; });
    return static_cast<int>(it - m_timers.begin());
}

int CScheduleThread::GetTimerCount()
{
    EnterCriticalSection(&m_cs);
    int n = static_cast<int>(m_timers.size());
    LeaveCriticalSection(&m_cs);
    return n;
}

BOOL CScheduleThread::AddTimer(IScheduleClient* client, int periodMs, int* timerId, BOOL oneShot)
{
    // The first callback comes one full period from now: at tick 10000 with a period of 500, due
    // is 10500.
    Timer* timer = new (std::nothrow) Timer{client, GetTickCount() + static_cast<DWORD>(periodMs), periodMs, oneShot};
    if (timer == nullptr)
    {
        *timerId = 0;
        return FALSE;
    }
    int id = ++m_lastId;
    EnterCriticalSection(&m_cs);
    bool added = false;
    if (FindIndex(id) < 0)
    {
        // Ids only grow until the table empties, so the new one goes at the end.
        m_timers.emplace_back(id, timer);
        added = true;
    }
    LeaveCriticalSection(&m_cs);
    if (!added)
    {
        delete timer;
        *timerId = 0;
        return FALSE;
    }
    // The worker may be in a long wait computed before this timer existed, say 5000 ms against a
    // new period of 100, so it is woken in either state.
    if (m_idle)
        Resume();
    else
        Wake();
    *timerId = id;
    return TRUE;
}

BOOL CScheduleThread::SetPeriod(int timerId, int periodMs)
{
    EnterCriticalSection(&m_cs);
    int i = FindIndex(timerId);
    if (i < 0)
    {
        LeaveCriticalSection(&m_cs);
        return FALSE;
    }
    Timer* timer = m_timers[i].second;
    // An unchanged period keeps the running countdown; a different one restarts it from the
    // current tick.
    if (timer->period == periodMs)
    {
        LeaveCriticalSection(&m_cs);
        return TRUE;
    }
    timer->period = periodMs;
    timer->due = GetTickCount() + static_cast<DWORD>(periodMs);
    LeaveCriticalSection(&m_cs);
    if (m_idle)
        Resume();
    else
        Wake();
    return TRUE;
}

// Callbacks run under m_cs, so a call from another thread waits for a running callback, and none
// follows for this timer once it returns. The caller must therefore not hold a lock that
// OnScheduleTimer needs.
BOOL CScheduleThread::RemoveTimer(int timerId)
{
    EnterCriticalSection(&m_cs);
    int i = FindIndex(timerId);
    if (i < 0)
    {
        LeaveCriticalSection(&m_cs);
        return FALSE;
    }
    delete m_timers[i].second;
    m_timers.erase(m_timers.begin() + i);
    if (m_timers.empty())
    {
        Suspend();
        // With the table empty, numbering can restart at 1 without a clash, so an id kept after
        // its removal may later name another timer.
        m_lastId = 0;
    }
    LeaveCriticalSection(&m_cs);
    Wake();
    return TRUE;
}

DWORD WINAPI CScheduleThread::ThreadEntry(LPVOID param)
{
    return static_cast<CScheduleThread*>(param)->ThreadProc();
}

DWORD CScheduleThread::ThreadProc()
{
    while (!m_stopRequested)
    {
        DWORD next = 0xFFFFFFFF;
        if (!m_idle)
        {
            // One tick value serves the whole pass, so time spent in callbacks does not make
            // further timers due within it.
            DWORD t = GetTickCount();
            EnterCriticalSection(&m_cs);
            // The count is read on every step: a callback may add or remove timers.
            for (int i = 0; i < static_cast<int>(m_timers.size()); ++i)
            {
                int id = m_timers[i].first;
                Timer* timer = m_timers[i].second;
                DWORD candidate;
                // Due when t has reached due, on the wrapping tick scale.
                if (static_cast<LONG>(t - timer->due) >= 0)
                {
                    // Called with m_cs held. The section is recursive, so the callback may add,
                    // change or remove timers, but other threads doing so wait until the pass
                    // ends.
                    timer->client->OnScheduleTimer(id);
                    // The callback may have removed or re-armed its own timer, or others.
                    int now = FindIndex(id);
                    if (now < 0)
                    {
                        // Removed: the next timer has moved to this index.
                        i = FindIndexAfter(id) - 1;
                        // The loop's increment then lands on the first greater id, even if the
                        // callback also removed earlier timers.
                        continue;
                    }
                    // Removing a timer with a smaller id shifts this one down, so index and
                    // pointer are fetched again.
                    i = now;
                    timer = m_timers[i].second;
                    if (timer->oneShot)
                    {
                        RemoveTimer(id);
                        // The erase moved the next timer into this index; stepping back keeps the
                        // loop from skipping it.
                        --i;
                        candidate = 0xFFFFFFFF;
                    }
                    else
                    {
                        // Counted from the start of the pass, not from the old due time, so missed
                        // periods are not made up: due 960, t 1000 and period 50 give 1050, not
                        // 1010.
                        timer->due = t + static_cast<DWORD>(timer->period);
                        candidate = timer->due;
                    }
                }
                else
                {
                    candidate = timer->due;
                }
                next = std::min(next, candidate);
            }
            LeaveCriticalSection(&m_cs);
        }
        DWORD wait = INFINITE;
        // Checked again because a callback, or the removal of the last one-shot timer, may have
        // made the thread idle during the pass.
        if (!m_idle)
        {
            LONG left = static_cast<LONG>(next - GetTickCount());
            // An overdue timer gives a negative remainder: next 1000 at tick 1030 is -30, raised
            // to 20 ms. Without this floor it would convert to a huge unsigned wait.
            wait = static_cast<DWORD>(std::max(left, kMinWaitMs));
        }
        WaitForSingleObject(m_hWake, wait);
    }
    return 0;
}
