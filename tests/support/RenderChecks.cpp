#include "RenderChecks.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "SanitizerBuild.h"

#if defined(MORVANE_UNDER_ASAN) || defined(MORVANE_UNDER_TSAN)
#define MORVANE_SANITIZER_ALLOCATOR 1
#endif

#if defined(MORVANE_SANITIZER_ALLOCATOR)

// The sanitizer's allocator serves operator new and the malloc family; it reports each
// allocation to the hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*pfnMalloc)(const volatile void*, size_t),
                                                         void (*pfnFree)(const volatile void*));

extern "C" void __sanitizer_print_stack_trace();

namespace
{
    // With MORVANE_TRACE_RENDER_ALLOCATIONS set, each allocation on a thread in render prints
    // its stack (the allocations of the printing itself are not traced).
    thread_local bool t_bTracing = false;

    void OnMalloc(const volatile void*, size_t)
    {
        RenderCheckCountAllocation();
        static const bool s_bTrace = std::getenv("MORVANE_TRACE_RENDER_ALLOCATIONS") != nullptr;
        if (s_bTrace && IsInRender() && !t_bTracing)
        {
            t_bTracing = true;
            __sanitizer_print_stack_trace();
            t_bTracing = false;
        }
    }
    void OnFree(const volatile void*) {}
}

void RenderChecks::Install()
{
    static const int s_installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    (void)s_installed;
}

#else

// Without a sanitizer the test program's own malloc family stands in front of the C library's
// (operator new comes here through malloc).
extern "C"
{
    void* __libc_malloc(size_t cb);
    void* __libc_calloc(size_t n, size_t cb);
    void* __libc_realloc(void* p, size_t cb);
    void __libc_free(void* p);
    void* __libc_memalign(size_t alignment, size_t cb);

    void* malloc(size_t cb)
    {
        RenderCheckCountAllocation();
        return __libc_malloc(cb);
    }
    void* calloc(size_t n, size_t cb)
    {
        RenderCheckCountAllocation();
        return __libc_calloc(n, cb);
    }
    void* realloc(void* p, size_t cb)
    {
        RenderCheckCountAllocation();
        return __libc_realloc(p, cb);
    }
    void free(void* p) { __libc_free(p); }
    void* memalign(size_t alignment, size_t cb)
    {
        RenderCheckCountAllocation();
        return __libc_memalign(alignment, cb);
    }
    void* aligned_alloc(size_t alignment, size_t cb)
    {
        RenderCheckCountAllocation();
        return __libc_memalign(alignment, cb);
    }
    int posix_memalign(void** pp, size_t alignment, size_t cb)
    {
        RenderCheckCountAllocation();
        void* p = __libc_memalign(alignment, cb);
        if (!p)
            return ENOMEM;
        *pp = p;
        return 0;
    }
}

void RenderChecks::Install() {}

#endif

RENDER_CHECK_COUNTS RenderChecks::Take()
{
    RENDER_CHECK_COUNTS counts = {};
    GetRenderCheckCounts(&counts);
    ResetRenderCheckCounts();
    return counts;
}
