#pragma once

// The process commands' parameter dialogs (Transpose, Slide, Length, Scale Velocity, and Groove
// Quantize's page over the groove files) handed to the commands below the shell
// (ProcessCommandDialogs).
// Threads: [ui].

#include "Win32.h"

// [ui] never blocks. Installs the dialogs (bInstall) or takes them away again.
void InstallProcessDialogs(BOOL bInstall = TRUE);
