/*
 * Checks threads, their priorities, the process's priority class and the ids against what Windows
 * callers expect. Most threads run RecordAndReturn42, which reports back through a CRunRecord on
 * the test's stack, so each test has to see its thread finish before the record goes out of scope.
 * Suspended creation and an event hold threads still while their state is examined. The priority
 * class test changes the scheduling policy of the main thread and puts it back before judging what
 * it read.
 */
#include "Threads.h"
#include "Synch.h"
#include "SysTime.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <sched.h>
#include <unistd.h>

namespace
{
    // Shared between a test and its thread. The flags are atomic because a test may poll them
    // while the thread runs; release is plain, so it must be set before the thread starts.
    struct CRunRecord
    {
        std::atomic<bool> ran{false};
        std::atomic<DWORD> threadId{0};
        HANDLE release = nullptr;  // when set, the thread waits for it before returning
    };

    // Stores its id before the optional wait and sets ran at the very end. A test that has seen
    // ran may therefore destroy the record, even without a handle to wait on.
    DWORD WINAPI RecordAndReturn42(LPVOID parameter)
    {
        auto* record = static_cast<CRunRecord*>(parameter);
        record->threadId = GetCurrentThreadId();
        if (record->release)
            WaitForSingleObject(record->release, Waits::kDefaultMs);
        record->ran = true;  // the last touch of the record
        return 42;
    }
}

TEST(Threads, CreatedSuspendedRunsOnlyAfterResumeAndReportsItsExitCode)
{
    CRunRecord record;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndReturn42, &record, CREATE_SUSPENDED, &id);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(0u, id);

    // The 30 ms give a thread that wrongly started time to show itself in ran.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(thread, 30));
    EXPECT_FALSE(record.ran.load());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);

    // ResumeThread returns the suspend count from before the call, so 1 means this call set the
    // thread going.
    EXPECT_EQ(1u, ResumeThread(thread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, Waits::kDefaultMs));
    EXPECT_TRUE(record.ran.load());
    EXPECT_EQ(id, record.threadId.load());
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(42u, code);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));  // stays signalled
    // The handle stays valid after the thread ends, and its suspend count is 0.
    EXPECT_EQ(0u, ResumeThread(thread));
    EXPECT_TRUE(CloseHandle(thread));

    // Failure is -1 because 0 is a proper suspend count.
    EXPECT_EQ(static_cast<DWORD>(-1), ResumeThread(nullptr));
    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
}

TEST(Threads, WaitForAllThreadsAndAHandleClosedWhileRunning)
{
    // Manual reset, so that the single SetEvent below releases both threads; an auto-reset event
    // would let only one through.
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CRunRecord first, second;
    first.release = second.release = release;
    HANDLE threads[2] = {CreateThread(nullptr, 64 * 1024, RecordAndReturn42, &first, 0, nullptr),
                         CreateThread(nullptr, 0, RecordAndReturn42, &second, 0, nullptr)};
    ASSERT_NE(nullptr, threads[0]);
    ASSERT_NE(nullptr, threads[1]);
    // Both threads are blocked on the event, so waiting for all of them must time out.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForMultipleObjects(2, threads, TRUE, 20));

    // Closing a running thread's handle leaves the thread running to its end.
    EXPECT_TRUE(CloseHandle(threads[0]));
    SetEvent(release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(threads[1], Waits::kDefaultMs));
    // With its handle closed, the first thread can only be followed through its record. The loop
    // also keeps the record and the event alive until the thread has finished with them.
    while (!first.ran.load())
        Sleep(1);
    CloseHandle(threads[1]);
    CloseHandle(release);
}

TEST(Threads, EveryPriorityIsAcceptedAndReadBack)
{
    const int priorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                              THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                              THREAD_PRIORITY_TIME_CRITICAL};
    CRunRecord record;
    // Kept suspended so that the thread cannot end while its priorities are being set.
    HANDLE thread = CreateThread(nullptr, 0, RecordAndReturn42, &record, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(nullptr, thread);
    for (int priority : priorities)
    {
        EXPECT_TRUE(SetThreadPriority(thread, priority)) << priority;
        EXPECT_EQ(priority, GetThreadPriority(thread));
    }
    // 7 lies between THREAD_PRIORITY_HIGHEST (2) and THREAD_PRIORITY_TIME_CRITICAL (15) and is
    // none of the named levels.
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    ResumeThread(thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, Waits::kDefaultMs));
    CloseHandle(thread);

    // On the calling thread, through the pseudo handle, also for a thread CreateThread did not start.
    std::thread([&] {
        for (int priority : priorities)
        {
            EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), priority));
            EXPECT_EQ(priority, GetThreadPriority(GetCurrentThread()));
        }
        EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    }).join();
    EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, GetThreadPriority(nullptr));
}

TEST(Threads, TheProcessIsRealtimeOnlyUnderARealtimePolicy)
{
    // The test runs on the main thread, whose policy is the process's class.
    ASSERT_EQ(static_cast<DWORD>(getpid()), GetCurrentThreadId());
    // The 0 stands for the calling thread, here the main thread.
    const int policy = sched_getscheduler(0);
    sched_param saved{};
    sched_getparam(0, &saved);
    const DWORD expected = (policy == SCHED_FIFO || policy == SCHED_RR) ? REALTIME_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS;
    EXPECT_EQ(expected, GetPriorityClass(GetCurrentProcess()));
    // Under another policy the check above is enough; the rest starts from SCHED_OTHER and returns
    // to it.
    if (policy != SCHED_OTHER)
        return;
    EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
    sched_param fifo{};
    fifo.sched_priority = 1;
    // Real-time scheduling needs a privilege, so a refusal skips the test and does not fail it.
    if (sched_setscheduler(0, SCHED_FIFO, &fifo) != 0)
        GTEST_SKIP() << "this user may not run the main thread under SCHED_FIFO";
    // Both readings are stored now and compared only after the old policy is back, so the main
    // thread spends little time under SCHED_FIFO.
    const DWORD realtime = GetPriorityClass(GetCurrentProcess());
    DWORD fromAnotherThread = 0;
    // The class belongs to the process, so another thread must read the same one.
    std::thread([&] { fromAnotherThread = GetPriorityClass(GetCurrentProcess()); }).join();
    sched_setscheduler(0, SCHED_OTHER, &saved);
    EXPECT_EQ(static_cast<DWORD>(REALTIME_PRIORITY_CLASS), realtime);
    EXPECT_EQ(static_cast<DWORD>(REALTIME_PRIORITY_CLASS), fromAnotherThread);
    EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
}

TEST(Threads, ProcessAndThreadIds)
{
    EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
    DWORD other = 0;
    // The join makes the id safe to read. The main thread is alive throughout, so its own id
    // cannot have been given to the other thread.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(0u, GetCurrentThreadId());
    EXPECT_NE(other, GetCurrentThreadId());
}
