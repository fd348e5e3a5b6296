#include "RenderChecks.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    class RenderCheckTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InitializeCriticalSection(&m_cs);
            m_hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
            RenderChecks::Take();
        }
        void TearDown() override
        {
            CloseHandle(m_hEvent);
            DeleteCriticalSection(&m_cs);
        }

        // Every kind of call the render path must not make, once.
        void DoForbiddenThings()
        {
            EnterCriticalSection(&m_cs);
            LeaveCriticalSection(&m_cs);
            WaitForSingleObject(m_hEvent, 10);
            Sleep(0);
            m_mutex.lock();
            m_mutex.unlock();
            m_recursive.lock();
            m_recursive.unlock();
            auto p = std::make_unique<int>(1);
            void* pv = std::malloc(16);
            pv = std::realloc(pv, 4096);
            std::free(pv);
            std::vector<int> grown(100);
        }

        // Calls the render path may make: they are never counted. The owner of a critical
        // section entering it again never waits.
        void DoAllowedThings()
        {
            ASSERT_TRUE(TryEnterCriticalSection(&m_cs));
            EnterCriticalSection(&m_cs);
            LeaveCriticalSection(&m_cs);
            LeaveCriticalSection(&m_cs);
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_hEvent, 0));
            ASSERT_TRUE(m_mutex.try_lock());
            m_mutex.unlock();
            SetEvent(m_hEvent);
        }

        CRITICAL_SECTION m_cs;
        HANDLE m_hEvent = nullptr;
        CCountedMutex m_mutex;
        CCountedRecursiveMutex m_recursive;
    };
}

TEST_F(RenderCheckTest, OutsideARenderScopeNothingIsCounted)
{
    EXPECT_FALSE(IsInRender());
    DoForbiddenThings();
    RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
}

TEST_F(RenderCheckTest, InsideARenderScopeLocksWaitsAndAllocationsAreCounted)
{
    {
        CRenderScope scope;
        EXPECT_TRUE(IsInRender());
        DoForbiddenThings();
    }
    EXPECT_FALSE(IsInRender());
    RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    // The critical section, the timed wait, the sleep and the two counted mutexes.
    EXPECT_EQ(5, counts.llBlockingWaits);
    // make_unique, malloc, realloc and the vector at least.
    EXPECT_GE(counts.llAllocations, 4);
}

TEST_F(RenderCheckTest, TriesPollsAndSignalsAreNotCounted)
{
    {
        CRenderScope scope;
        DoAllowedThings();
    }
    RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
}

TEST_F(RenderCheckTest, ScopesNestAndBelongToTheirThread)
{
    {
        CRenderScope outer;
        {
            CRenderScope inner;
        }
        EXPECT_TRUE(IsInRender());
        // Another thread is not in render: what it does is not counted, even now.
        std::thread other([this] {
            EXPECT_FALSE(IsInRender());
            DoForbiddenThings();
        });
        other.join();
        EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
        // This thread's lock is counted, and read from any thread.
        EnterCriticalSection(&m_cs);
        LeaveCriticalSection(&m_cs);
    }
    EXPECT_FALSE(IsInRender());
    EXPECT_EQ(1, RenderChecks::Take().llBlockingWaits);
}
