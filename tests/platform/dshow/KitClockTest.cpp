// The kit's reference clock: time that never runs backwards, one-shot and periodic advises.

#include "DShow.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// A clock whose private time the test sets.
class CManualClock : public CBaseReferenceClock
{
public:
    CManualClock() : CBaseReferenceClock(u"manual", nullptr, nullptr) {}
    // The thread must end here, while m_now and the GetPrivateTime override still exist. In the
    // base destructor both would already be gone.
    ~CManualClock() override { StopAdviseThread(); }
    REFERENCE_TIME GetPrivateTime() override { return m_now.load(); }
    // Atomic because the test changes it while the advise thread may be reading it.
    std::atomic<REFERENCE_TIME> m_now{1000};
};
} // namespace

TEST(KitReferenceClock, TimeNeverRunsBackwards)
{
    CManualClock clock;
    REFERENCE_TIME t = 0;
    EXPECT_EQ(clock.GetTime(&t), S_OK);
    EXPECT_EQ(t, 1000);
    clock.m_now = 500;
    // The private time fell from 1000 to 500, so the clock repeats its last answer and marks it
    // with S_FALSE.
    EXPECT_EQ(clock.GetTime(&t), S_FALSE);
    EXPECT_EQ(t, 1000);
    EXPECT_EQ(clock.GetTime(nullptr), E_POINTER);
}

TEST(KitReferenceClock, AdvisesSignalWhenTheirTimeIsReached)
{
    CManualClock clock;
    HANDLE hOnce = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE hPeriodic = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    DWORD_PTR onceCookie = 0;
    DWORD_PTR periodicCookie = 0;
    // The one-shot is due at base plus stream time, 1000 + 5000 = 6000. The periodic one starts at
    // 2000 and repeats every 1000. At 1000 neither is due.
    ASSERT_EQ(clock.AdviseTime(1000, 5000, reinterpret_cast<HEVENT>(hOnce), &onceCookie), S_OK);
    ASSERT_EQ(clock.AdvisePeriodic(2000, 1000, reinterpret_cast<HSEMAPHORE>(hPeriodic), &periodicCookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(hOnce, 50), static_cast<DWORD>(WAIT_TIMEOUT));

    // Reaches the one-shot's 6000 exactly and is past the periodic start of 2000. The later 7500
    // takes the clock past the periodic tick at 7000.
    clock.m_now = 6000;
    EXPECT_EQ(WaitForSingleObject(hOnce, Waits::kDefaultMs), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(hPeriodic, Waits::kDefaultMs), static_cast<DWORD>(WAIT_OBJECT_0));
    clock.m_now = 7500;
    EXPECT_EQ(WaitForSingleObject(hPeriodic, Waits::kDefaultMs), static_cast<DWORD>(WAIT_OBJECT_0));

    EXPECT_EQ(clock.Unadvise(onceCookie), S_FALSE); // already fired
    EXPECT_EQ(clock.Unadvise(periodicCookie), S_OK);
    // A due time of 0 + 0 is refused, as it isn't a positive time.
    EXPECT_EQ(clock.AdviseTime(0, 0, reinterpret_cast<HEVENT>(hOnce), &onceCookie), E_INVALIDARG);
    CloseHandle(hOnce);
    CloseHandle(hPeriodic);
}
