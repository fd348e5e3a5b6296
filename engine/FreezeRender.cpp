/*
 * Keeps one atomic renderer pointer, null until installed, so readers never see it half-written.
 */
#include "FreezeRender.h"

#include <atomic>

namespace
{
    std::atomic<PFN_FREEZE_RENDER> g_pfnFreezeRender{nullptr};
}

void SetFreezeRenderer(PFN_FREEZE_RENDER pfnRender)
{
    g_pfnFreezeRender.store(pfnRender);
}

PFN_FREEZE_RENDER GetFreezeRenderer()
{
    return g_pfnFreezeRender.load();
}
