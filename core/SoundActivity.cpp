// Sound activity: the program-wide count of moments.
#include "SoundActivity.h"

#include <atomic>

namespace
{
    std::atomic<ULONG> g_ulSoundActivity{0};
    std::atomic<LONG> g_lInputTakers{0};
}

void NoteSoundActivity()
{
    // Release here pairs with the acquire in GetSoundActivity: a thread that sees the new count
    // also sees what the caller wrote before it.
    g_ulSoundActivity.fetch_add(1, std::memory_order_release);
}

ULONG GetSoundActivity()
{
    return g_ulSoundActivity.load(std::memory_order_acquire);
}

void NoteInputTaker(LONG lDelta)
{
    // Nothing clamps the count, so each +1 needs its -1.
    g_lInputTakers.fetch_add(lDelta, std::memory_order_acq_rel);
}

LONG GetInputTakers()
{
    return g_lInputTakers.load(std::memory_order_acquire);
}
