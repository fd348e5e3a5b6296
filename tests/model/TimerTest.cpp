#include "CTimer.h"
#include "CTimerClient.h"

#include "ManualClock.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    // A timer on a clock the test moves, whose event never runs by itself.
    class CManualTimer : public CTimer
    {
    public:
        explicit CManualTimer(UINT uPeriod = 10) : CTimer(uPeriod) {}
        ~CManualTimer() override { Enable(0); }
        DWORD m_dwNow = 1000;
        int m_nBegun = 0;
        int m_nEnded = 0;
        bool m_bRefuseStart = false;

    protected:
        DWORD Now() override { return m_dwNow; }
        UINT BeginEvent(UINT) override
        {
            if (m_bRefuseStart)
                return 0;
            return static_cast<UINT>(++m_nBegun);
        }
        void EndEvent(UINT) override { ++m_nEnded; }
    };

    std::vector<int> g_calls;

    class CRecordingClient : public CTimerClient
    {
    public:
        CRecordingClient(CTimer* pTimer, int nId) : CTimerClient(pTimer), m_nId(nId) {}
        ~CRecordingClient() override { GetOwner()->SetClient(this, 0); }
        void OnTimer() override
        {
            g_calls.push_back(m_nId);
            if (m_dwReregister != ~0u)
                GetOwner()->SetClient(this, m_dwReregister);
        }
        int m_nId;
        DWORD m_dwReregister = ~0u;   // interval to set from inside OnTimer (0 = unregister)
    };

    class TimerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { g_calls.clear(); }
        CManualTimer m_timer;
    };
}

TEST_F(TimerTest, PeriodAndIntervals)
{
    EXPECT_EQ(10u, m_timer.GetPeriod());
    CRecordingClient client(&m_timer, 1);
    ASSERT_EQ(S_OK, m_timer.SetClient(&client, 1));
    EXPECT_EQ(10u, client.GetInterval());
    EXPECT_EQ(1010u, client.GetDueTime());
    EXPECT_EQ(E_POINTER, m_timer.SetClient(nullptr, 10));
}

TEST_F(TimerTest, RunsExactlyWhileClientsAreRegistered)
{
    CRecordingClient a(&m_timer, 1), b(&m_timer, 2);
    EXPECT_FALSE(m_timer.IsRunning());
    ASSERT_EQ(S_OK, m_timer.SetClient(&a, 50));
    EXPECT_TRUE(m_timer.IsRunning());
    ASSERT_EQ(S_OK, m_timer.SetClient(&b, 50));
    EXPECT_EQ(1, m_timer.m_nBegun);
    ASSERT_EQ(S_OK, m_timer.SetClient(&a, 0));
    EXPECT_TRUE(m_timer.IsRunning());
    ASSERT_EQ(S_OK, m_timer.SetClient(&b, 0));
    EXPECT_FALSE(m_timer.IsRunning());
    EXPECT_EQ(1, m_timer.m_nEnded);
    EXPECT_EQ(S_FALSE, m_timer.SetClient(&b, 0));

    // Registering again reschedules from now.
    ASSERT_EQ(S_OK, m_timer.SetClient(&a, 50));
    m_timer.m_dwNow += 30;
    ASSERT_EQ(S_OK, m_timer.SetClient(&a, 50));
    EXPECT_EQ(m_timer.m_dwNow + 50, a.GetDueTime());

    // A client marked registered that this timer does not hold.
    CManualTimer other;
    EXPECT_EQ(E_UNEXPECTED, other.SetClient(&a, 20));
}

TEST_F(TimerTest, CallsDueClientsInDueOrderThenByAddress)
{
    CRecordingClient clients[3] = {{&m_timer, 0}, {&m_timer, 1}, {&m_timer, 2}};
    ASSERT_EQ(S_OK, m_timer.SetClient(&clients[2], 20));
    ASSERT_EQ(S_OK, m_timer.SetClient(&clients[1], 20));
    ASSERT_EQ(S_OK, m_timer.SetClient(&clients[0], 10));
    m_timer.m_dwNow += 15;
    m_timer.OnTick();
    EXPECT_EQ(std::vector<int>{0}, g_calls);
    m_timer.m_dwNow += 10;   // 25: client 0 due again at 20, clients 1 and 2 at 20
    m_timer.OnTick();
    EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), g_calls);
    // The next due time follows the previous one, not the clock.
    EXPECT_EQ(1030u, clients[0].GetDueTime());
}

