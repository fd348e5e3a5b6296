#pragma once

// The counters of support/AllocationCounters.cpp: heap allocations and blocking lock entries
// made on a thread while its t_counting is set. [any] never blocks.

#include <atomic>

namespace benchcount
{
extern thread_local bool t_counting;
extern std::atomic<long> g_allocations;
extern std::atomic<long> g_lockEntries;
} // namespace benchcount
