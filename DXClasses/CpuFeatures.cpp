#include "CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define MORVANE_HAS_CPUID 1
#else
#define MORVANE_HAS_CPUID 0
#endif

namespace
{

// The probe's state and the standard feature flags it read.
struct CpuProbe
{
    std::atomic<int> state{0};     // 0 not yet probed, 1 probed, -1 no CPUID
    std::atomic<unsigned> edx{0};  // standard feature flags (function 1, EDX)
};

// The answers record: a filled flag and the SSE flag.
struct CpuAnswers
{
    std::atomic<int> filled{0};
    std::atomic<int> sse{0};
};

CpuProbe g_probe;
CpuAnswers g_answers;
std::atomic<int> g_forceScalar{0};

void ProbeCpuid()
{
    if (g_probe.state.load(std::memory_order_acquire) != 0)
        return;
#if MORVANE_HAS_CPUID
    // __get_cpuid_max checks the EFLAGS.ID toggle on 32-bit builds; x86-64 always has CPUID.
    unsigned highest = __get_cpuid_max(0, nullptr);
    unsigned flags = 0;
    if (highest >= 1)
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d))
            flags = d;
    }
    g_probe.edx.store(flags, std::memory_order_relaxed);
    g_probe.state.store(1, std::memory_order_release);
#else
    g_probe.edx.store(0, std::memory_order_relaxed);
    g_probe.state.store(-1, std::memory_order_release);
#endif
}

} // namespace

unsigned GetCpuInfo(unsigned question)
{
    ProbeCpuid();
    if (g_probe.state.load(std::memory_order_acquire) != 1)
        return 0;
    unsigned flags = g_probe.edx.load(std::memory_order_relaxed);
    switch (question)
    {
    case CPU_QUESTION_SSE:
        return (flags >> 25) & 1u;
    default:
        return 0;
    }
}

void DetectCpuFeatures()
{
    if (g_answers.filled.load(std::memory_order_acquire))
        return;
#if defined(__SSE2__)
    g_answers.sse.store(GetCpuInfo(CPU_QUESTION_SSE) ? 1 : 0, std::memory_order_relaxed);
#else
    // Built without the vector kernels: the plain paths are the only ones.
    g_answers.sse.store(0, std::memory_order_relaxed);
#endif
    g_answers.filled.store(1, std::memory_order_release);
}

BOOL IsSseAvailable()
{
    DetectCpuFeatures();
    if (g_forceScalar.load(std::memory_order_relaxed))
        return FALSE;
    return g_answers.sse.load(std::memory_order_relaxed) ? TRUE : FALSE;
}

void ForceScalarKernels(BOOL force)
{
    g_forceScalar.store(force ? 1 : 0, std::memory_order_relaxed);
}

int GetCpuProbeState()
{
    return g_probe.state.load(std::memory_order_acquire);
}