TEST_F(TimerTest, ClientsChangingThemselvesFromTheirCallback)
{
    CRecordingClient leaving(&m_timer, 1), slowing(&m_timer, 2), once(&m_timer, 3);
    leaving.m_dwReregister = 0;
    slowing.m_dwReregister = 500;
    once.SetOneShot(TRUE);
    ASSERT_EQ(S_OK, m_timer.SetClient(&leaving, 10));
    ASSERT_EQ(S_OK, m_timer.SetClient(&slowing, 10));
    ASSERT_EQ(S_OK, m_timer.SetClient(&once, 10));
    m_timer.m_dwNow += 10;
    m_timer.OnTick();
    // All three were due at once: called by address (the compiler lays the three out).
    std::vector<CRecordingClient*> byAddress{&leaving, &slowing, &once};
    std::sort(byAddress.begin(), byAddress.end());
    std::vector<int> expected;
    for (const CRecordingClient* pClient : byAddress)
        expected.push_back(pClient->m_nId);
    EXPECT_EQ(expected, g_calls);
    EXPECT_FALSE(leaving.IsRegistered());
    EXPECT_FALSE(once.IsRegistered());
    EXPECT_EQ(m_timer.m_dwNow + 500, slowing.GetDueTime());
    for (int i = 0; i < 5; ++i)
    {
        m_timer.m_dwNow += 10;
        m_timer.OnTick();
    }
    EXPECT_EQ(3u, g_calls.size());
    EXPECT_EQ(S_FALSE, m_timer.SetClient(&once, 0));
}

TEST_F(TimerTest, KeepsRunningAcrossTheClockWrap)
{
    m_timer.m_dwNow = 0xFFFFFFF0u;
    CRecordingClient client(&m_timer, 1);
    ASSERT_EQ(S_OK, m_timer.SetClient(&client, 100));
    EXPECT_EQ(0x54u, client.GetDueTime());
    m_timer.m_dwNow = 0xFFFFFFFAu;   // before the due time, although numerically above it
    m_timer.OnTick();
    EXPECT_TRUE(g_calls.empty());
    for (DWORD t = 0x54; t < 0x54 + 1000; t += 100)
    {
        m_timer.m_dwNow = t;
        m_timer.OnTick();
    }
    EXPECT_EQ(10u, g_calls.size());
}

TEST_F(TimerTest, ATimerThatCannotStartIsReported)
{
    m_timer.m_bRefuseStart = true;
    CRecordingClient client(&m_timer, 1);
    EXPECT_EQ(E_FAIL, m_timer.SetClient(&client, 10));
    EXPECT_FALSE(client.IsRegistered());
    EXPECT_FALSE(m_timer.IsRunning());
    m_timer.m_bRefuseStart = false;
    EXPECT_EQ(S_OK, m_timer.SetClient(&client, 10));
    EXPECT_TRUE(m_timer.IsRunning());
}

namespace
{
    // A client whose callback takes a while on the platform clock, counting calls.
    class CSlowClient : public CTimerClient
    {
    public:
        explicit CSlowClient(CTimer* pTimer, DWORD dwMilliseconds) : CTimerClient(pTimer), m_dwMs(dwMilliseconds) {}
        ~CSlowClient() override { GetOwner()->SetClient(this, 0); }
        void OnTimer() override
        {
            m_bInside = true;
            m_nEntered++;
            if (m_dwMs)
                Sleep(m_dwMs);
            m_nCalls++;
            m_bInside = false;
        }
        std::atomic<int> m_nEntered{0};
        std::atomic<int> m_nCalls{0};
        std::atomic<bool> m_bInside{false};
        DWORD m_dwMs;
    };
}

