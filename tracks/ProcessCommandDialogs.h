#pragma once

// Installed by the shell (InstallProcessDialogs): InstallProgramServices.

#include "Win32.h"

// The dialogs of the process commands, which belong to the application shell above this
// library: its start-up installs them (shell/ProcessDialogs.cpp, InstallProcessDialogs). Each
// shows its dialog modally on the values given (changed on OK) and answers IDOK or IDCANCEL;
// an entry not installed (tests that install none) answers IDCANCEL, so the command ends
// without change.
// Threads: [ui].
struct ProcessCommandDialogs
{
    // Transpose: the amount (-127..127).
    int (*pfnTranspose)(int* pnAmount);
    // Slide: the amount and the unit (0 measures, 1 ticks, 2 seconds, 3 frames).
    int (*pfnSlide)(int* pnAmount, int* pnUnits);
    // Length: percent (1..5000), start times, durations.
    int (*pfnLength)(int* pnPercent, BOOL* pbStartTimes, BOOL* pbDurations);
    // Scale Velocity: begin, end (0 and up), percentages.
    int (*pfnScaleVelocity)(int* pnBegin, int* pnEnd, BOOL* pbPercentages);
    // Groove Quantize: its settings and the groove loaded for the run (null when none could be
    // loaded), kept by the shell.
    int (*pfnGrooveQuantize)(struct GrooveQuantizeParams* pParams);
};

// [ui] never blocks. Installs the dialogs (a null table or entry: IDCANCEL).
void SetProcessCommandDialogs(const ProcessCommandDialogs* pDialogs);
const ProcessCommandDialogs& GetProcessCommandDialogs();
