#pragma once

#include "WinReg.h"

// Copying and deleting whole registry trees (used to take over the settings of an earlier
// version of the program). Threads: [any] may block (registry I/O); never on the audio thread.

// Copies every value of hSource (name, type, data) and then every sub key, recursively, into
// hDestination (sub keys are created there with the source's class string). Names of up to
// 255 characters. ERROR_SUCCESS, or the first error met (what was copied before it stays).
LONG CopyRegistryTree(HKEY hSource, HKEY hDestination);

// Deletes pszSubKey of hParent with everything below it. ERROR_BADKEY for a null or empty sub
// key (nothing is deleted); else ERROR_SUCCESS or the first error met.
LONG DeleteRegistryTree(HKEY hParent, LPCWSTR pszSubKey);
