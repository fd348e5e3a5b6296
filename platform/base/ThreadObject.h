#pragma once

// CThreadObject: a thread started by CreateThread, and the waitable object its handle names
// (signalled when the thread's function returns).
// Ownership: counted (CKernelObject). The running thread holds one reference of its own and
// drops it when it ends, so closing every handle never frees a running thread's object.
// Threads: [any]. Locks: m_lock (CWaitableObject) guards the suspend count, the system
// thread id, the priority, the exit code and the finished flag; m_started (with m_lock) wakes
// the creator once the thread has its id and the thread once its suspend count reaches 0.

#include "Threads.h"
#include "WaitableObject.h"

#include <sys/types.h>

class CThreadObject : public CWaitableObject
{
public:
    CThreadObject(PTHREAD_START_ROUTINE pStart, LPVOID pParameter, bool bSuspended);

    // [any] may block briefly. Starts the system thread (stack size 0: the default) and waits
    // until it has its id. false when the system refuses a thread.
    bool Start(SIZE_T stackSize);

    // [any] never blocks. The previous suspend count.
    DWORD Resume();
    // [any] never blocks.
    DWORD ThreadId() const;
    // [any] never blocks. STILL_ACTIVE while running.
    DWORD ExitCode() const;
    // [any] never blocks. Records the Windows priority and applies it to the thread.
    void SetPriority(int nPriority);
    // [any] never blocks.
    int Priority() const;

    // [any] never blocks. Applies a Windows priority to a system thread, as far as the system
    // allows; refusals leave the thread as it is.
    static void ApplyPriority(pid_t tid, int nPriority);
    // [any] never blocks. The CThreadObject of the calling thread, or nullptr for a thread
    // that CreateThread did not start (no reference added).
    static CThreadObject* Current();

protected:
    ~CThreadObject() override = default;

    bool IsSignalledLocked(const CWaitNode& node) const override;
    void AcquireLocked(CWaitNode& node) override;

private:
    static void* Run(void* self);

    const PTHREAD_START_ROUTINE m_pStart;
    const LPVOID m_pParameter;
    std::condition_variable m_started;
    DWORD m_nSuspendCount;      // guarded by m_lock
    pid_t m_tid = 0;            // guarded by m_lock; 0 until the thread runs
    int m_nPriority = 0;        // guarded by m_lock; THREAD_PRIORITY_*
    DWORD m_dwExitCode = 0;     // guarded by m_lock
    bool m_bFinished = false;   // guarded by m_lock
};
