/*
 * Time is one atomic count of 100 ns units, changed after construction only in AdvanceTo, where
 * the other moves end. AdvanceTo then notifies PlatformClock, which also keeps the record of
 * blocked waits that the queries here read.
 */
#include "ManualClock.h"

#include <gtest/gtest.h>

ManualClock::ManualClock() : ManualClock(PlatformClock::SystemNow())
{
}

ManualClock::ManualClock(LONGLONG start) : m_start(start), m_now(start)
{
    Install();
}

ManualClock::ManualClock(LONGLONG start, DeferInstall) : m_start(start), m_now(start)
{
}

ManualClock::~ManualClock()
{
    Uninstall();
}

void ManualClock::Install()
{
    EXPECT_EQ(nullptr, PlatformClock::Installed()) << "one manual clock at a time";
    PlatformClock::Install(this);
}

void ManualClock::Uninstall()
{
    // Leaves a different installed clock in place, and makes a second call harmless.
    if (PlatformClock::Installed() == this)
        PlatformClock::Install(nullptr);
}

LONGLONG ManualClock::Now()
{
    return m_now.load(std::memory_order_acquire);
}

void ManualClock::AdvanceBy(std::chrono::nanoseconds step)
{
    // Whole units only: 250 ns moves the clock by 2, and 99 ns by nothing.
    AdvanceTo(Now() + step.count() / 100);
}

void ManualClock::AdvanceTo(LONGLONG time)
{
    LONGLONG now = m_now.load(std::memory_order_relaxed);
    // A failed exchange reloads now, so the loop ends once another thread has moved the clock to
    // time or past it.
    while (time > now && !m_now.compare_exchange_weak(now, time, std::memory_order_acq_rel))
    {
    }
    PlatformClock::Moved();
}

bool ManualClock::AdvanceToNextWait()
{
    LONGLONG next = PlatformClock::kNever;
    if (PlatformClock::PendingWaits(&next) == 0)
        return false;
    AdvanceTo(next);
    return true;
}

size_t ManualClock::PendingWaits() const
{
    return PlatformClock::PendingWaits();
}

bool ManualClock::WaitForWaits(size_t count, DWORD dwRealMs) const
{
    if (PlatformClock::WaitForPendingWaits(count, dwRealMs))
        return true;
    ADD_FAILURE() << "expected " << count << " timed waits on the manual clock, " << PlatformClock::PendingWaits() << " came within "
                  << dwRealMs << " ms";
    return false;
}

bool ManualClock::WaitForWaitDueWithin(std::chrono::nanoseconds span, DWORD dwRealMs) const
{
    return Waits::Until(
        [&] {
            LONGLONG next = PlatformClock::kNever;
            // An overdue deadline gives a negative difference and counts too; a span of 1 ms
            // allows 10,000 units.
            return PlatformClock::PendingWaits(&next) > 0 && next - m_now.load(std::memory_order_acquire) <= span.count() / 100;
        },
        dwRealMs);
}

ULONGLONG ManualClock::ElapsedMs() const
{
    return static_cast<ULONGLONG>((m_now.load(std::memory_order_acquire) - m_start) / PlatformClock::kPerMillisecond);
}
