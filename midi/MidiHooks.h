#pragma once

// Installed by the shell (InstallMidiPortWarningHook): InstallProgramServices.

// What the MIDI code asks of the application above it: the MIDI devices dialog shown at start-up
// when no input port is open (the variant with the input ports, the clock output and the check
// box "&Show this dialog at startup if there are no MIDI devices enabled").
// Threads: [ui].
namespace MidiHooks
{
    // [ui] Installed by the application; null removes it.
    void SetPortWarningHook(void (*pfnShow)());
    // [ui] Shows the dialog modally through the hook; without one nothing is shown.
    void ShowPortWarning();
}
