#pragma once

// The program-wide exclusion list: class ids of plug-ins the user keeps out of the audio-effect
// and soft-synth lists, stored as the subkey names of HKEY_CURRENT_USER
// "Software\Quillane Music Software\ExcludedPlugIns" (a nonzero DWORD "Reset" there deletes the
// whole key at the next start), plus the program's four built-in exclusions.
// Threads: [ui] only; no lock.

#include "Guid.h"
#include "WinTypes.h"

#include <vector>

// The key under HKEY_CURRENT_USER.
extern const WCHAR kExcludedPlugInsKey[];

// [ui] may block. Reads the list anew (the built-in exclusions last). A subkey whose name
// cannot be read or is no class id is passed over with a log line, as is a key whose subkeys
// cannot be counted. 1.
BOOL LoadExcludedPlugIns();
// [ui] never blocks.
BOOL IsPlugInExcluded(REFCLSID clsid);
const std::vector<CLSID>& GetExcludedPlugIns();
// [ui] never blocks. Empties the list (exit, tests).
void ClearExcludedPlugIns();
