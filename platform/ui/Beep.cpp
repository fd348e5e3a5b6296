/*
 * Sounds nothing: calls are counted in one relaxed atomic that HeadlessGetBeepCount reads back.
 */
#include "BeepApi.h"

#include <atomic>

namespace
{
std::atomic<LONG> g_beeps{0};
} // namespace

BOOL MessageBeep(UINT)
{
    g_beeps.fetch_add(1, std::memory_order_relaxed);
    return TRUE;
}

LONG HeadlessGetBeepCount()
{
    return g_beeps.load(std::memory_order_relaxed);
}
