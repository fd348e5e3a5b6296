#pragma once

// Installed by engine (RegisterEngineClasses): InstallProgramServices.

#include "Win32.h"

// The program's list of plug-ins that could not be created while a chain was read (the engine's
// wrappers keep it), as the document reaches it while it reads a device-chain file: cleared
// before the read, asked after it. The engine installs its list with its classes
// (RegisterEngineClasses); until then the list is always empty.
// Threads: [ui].
struct MissingPlugIns
{
    void (*pfnClear)();
    BOOL (*pfnAny)();
};

// [ui] never blocks. Installs the engine's list; null restores the empty one.
void SetMissingPlugIns(const MissingPlugIns* pList);
// [ui] never blocks.
const MissingPlugIns& GetMissingPlugIns();
