#pragma once

// The process commands' parameter dialogs (Transpose, Slide, Length, Scale Velocity) handed to
// the commands below the shell (ProcessCommandDialogs). Installing changes only these four
// entries of the commands' table, so the other entries installed beside them stay.
// Threads: [ui].

#include "Win32.h"

// [ui] never blocks. Installs the four dialogs (bInstall) or takes them away again.
void InstallProcessDialogs(BOOL bInstall = TRUE);
