#pragma once

#include "WinTypes.h"

// The fault messages of the plug-in exception guard shown as message boxes: the hook that
// application start-up installs with PlugInGuardSetMessageHook (InstallGuardMessageBox).
// Threads: runs on the faulting thread, as the guard calls it.

// Shows text under caption in a stop-sign message box with an OK button; context is unused.
void ShowGuardMessageBox(LPCWSTR text, LPCWSTR caption, void* context);

// [ui] never blocks. Makes ShowGuardMessageBox the guard's message hook.
void InstallGuardMessageBox();
