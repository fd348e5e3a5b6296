#include "CScheduleThread.h"
#include "ManualClock.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Records the ids it is called with and signals an event after a given number of calls.
class CRecordingClient : public IScheduleClient
{
public:
    explicit CRecordingClient(size_t signalAfter) : m_signalAfter(signalAfter)
    {
        m_hDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }
    ~CRecordingClient() { CloseHandle(m_hDone); }

    void OnScheduleTimer(int timerId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(timerId);
        if (m_removeSelf == timerId)
            m_thread->RemoveTimer(timerId);
        if (m_calls.size() == m_signalAfter)
            SetEvent(m_hDone);
    }
    bool WaitDone() { return WaitForSingleObject(m_hDone, Waits::kDefaultMs) == WAIT_OBJECT_0; }
    std::vector<int> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    CScheduleThread* m_thread = nullptr;
    int m_removeSelf = 0;

private:
    std::mutex m_mutex;
    std::vector<int> m_calls;
    size_t m_signalAfter;
    HANDLE m_hDone;
};
} // namespace

TEST(CScheduleThread, OneShotOfPeriodZeroFiresOnceAndLeavesTheThreadIdle)
{
    CScheduleThread schedule;
    ASSERT_TRUE(schedule.Start(THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(schedule.Start(THREAD_PRIORITY_NORMAL));
    EXPECT_TRUE(schedule.IsIdle());
    CRecordingClient client(1);
    int id = 0;
    ASSERT_TRUE(schedule.AddTimer(&client, 0, &id, TRUE));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(client.WaitDone());
    // The pass that fired it removed it under the lock the count needs.
    EXPECT_EQ(schedule.GetTimerCount(), 0);
    EXPECT_TRUE(schedule.IsIdle());
    EXPECT_EQ(schedule.GetLastId(), 0);
    EXPECT_EQ(client.Calls(), std::vector<int>{1});
    int next = 0;
    ASSERT_TRUE(schedule.AddTimer(&client, 100000, &next, FALSE));
    EXPECT_EQ(next, 1);
    schedule.Stop();
    EXPECT_FALSE(schedule.IsStarted());
    EXPECT_EQ(schedule.GetTimerCount(), 0);
}

TEST(CScheduleThread, TimersDueTogetherFireInIdOrderAndASelfRemovalSkipsNothing)
{
    CScheduleThread schedule;
    CRecordingClient client(3);
    client.m_thread = &schedule;
    int ids[3] = {};
    // All three are due before the thread starts, so its first pass meets them together.
    ASSERT_TRUE(schedule.AddTimer(&client, 0, &ids[0], TRUE));
    ASSERT_TRUE(schedule.AddTimer(&client, 0, &ids[1], FALSE));
    ASSERT_TRUE(schedule.AddTimer(&client, 0, &ids[2], TRUE));
    client.m_removeSelf = ids[1]; // the periodic one removes itself from its callback
    ASSERT_TRUE(schedule.Start(THREAD_PRIORITY_NORMAL));
    schedule.Resume();
    ASSERT_TRUE(client.WaitDone());
    EXPECT_EQ(client.Calls(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(schedule.GetTimerCount(), 0);
    schedule.Stop();
}

TEST(CScheduleThread, SetPeriodAndRemoveAnswerForKnownIdsOnly)
{
    CScheduleThread schedule;
    CRecordingClient client(1000);
    int id = 0;
    ASSERT_TRUE(schedule.AddTimer(&client, 100000, &id, FALSE));
    EXPECT_TRUE(schedule.SetPeriod(id, 100000));
    EXPECT_TRUE(schedule.SetPeriod(id, 200000));
    EXPECT_FALSE(schedule.SetPeriod(id + 1, 5));
    EXPECT_FALSE(schedule.RemoveTimer(id + 1));
    EXPECT_TRUE(schedule.RemoveTimer(id));
    EXPECT_FALSE(schedule.RemoveTimer(id));
    EXPECT_TRUE(schedule.IsIdle());
}

TEST(CScheduleThread, StopJoinsAnIdleThreadAndABusyOne)
{
    {
        CScheduleThread schedule;
        ASSERT_TRUE(schedule.Start(THREAD_PRIORITY_NORMAL));
        schedule.Stop();
        EXPECT_FALSE(schedule.IsStarted());
        // Started again after a stop.
        ASSERT_TRUE(schedule.Start(THREAD_PRIORITY_NORMAL));
    } // the destructor stops the idle thread

    // A callback still running when Stop is called: Stop waits for it before freeing its timer.
    class CBlockingClient : public IScheduleClient
    {
    public:
        HANDLE entered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ~CBlockingClient()
        {
            CloseHandle(entered);
            CloseHandle(release);
        }
        void OnScheduleTimer(int) override
        {
            SetEvent(entered);
            WaitForSingleObject(release, Waits::kDefaultMs);
        }
    } client;
    CScheduleThread schedule;
    ASSERT_TRUE(schedule.Start(THREAD_PRIORITY_NORMAL));
    int id = 0;
    ASSERT_TRUE(schedule.AddTimer(&client, 0, &id, FALSE));
    ASSERT_EQ(WaitForSingleObject(client.entered, Waits::kDefaultMs), WAIT_OBJECT_0);
    std::thread stopper([&] { schedule.Stop(); });
    SetEvent(client.release);
    stopper.join();
    EXPECT_FALSE(schedule.IsStarted());
    EXPECT_EQ(schedule.GetTimerCount(), 0);
}

TEST(CScheduleThread, PeriodicTimersFireWhenDueOnTestTime)
{
    ManualClock clock;
    CScheduleThread schedule;
    ASSERT_TRUE(schedule.Start(THREAD_PRIORITY_NORMAL));
    struct CTimedClient : public IScheduleClient
    {
        ManualClock* clock;
        std::mutex mutex;
        std::vector<std::pair<int, ULONGLONG>> calls;
        void OnScheduleTimer(int timerId) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(timerId, clock->ElapsedMs());
        }
    } client;
    client.clock = &clock;
    int fast = 0, slow = 0;
    ASSERT_TRUE(schedule.AddTimer(&client, 30, &fast, FALSE));
    ASSERT_TRUE(schedule.AddTimer(&client, 100, &slow, FALSE));
    ULONGLONG lastWake = 0;
    while (clock.ElapsedMs() < 300)
    {
        ASSERT_TRUE(clock.WaitForWaits(1));
        ASSERT_TRUE(clock.AdvanceToNextWait());
        // The thread never sleeps less than 20 ms between passes.
        EXPECT_TRUE(clock.ElapsedMs() == lastWake || clock.ElapsedMs() - lastWake >= 20) << clock.ElapsedMs();
        lastWake = clock.ElapsedMs();
    }
    ASSERT_TRUE(clock.WaitForWaits(1)); // the pass at 300 ms is over
    schedule.Stop();
    // Each timer fires once it is due and is re-armed from the pass that fired it; in a pass
    // that fires both, the lower id goes first.
    ULONGLONG last[3] = {0, 0, 0};
    int count[3] = {0, 0, 0};
    for (size_t k = 0; k < client.calls.size(); ++k)
    {
        auto [id, t] = client.calls[k];
        ULONGLONG period = id == fast ? 30 : 100;
        EXPECT_GE(t - last[id], period) << "timer " << id << " at " << t;
        last[id] = t;
        ++count[id];
        if (k > 0 && client.calls[k - 1].second == t)
        {
            EXPECT_LT(client.calls[k - 1].first, id);
        }
    }
    EXPECT_GE(count[fast], 8);
    EXPECT_GE(count[slow], 2);
}
