#pragma once

// CMmTimer: one multimedia timer event (timeSetEvent) and the thread that runs it.
// Ownership: the process-wide table of live events owns each event. timeKillEvent takes it
// out of the table and deletes it after joining its thread; an event that ends by itself (a
// one-shot that fired, or one killed from inside its own callback) deletes itself on its
// thread.
// Threads: [any] for Create and Kill; the callback runs on the event's own thread [timer].
// Locks: the table's lock guards the table and the id counter; m_lock guards m_bKilled and
// publishes m_thread to the event's thread. Order: m_lock, then the table's lock.

#include "WinTypes.h"
#include "MMResult.h"
#include "TimeApi.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CMmTimer
{
public:
    // [any] may block briefly. Starts an event; its id, or 0 when no thread can be started.
    static UINT Create(UINT uDelay, bool bPeriodic, LPTIMECALLBACK pCallback, DWORD_PTR dwUser);

    // [any] may block until a callback in flight returns (not when called from that callback).
    // MMSYSERR_INVALPARAM when no live event has the id.
    static MMRESULT Kill(UINT uTimerID);

private:
    CMmTimer(UINT uDelay, bool bPeriodic, LPTIMECALLBACK pCallback, DWORD_PTR dwUser);

    void Run();  // [timer]

    UINT m_uId = 0;
    const UINT m_uDelay;
    const bool m_bPeriodic;
    const LPTIMECALLBACK m_pCallback;
    const DWORD_PTR m_dwUser;
    const LONGLONG m_start;      // the clock at timeSetEvent: the first event is due m_uDelay after it

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bKilled = false;      // guarded by m_lock
    std::thread m_thread;        // written under m_lock before the thread runs
    bool m_bSelfDelete = false;  // timer thread only: killed from inside its callback
};
