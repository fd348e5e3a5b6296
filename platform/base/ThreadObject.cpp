/*
 * Runs one detached pthread per object and turns its end into a waitable state. Start launches Run
 * and blocks until Run has published the system thread id; Run then waits for the suspend count to
 * reach 0, calls the start routine, records its result and wakes the waiters. Both sides share
 * m_lock and the condition variable m_started, each waiting on its own predicate. Priorities are
 * stored first, then applied by ApplyPriority, which steps down when the system refuses real-time
 * scheduling.
 */
#include "ThreadObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    thread_local CThreadObject* t_pCurrent = nullptr;

    constexpr int kTimeCriticalFifoPriority = 80;

    // MORVANE_REALTIME=0 keeps time-critical threads at normal priority (test machines that
    // run as root would otherwise give them SCHED_FIFO).
    bool RealTimeAllowed()
    {
        // Read once, on the first call. Just the exact text 0 turns real time off; an unset or
        // empty variable leaves it on.
        static const bool allowed = [] {
            const char* value = std::getenv("MORVANE_REALTIME");
            return !(value && std::strcmp(value, "0") == 0);
        }();
        return allowed;
    }

    void SetNormalPolicy(pid_t tid)
    {
        sched_param param{};
        param.sched_priority = 0;
        sched_setscheduler(tid, SCHED_OTHER, &param);
    }
}

CThreadObject::CThreadObject(PTHREAD_START_ROUTINE pStart, LPVOID pParameter, bool bSuspended)
    : m_pStart(pStart), m_pParameter(pParameter), m_nSuspendCount(bSuspended ? 1 : 0)
{
}

bool CThreadObject::Start(SIZE_T stackSize)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0)
    {
        const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
        // Windows reserves at least 64 KB per stack; instrumented builds need more than the
        // small sizes some callers ask for, so a stack is never below 256 KB.
        SIZE_T size = std::max<SIZE_T>(stackSize, std::max<SIZE_T>(256 * 1024, PTHREAD_STACK_MIN));
        // Rounds up to whole pages: with 4096-byte pages, 300000 becomes 74 pages, 303104 bytes.
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    // Taken before pthread_create because the new thread may finish and call Release before that
    // call returns. If creation fails, Run does not execute and the reference is dropped below.
    AddRef();  // the thread's own reference
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &CThreadObject::Run, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        Release();
        return false;
    }
    std::unique_lock<std::mutex> guard(m_lock);
    m_started.wait(guard, [this] { return m_tid != 0; });
    return true;
}

void* CThreadObject::Run(void* self)
{
    auto* thread = static_cast<CThreadObject*>(self);
    t_pCurrent = thread;
    {
        std::unique_lock<std::mutex> guard(thread->m_lock);
        thread->m_tid = static_cast<pid_t>(GetCurrentThreadId());
        if (thread->m_nPriority != THREAD_PRIORITY_NORMAL)
            ApplyPriority(thread->m_tid, thread->m_nPriority);
        thread->m_started.notify_all();
        // The id is published before this wait, so Start returns even for a suspended thread.
        // Waiting gives up m_lock, which lets Resume take it.
        thread->m_started.wait(guard, [thread] { return thread->m_nSuspendCount == 0; });
    }

    const DWORD exitCode = thread->m_pStart(thread->m_pParameter);

    {
        std::lock_guard<std::mutex> guard(thread->m_lock);
        thread->m_dwExitCode = exitCode;
        thread->m_bFinished = true;
        thread->WakeWaitersLocked();
    }
    // Cleared before Release, which may destroy the object. The guard above must be gone by then
    // too, since m_lock lives in the object.
    t_pCurrent = nullptr;
    thread->Release();
    return nullptr;
}

DWORD CThreadObject::Resume()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const DWORD previous = m_nSuspendCount;
    // A count of 0 stays 0 instead of wrapping. For a thread created suspended, the first call
    // returns 1 and lets it run; the next returns 0.
    if (m_nSuspendCount > 0 && --m_nSuspendCount == 0)
        m_started.notify_all();
    return previous;
}

DWORD CThreadObject::ThreadId() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<DWORD>(m_tid);
}

DWORD CThreadObject::ExitCode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bFinished ? m_dwExitCode : STILL_ACTIVE;
}

void CThreadObject::SetPriority(int nPriority)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nPriority = nPriority;
    // The system may reuse a finished thread's id. Run sets m_bFinished under this same lock, so
    // an unfinished thread still owns its id while the lock is held here.
    if (m_tid != 0 && !m_bFinished)
        ApplyPriority(m_tid, nPriority);
}

int CThreadObject::Priority() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nPriority;
}

CThreadObject* CThreadObject::Current()
{
    return t_pCurrent;
}

void CThreadObject::ApplyPriority(pid_t tid, int nPriority)
{
    if (nPriority == THREAD_PRIORITY_TIME_CRITICAL && !RealTimeAllowed())
        nPriority = THREAD_PRIORITY_HIGHEST;
    if (nPriority == THREAD_PRIORITY_TIME_CRITICAL)
    {
        sched_param param{};
        param.sched_priority = std::min(kTimeCriticalFifoPriority, sched_get_priority_max(SCHED_FIFO));
        if (sched_setscheduler(tid, SCHED_FIFO, &param) == 0)
            return;
        // Not privileged: the user's real-time limit may still allow a lower priority.
        rlimit limit{};
        if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0)
        {
            // Compared as rlim_t, before the cast to int, so an unlimited value is not cut: a
            // limit of 20 gives min(20, 80) = 20, an infinite one 80.
            param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(param.sched_priority)));
            if (sched_setscheduler(tid, SCHED_FIFO, &param) == 0)
                return;
        }
        nPriority = THREAD_PRIORITY_NORMAL;
    }
    if (nPriority == THREAD_PRIORITY_IDLE)
    {
        sched_param param{};
        sched_setscheduler(tid, SCHED_IDLE, &param);
        return;
    }
    int nice = 0;
    switch (nPriority)
    {
    case THREAD_PRIORITY_HIGHEST:
        nice = -10;
        break;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        nice = -5;
        break;
    case THREAD_PRIORITY_BELOW_NORMAL:
        nice = 5;
        break;
    case THREAD_PRIORITY_LOWEST:
        nice = 10;
        break;
    default:
        break;
    }
    // Leaves SCHED_FIFO or SCHED_IDLE from an earlier call first, because nice does not steer a
    // thread under those policies.
    SetNormalPolicy(tid);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);  // refused: the thread stays as it is
}

bool CThreadObject::IsSignalledLocked(const CWaitNode&) const
{
    // Stays true once set, so later waits succeed too and AcquireLocked has nothing to consume.
    return m_bFinished;
}

void CThreadObject::AcquireLocked(CWaitNode&)
{
}
