// What a benchmark counts inside its measured loop: heap allocations (every form of operator
// new, replaced for the whole program) and blocking entries of critical sections (the
// platform's EnterCriticalSection, wrapped). A benchmark links this file and sets
// benchcount::t_counting around the code it measures.

#include "AllocationCounters.h"

#include "Win32.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>

// The replaced allocation functions below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace benchcount
{
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_lockEntries{0};
} // namespace benchcount

using benchcount::g_allocations;
using benchcount::g_lockEntries;
using benchcount::t_counting;

void* operator new(std::size_t size)
{
    if (t_counting)
        ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (t_counting)
        ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    if (t_counting)
        ++g_allocations;
    std::size_t alignment = static_cast<std::size_t>(align);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    if (void* p = operator new(size, align, std::nothrow))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

// Counts the blocking entries of critical sections made while counting, then enters
// the section through the platform's own function.
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    using Fn = void (*)(LPCRITICAL_SECTION);
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "_Z20EnterCriticalSectionP16CRITICAL_SECTION"));
    if (t_counting)
        ++g_lockEntries;
    s_real(lpCriticalSection);
}

