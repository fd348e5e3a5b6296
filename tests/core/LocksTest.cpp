/*
 * Checks the reader-writer lock and the critical section wrapper from one thread and under
 * contention. The lock tests first pin down recursion on the owning thread, then use atomic flags
 * to hold readers inside while a writer waits, and lastly run readers and writers against shared
 * counters. The lambdas capture the lock by reference, so the threads must be joined before a test
 * returns.
 */
#include "CCritSecLock.h"
#include "CCritSecPtr.h"
#include "CSpinRWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(SpinRWLock, WriterRecursionAndReadingUnderOwnWriteLock)
{
    CSpinRWLock lock;
    lock.LockWrite();
    lock.LockWrite();
    EXPECT_TRUE(lock.IsWriter());
    EXPECT_EQ(2, lock.GetWriterRecursion());
    EXPECT_TRUE(lock.LockRead());
    EXPECT_EQ(1, lock.TryLockRead());
    // Reads taken under the thread's own write lock are not counted as readers, yet both are
    // paired with an UnlockRead below.
    EXPECT_EQ(0, lock.GetReaderCount());
    lock.UnlockRead();
    lock.UnlockRead();
    lock.UnlockWrite();
    EXPECT_TRUE(lock.IsWriter());   // the guard stays held after the first unlock

    // A second thread is needed: on the writer's own thread TryLockRead succeeds, as shown above.
    std::thread other([&] { EXPECT_EQ(0, lock.TryLockRead()); });
    other.join();
    lock.UnlockWrite();
    EXPECT_FALSE(lock.IsWriter());

    std::thread after([&] {
        EXPECT_EQ(1, lock.TryLockRead());
        lock.UnlockRead();
    });
    after.join();
    EXPECT_EQ(0, lock.GetReaderCount());
}

TEST(SpinRWLock, WriterWaitsForReadersInside)
{
    CSpinRWLock lock;
    std::atomic<int> readersIn{0};
    std::atomic<bool> release{false};
    std::atomic<bool> writerIn{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            lock.LockRead();
            ++readersIn;
            while (!release)
                std::this_thread::yield();
            // Checked before UnlockRead: as long as this reader is inside, the writer must not be.
            EXPECT_FALSE(writerIn.load());
            lock.UnlockRead();
        });
    while (readersIn < 2)
        std::this_thread::yield();
    std::thread writer([&] {
        lock.LockWrite();
        writerIn = true;
        EXPECT_EQ(0, lock.GetReaderCount());
        lock.UnlockWrite();
    });
    // Gives the writer time to reach LockWrite. A slow start would leave writerIn false as well,
    // so the wait cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load());
    release = true;
    for (auto& t : readers)
        t.join();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

// Only a writer makes TryLockRead fail: other readers entering and leaving beside it (the disk
// reader planning over a track's clips while the render path reads them) never do.
TEST(SpinRWLock, ReadersBesideATryLockReadNeverMakeItFail)
{
    CSpinRWLock lock;
    std::atomic<bool> stop{false};
    std::atomic<long> entries{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            while (!stop.load())
            {
                // Reader 0 enters through TryLockRead and the others through LockRead, so both
                // entry paths overlap with the counted tries.
                if (r == 0 ? lock.TryLockRead() : lock.LockRead())
                {
                    entries.fetch_add(1);
                    lock.UnlockRead();
                }
            }
        });
    // The other readers are under way before the tries count.
    while (entries.load() < 1000)
        std::this_thread::yield();
    long failed = 0;
    for (int i = 0; i < 200000; ++i)
    {
        if (!lock.TryLockRead())
        {
            ++failed;
            continue;
        }
        lock.UnlockRead();
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(0, failed);
    EXPECT_EQ(0, lock.GetReaderCount());
}

// Writers keep a two-word invariant that readers must never see broken.
TEST(SpinRWLock, ContentionFromSeveralThreads)
{
    CSpinRWLock lock;
    // Plain longs, guarded by the lock alone; a reader seeing them differ has entered between the
    // two increments.
    long a = 0, b = 0;
    std::atomic<long> torn{0};
    std::atomic<long> skipped{0};
    const int kWrites = 20000;
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < kWrites; ++i)
            {
                lock.LockWrite();
                lock.LockWrite();
                ++a;
                ++b;
                // Drops to depth one; readers must stay out until the second unlock.
                lock.UnlockWrite();
                lock.UnlockWrite();
            }
        });
    for (int r = 0; r < 3; ++r)
        threads.emplace_back([&, r] {
            for (int i = 0; i < kWrites; ++i)
            {
                bool held = r == 0 ? lock.TryLockRead() : lock.LockRead();
                if (!held)
                {
                    // A refused try is legitimate while a writer is inside, so it is counted and
                    // not asserted.
                    ++skipped;
                    continue;
                }
                if (a != b)
                    ++torn;
                lock.UnlockRead();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, torn.load());
    // 3 writers times 20000 rounds gives 60000; a lost increment would show here.
    EXPECT_EQ(3L * kWrites, a);
    EXPECT_EQ(0, lock.GetReaderCount());
    EXPECT_FALSE(lock.IsWriter());
}

TEST(CritSecPtr, TryLockAndContention)
{
    CCritSecPtr cs;
    ASSERT_TRUE(cs.Create());
    cs.Lock();
    EXPECT_EQ(1, cs.TryLock());   // recursive entry on the holder's thread
    std::thread other([&] { EXPECT_EQ(0, cs.TryLock()); });
    other.join();
    // Two unlocks, for Lock and for the successful TryLock.
    cs.Unlock();
    cs.Unlock();

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                CCritSecLock guard(cs);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(80000, counter);
    cs.Destroy();
    EXPECT_EQ(nullptr, cs.GetSection());
    // Destroying again with no section left must be harmless.
    cs.Destroy();
}
