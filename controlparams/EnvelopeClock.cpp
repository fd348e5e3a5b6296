// The process's envelope clock (GetEnvelopeClock / SetEnvelopeClock).
#include "IEnvelopeClock.h"

#include <atomic>

namespace
{
    // Constant-initialised, so a clock installed by another library's static initialiser holds.
    std::atomic<IEnvelopeClock*> g_pClock{nullptr};
}

IEnvelopeClock* GetEnvelopeClock()
{
    return g_pClock.load(std::memory_order_acquire);
}

IEnvelopeClock* SetEnvelopeClock(IEnvelopeClock* pClock)
{
    return g_pClock.exchange(pClock, std::memory_order_acq_rel);
}
