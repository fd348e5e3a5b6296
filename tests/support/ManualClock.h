#pragma once

// ManualClock: a clock for tests that moves only when the test moves it. While one lives it
// is the platform layer's clock (see platform/base/PlatformClock.h): GetTickCount,
// GetTickCount64, timeGetTime, QueryPerformanceCounter, Sleep, the timed waits on kernel
// objects, the multimedia timer, window timers and the message loop's waits follow it. A
// thread blocked in a timed wait wakes when the clock reaches its deadline.
//
// Make it before starting what waits. One at a time. A thread that sleeps or waits with a
// timeout blocks until another thread moves the clock far enough (the test's own thread too:
// wait in tests with tests/support/Waits.h, which runs on the system's clock). Other threads
// may go on reading the time and waiting while the clock goes: its destructor takes it out
// once no thread is inside it, and their waits go on on the system's clock (or on the next
// manual clock, when one is made before they run again).
//
// Driving a user interface: a message loop about to block on an empty queue calls OnIdle with
// its next timer's due time. This clock does nothing there (the test moves it); a clock that
// also holds synthetic input with due times derives from this one and, in OnIdle, moves to
// the next input or timer (AdvanceTo) and queues the input that has come due.
//
// Threads: [any]. Moving the clock blocks briefly to wake the waits that have come due.

#include "PlatformClock.h"
#include "Waits.h"

#include <atomic>
#include <chrono>
#include <cstddef>

class ManualClock : public IPlatformClock
{
public:
    // Starts at the system's monotonic time now (so time never runs backwards for what read
    // it before), or at `start` (100 ns units).
    ManualClock();
    explicit ManualClock(LONGLONG start);
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    virtual ~ManualClock();

    LONGLONG Now() override;

    // Moves the clock forward (never back) and wakes the waits whose deadline has come. The
    // clock jumps: a periodic timer behind by more than its period skips the missed ticks.
    void AdvanceBy(std::chrono::nanoseconds step);
    void AdvanceTo(LONGLONG time);

    // Moves the clock to the earliest deadline of the waits blocked on it; false (and no
    // move) when no wait is blocked.
    bool AdvanceToNextWait();

    // How many timed waits are blocked on the clock now.
    size_t PendingWaits() const;
    // Waits in real time, at most dwRealMs, until at least `count` timed waits are blocked
    // on the clock (a thread that should be waiting has got there). Adds a test failure and
    // answers false when they never come.
    bool WaitForWaits(size_t count, DWORD dwRealMs = Waits::kDefaultMs) const;
    // Waits in real time, at most dwRealMs, until a timed wait blocked on the clock ends
    // within `span` from now. A thread re-arming its wait (a timer moved to a sooner time)
    // may still sit in its old, longer wait, and the clock moved before it blocks again
    // would start its new wait from the moved time: wait for this, then move the clock.
    bool WaitForWaitDueWithin(std::chrono::nanoseconds span, DWORD dwRealMs = Waits::kDefaultMs) const;

    // The milliseconds since the clock started (on GetTickCount's scale).
    ULONGLONG ElapsedMs() const;

protected:
    // For a derived clock: starts at `start` but is not installed yet. Another thread may call
    // the installed clock at any time, so a derived clock installs itself (Install) only at the
    // end of its own constructor, once it is whole, and takes itself out (Uninstall) first
    // thing in its destructor.
    struct DeferInstall
    {
    };
    ManualClock(LONGLONG start, DeferInstall);
    void Install();
    void Uninstall();

private:
    const LONGLONG m_start;
    std::atomic<LONGLONG> m_now;
};
