#pragma once

// The clock of the platform layer. GetTickCount, GetTickCount64, QueryPerformanceCounter,
// timeGetTime, Sleep, the timed waits on kernel objects, the multimedia timer, window timers
// and the message loop's waits all read it. By default it is the system's monotonic clock,
// read straight (one relaxed load and a branch more than clock_gettime).
//
// A test installs a clock of its own (tests/support/ManualClock.h) that moves only when the
// test moves it. Every timed wait of the platform layer then waits for that clock: a wait
// registers its deadline here, and when the clock moves (Moved) the waits whose deadline has
// come wake and time out. Install the clock before starting what waits: a wait already
// blocked on the system clock keeps waiting on it.
//
// The seam for driving a user interface from a test: a message loop of the platform layer
// that is about to block on an empty queue calls IPlatformClock::OnIdle with its next timer's
// due time (or the end of its own timed wait, when that comes first), so that a clock which also holds synthetic input can move itself to the next
// input or timer instead of letting the loop sleep.
//
// An installed clock may be taken out (and destroyed) while other threads read it, the audio
// thread included: every call into an installed clock (Now, OnIdle) is counted while it runs,
// and Install waits until the calls into the clock it replaces have returned. Reading stays
// lock-free and allocation-free: with no clock installed it is one load and a branch more than
// clock_gettime, with one it adds two atomic increments.
//
// Times are in 100 ns units on the monotonic scale (the performance counter's unit).
// Threads: [any]. Locks: the table of registered waits has one lock, taken before a waiting
// thread's own lock when the clock wakes it; a wait registers and unregisters with its own
// lock released, so the two are never taken the other way round.

#include "WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class IPlatformClock
{
public:
    // [any] never blocks, never allocates. The time now; never runs backwards.
    virtual LONGLONG Now() = 0;

    // [ui] A message loop is about to block: nothing is queued, and its next timer (or the end
    // of its timed wait) is due at `due` (PlatformClock::kNever: none). Called with no lock of the platform layer held; the
    // loop checks its queue and the clock again afterwards. The default does nothing.
    virtual void OnIdle(LONGLONG due) { (void)due; }

    // [any] A timed wait until `due` has found nothing after a short slice of real time. A
    // clock moved from the blocked thread itself (scripted input: no other thread moves it)
    // moves on a little here and answers true; the wait checks again after the next slice.
    // The default answers false: the wait then sleeps until another thread moves the clock.
    virtual bool OnBlocked(LONGLONG due)
    {
        (void)due;
        return false;
    }

protected:
    ~IPlatformClock() = default;
};

namespace PlatformClock
{
    constexpr LONGLONG kNever = INT64_MAX;
    constexpr LONGLONG kPerMillisecond = 10000;
    constexpr LONGLONG kPerSecond = 10000000;

    // [any] may block briefly. Installs a clock (nullptr: the system's clock again), waits until
    // every call into the clock it replaces has returned (the replaced clock may be destroyed
    // then), and wakes every wait registered with it, so they read the new one. Never called
    // from inside a call of the installed clock.
    void Install(IPlatformClock* clock);
    // [any] never blocks. The installed clock, or nullptr for the system's clock. Only to
    // compare or test for none: another thread may take it out and destroy it at any time, so
    // its members are reached through Now and OnIdle below.
    IPlatformClock* Installed();
    // [any] never blocks. Counts the clocks installed (and taken out) so far: a wait that has
    // read it knows whether the clock it waits on is still the one installed, even when a new
    // clock lives where the old one did.
    ULONGLONG Generation();

    // [any] never blocks, never allocates. The system's monotonic clock.
    LONGLONG SystemNow();
    // [any] never blocks, never allocates. The installed clock's time, the clock held installed
    // while it is read; the system's when none is installed.
    LONGLONG InstalledNow();
    // [any] never blocks, never allocates. The installed clock's time, or the system's.
    inline LONGLONG Now()
    {
        return Installed() ? InstalledNow() : SystemNow();
    }
    // [ui] A message loop is about to block (see IPlatformClock::OnIdle): tells the installed
    // clock, held installed for the call. Nothing without a clock.
    void OnIdle(LONGLONG due);
    // [any] may block briefly. A timed wait until `due` found nothing in its slice (see
    // IPlatformClock::OnBlocked): the installed clock's answer, held installed for the call;
    // false without a clock.
    bool OnBlocked(LONGLONG due);
    // The real time a timed wait sleeps before it asks the clock again (OnBlocked).
    constexpr std::chrono::milliseconds kBlockedSlice{1};

    // [any] may block briefly. The installed clock moved: wakes every wait whose deadline has
    // come. Call with no lock held that a waiting thread may hold.
    void Moved();

    // [any] never blocks. How many timed waits are blocked on the installed clock; with
    // pNextDue, the earliest of their deadlines (kNever when none).
    size_t PendingWaits(LONGLONG* pNextDue = nullptr);
    // [test] Waits on the system clock, at most dwRealMs, until at least `count` timed waits
    // are blocked on the installed clock. FALSE when that many never came.
    BOOL WaitForPendingWaits(size_t count, DWORD dwRealMs);

    // A timed wait registered with an installed clock. Lives on the waiting thread's stack.
    struct CAlarm
    {
        LONGLONG due;
        std::mutex* lock;
        std::condition_variable* wake;
        CAlarm* pNext = nullptr;   // guarded by the table's lock
        CAlarm* pPrev = nullptr;   // guarded by the table's lock
        bool linked = false;       // guarded by the table's lock; false once woken
    };
    void AddAlarm(CAlarm* alarm);      // [any] with alarm->lock not held
    void RemoveAlarm(CAlarm* alarm);   // [any] with alarm->lock not held

    // [any] may block. With `lock` held: waits on `wake` until pred() is true (then true) or
    // the clock reaches `due` (then pred(), false unless it came true meanwhile). kNever waits
    // without a limit. Whoever makes pred() true notifies `wake` after changing what it reads
    // under `lock`, as with std::condition_variable. The lock may be released and taken again
    // before the first check, as by a spurious wake-up.
    template <typename TPred>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, LONGLONG due, TPred pred)
    {
        for (;;)
        {
            if (pred())
                return true;
            if (due == kNever)
            {
                wake.wait(lock, pred);
                return true;
            }
            // The generation first: a newer clock read below moves it later, waking this wait.
            const ULONGLONG generation = Generation();
            if (!Installed())
            {
                const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(due * 100)};
                return wake.wait_until(lock, until, pred);
            }
            // Now() may already read a clock that replaced this one (or the system's): then the
            // generation has moved, which the loop below sees.
            if (Now() >= due)
                return pred();
            CAlarm alarm{due, lock.mutex(), &wake};
            lock.unlock();
            AddAlarm(&alarm);
            lock.lock();
            // A clock moved from this very thread moves on while the thread is blocked here
            // (OnBlocked), a slice at a time; any other clock is moved by another thread.
            bool moving = true;
            while (!pred() && Generation() == generation && Now() < due)
            {
                if (!moving)
                {
                    wake.wait(lock);
                    continue;
                }
                if (wake.wait_for(lock, kBlockedSlice) == std::cv_status::no_timeout)
                    continue;
                if (pred() || Generation() != generation || Now() >= due)
                    break;
                lock.unlock();
                moving = OnBlocked(due);
                lock.lock();
            }
            lock.unlock();
            RemoveAlarm(&alarm);
            lock.lock();
            if (Generation() == generation)
                return pred();
            // The clock was replaced meanwhile: wait again on the new one.
        }
    }
}
