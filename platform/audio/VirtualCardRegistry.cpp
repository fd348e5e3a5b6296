/*
 * Keeps one atomic card pointer per driver model, so installing and looking up take no lock; the
 * release store and acquire load let a reader see what was written to the card before it was
 * installed.
 */
#include "VirtualCardRegistry.h"

#include <atomic>

namespace
{
    std::atomic<CVirtualSoundCard*> g_cards[kVirtualCardDriverModels];
}

void InstallVirtualCard(int nDriverModel, CVirtualSoundCard* pCard)
{
    if (nDriverModel >= 0 && nDriverModel < kVirtualCardDriverModels)
        g_cards[nDriverModel].store(pCard, std::memory_order_release);
}

CVirtualSoundCard* GetVirtualCard(int nDriverModel)
{
    if (nDriverModel < 0 || nDriverModel >= kVirtualCardDriverModels)
        return nullptr;
    return g_cards[nDriverModel].load(std::memory_order_acquire);
}
