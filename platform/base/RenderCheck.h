#pragma once

// The render-path checks: what the render path must never do (wait on a lock, sleep, allocate)
// becomes countable. A thread is "in render" while a CRenderScope lives on it (the render
// entries open one; scopes nest). While a thread is in render:
// - every blocking lock and wait of this layer is counted: EnterCriticalSection, the waits on
//   kernel objects with a timeout other than 0, Sleep, and the counted mutexes below;
// - the test builds count every heap allocation (operator new and the malloc family) through
//   RenderCheckCountAllocation (tests/support installs the hooks).
// The counters are process-wide, so a test may read what another thread's render did. The
// rules themselves are written in engine/README.md.
// Threads: [any]; every function here never blocks and never allocates.

#include "WinTypes.h"

#include <atomic>
#include <mutex>

// [any] never blocks. Nonzero while a render scope is open on this thread.
BOOL IsInRender();

// [any] never blocks. Raises (and the destructor lowers) this thread's render depth.
class CRenderScope
{
public:
    CRenderScope();
    ~CRenderScope();
    CRenderScope(const CRenderScope&) = delete;
    CRenderScope& operator=(const CRenderScope&) = delete;
};

// [any] never blocks. Count one blocking lock or wait, or one allocation, when this thread is
// in render (nothing happens otherwise).
void RenderCheckCountBlockingWait();
void RenderCheckCountAllocation();

// What the render scopes counted since the last reset.
struct RENDER_CHECK_COUNTS
{
    LONGLONG llBlockingWaits;
    LONGLONG llAllocations;
};

// [any] never blocks.
void GetRenderCheckCounts(RENDER_CHECK_COUNTS* pCounts);
void ResetRenderCheckCounts();

// A std::mutex / std::recursive_mutex whose blocking lock is counted while the caller is in
// render (try_lock is not: it never waits). For the code that render paths may reach.
template <typename TMutex>
class CCountedMutexT
{
public:
    CCountedMutexT() = default;
    CCountedMutexT(const CCountedMutexT&) = delete;
    CCountedMutexT& operator=(const CCountedMutexT&) = delete;

    void lock()
    {
        RenderCheckCountBlockingWait();
        m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    TMutex m_mutex;
};

typedef CCountedMutexT<std::mutex> CCountedMutex;
typedef CCountedMutexT<std::recursive_mutex> CCountedRecursiveMutex;
