/*
 * Keeps a nesting depth per thread and two process-wide counters. CRenderScope moves the depth of
 * the thread it lives on, and the two count functions add to their counter only while that depth
 * is above zero.
 */
#include "RenderCheck.h"

namespace
{
    // Initial-exec: reading the depth never allocates, so the allocation hooks may ask for it.
    __attribute__((tls_model("initial-exec"))) thread_local int t_nRenderDepth = 0;

    // Relaxed order is enough for plain tallies that guard no other data. They are read and reset
    // one by one, so a snapshot during a render may mix moments.
    std::atomic<LONGLONG> g_llBlockingWaits{0};
    std::atomic<LONGLONG> g_llAllocations{0};
}

BOOL IsInRender()
{
    return t_nRenderDepth > 0 ? TRUE : FALSE;
}

CRenderScope::CRenderScope()
{
    ++t_nRenderDepth;
}

CRenderScope::~CRenderScope()
{
    --t_nRenderDepth;
}

void RenderCheckCountBlockingWait()
{
    if (t_nRenderDepth > 0)
        g_llBlockingWaits.fetch_add(1, std::memory_order_relaxed);
}

void RenderCheckCountAllocation()
{
    if (t_nRenderDepth > 0)
        g_llAllocations.fetch_add(1, std::memory_order_relaxed);
}

void GetRenderCheckCounts(RENDER_CHECK_COUNTS* pCounts)
{
    if (!pCounts)
        return;
    pCounts->llBlockingWaits = g_llBlockingWaits.load(std::memory_order_relaxed);
    pCounts->llAllocations = g_llAllocations.load(std::memory_order_relaxed);
}

void ResetRenderCheckCounts()
{
    g_llBlockingWaits.store(0, std::memory_order_relaxed);
    g_llAllocations.store(0, std::memory_order_relaxed);
}
