#pragma once

// Installed by the shell (InstallEngineWindows): InstallProgramServices.

#include "IAudioFileProgress.h"
#include "Win32.h"

// The progress window that the model's long operations show (the export of a groove clip's
// wave): the shell's modeless progress dialog, which the application installs at start-up;
// tests install their own. Until one is installed no window is made (nothing is cancelled).
// Threads: [ui].
struct ProgressWindowHook
{
    // [ui] A new progress window over the main window (deleted by its Destroy); null when none
    // can be made.
    IAudioFileProgress* (*pfnCreateProgress)();
};

// [ui] never blocks. Installs the hook (kept by address); null restores the default.
void SetProgressWindowHook(const ProgressWindowHook* pHook);
// [ui] never blocks.
const ProgressWindowHook& GetProgressWindowHook();
