#include "MidiHooks.h"

#include <atomic>

namespace
{
    // Waits for the application's MIDI devices dialog: until it installs the hook, nothing is shown.
    std::atomic<void (*)()> s_pfnShowPortWarning{nullptr};
}

void MidiHooks::SetPortWarningHook(void (*pfnShow)())
{
    s_pfnShowPortWarning.store(pfnShow);
}

void MidiHooks::ShowPortWarning()
{
    if (void (*pfnShow)() = s_pfnShowPortWarning.load())
        pfnShow();
}
