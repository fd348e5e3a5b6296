/*
 * Publishes a caller-owned table of text functions through one atomic pointer, without copying it.
 */
#include "BusValueTexts.h"

#include <atomic>

namespace
{
    std::atomic<const BusValueTexts*> g_pTexts{nullptr};
}

void SetBusValueTexts(const BusValueTexts* pTexts)
{
    g_pTexts.store(pTexts);
}

const BusValueTexts* GetBusValueTexts()
{
    return g_pTexts.load();
}