// The real multimedia timer on the manual clock: removing the last client while its callback
// runs returns once the callback is over (no deadlock between the kill and the tick's lock),
// and the client is not called afterwards.
TEST(TimerManualClock, RemovingTheLastClientWaitsForItsCallback)
{
    ManualClock clock;
    CTimer timer(10);
    CSlowClient client(&timer, 50);
    ASSERT_EQ(S_OK, timer.SetClient(&client, 100));  // not due again while the test runs
    ASSERT_TRUE(clock.WaitForWaits(1));
    clock.AdvanceBy(100ms);
    ASSERT_TRUE(Waits::Until([&] { return client.m_bInside.load(); }));
    ASSERT_TRUE(clock.WaitForWaits(1));  // the callback sleeps on the clock

    std::atomic<bool> removing{false};
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        removing = true;
        EXPECT_EQ(S_OK, timer.SetClient(&client, 0));
        EXPECT_FALSE(client.m_bInside);
        removed = true;
    });
    ASSERT_TRUE(Waits::Until([&] { return removing.load(); }));
    clock.AdvanceBy(49ms);
    EXPECT_FALSE(removed.load());
    clock.AdvanceBy(1ms);
    ASSERT_TRUE(Waits::FinishesWithin([&] { remover.join(); }, Waits::kDefaultMs, "removing the client"));
    EXPECT_FALSE(timer.IsRunning());
    const int nCalls = client.m_nCalls;
    EXPECT_EQ(1, nCalls);
    clock.AdvanceBy(200ms);
    EXPECT_EQ(nCalls, client.m_nCalls);
}

TEST(TimerManualClock, DestroyingAClientInFlightWaitsAndOthersGoOn)
{
    ManualClock clock;
    CTimer timer(10);
    CSlowClient steady(&timer, 0);
    ASSERT_EQ(S_OK, timer.SetClient(&steady, 10));
    auto* pDoomed = new CSlowClient(&timer, 40);
    ASSERT_EQ(S_OK, timer.SetClient(pDoomed, 100));  // not due again while the test runs
    ASSERT_TRUE(clock.WaitForWaits(1));
    clock.AdvanceBy(100ms);
    ASSERT_TRUE(Waits::Until([&] { return pDoomed->m_bInside.load(); }));
    ASSERT_TRUE(clock.WaitForWaits(1));  // the doomed callback sleeps on the clock
    std::atomic<bool> deleting{false};
    std::thread deleter([&] {
        deleting = true;
        delete pDoomed;
    });
    ASSERT_TRUE(Waits::Until([&] { return deleting.load(); }));
    clock.AdvanceBy(40ms);
    ASSERT_TRUE(Waits::FinishesWithin([&] { deleter.join(); }, Waits::kDefaultMs, "deleting the client"));

    // The steady client is called on the next tick.
    ASSERT_TRUE(clock.WaitForWaits(1));
    const int nBefore = steady.m_nCalls;
    EXPECT_GE(nBefore, 1);
    ASSERT_TRUE(clock.AdvanceToNextWait());
    EXPECT_TRUE(Waits::Until([&] { return steady.m_nCalls > nBefore; }));
    EXPECT_EQ(S_OK, timer.SetClient(&steady, 0));
}

// Registering and removing the only client over and over, so that removals meet ticks that are
// waiting for the timer's lock or calling the client: every removal returns.
TEST(TimerManualClock, RemovalsMeetingTicksNeverDeadlock)
{
    ManualClock clock;
    CTimer timer(10);
    CSlowClient client(&timer, 0);
    ASSERT_TRUE(Waits::FinishesWithin([&] {
        for (int i = 0; i < 60; ++i)
        {
            const int nBefore = client.m_nCalls;
            EXPECT_EQ(S_OK, timer.SetClient(&client, 10));
            clock.WaitForWaits(1);
            clock.AdvanceBy(10ms);
            // Every other round lets the call happen first; the others remove at once.
            if (i % 2 == 0)
            {
                EXPECT_TRUE(Waits::Until([&] { return client.m_nCalls > nBefore; }));
            }
            EXPECT_EQ(S_OK, timer.SetClient(&client, 0));
        }
    }, 20000, "the removals"));
    EXPECT_GE(client.m_nCalls, 30);
    EXPECT_FALSE(timer.IsRunning());
}
