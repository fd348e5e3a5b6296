#pragma once

// LiveCount<T>: counts the objects of a test class that are alive, to check that what a test
// hands to the code under test is destroyed exactly once and at the right moment.
//
//     struct CItem : LiveCount<CItem> { ... };
//     EXPECT_EQ(0, CItem::Live());
//
// Threads: [any]; the count is atomic.

#include <atomic>

template <typename T>
class LiveCount
{
public:
    static int Live() { return s_live.load(); }
    static int Made() { return s_made.load(); }

protected:
    LiveCount()
    {
        ++s_live;
        ++s_made;
    }
    LiveCount(const LiveCount&) : LiveCount() {}
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { --s_live; }

private:
    static inline std::atomic<int> s_live{0};
    static inline std::atomic<int> s_made{0};
};
