#pragma once

// The system libraries this layer stands in for itself (the window layer's "user32", for one):
// a higher layer registers the calls it provides, and from then on GetModuleHandle and
// LoadLibrary find the module by its name (before any file of that name, in any letter case,
// with or without ".dll"), GetProcAddress finds its registered exports, FreeLibrary keeps it and
// GetModuleFileName names the program, of which it is a part.
// Threads: [any]; never blocks beyond a short lock.

#include "ModuleApi.h"

// Registers (or replaces) an export of the module named.
void RegisterSystemModuleExport(LPCWSTR lpModuleName, LPCSTR lpProcName, FARPROC pfn);
