#pragma once

// The registry helpers the effect plug-ins' self-registration shares.
// Threads: [ui] may block (registry I/O).

#include "WinReg.h"

// Deletes the key root\path with every subkey beneath it (subkey names up to 256 characters):
// the first failure to open or delete is returned; a missing key gives its open error.
LSTATUS DeleteRegKeyTree(HKEY root, LPCWSTR path);
