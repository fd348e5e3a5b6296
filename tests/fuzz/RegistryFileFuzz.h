#pragma once

#include <cstddef>
#include <cstdint>

// The registry store's text files and INI files, fuzzed. The first byte picks the file (even: the
// store's file of HKEY_CURRENT_USER, odd: an INI file); the rest is its bytes.
// Store file: put in place as another process would write it, then read through the registry
// calls (every key and value, with buffers too small and large enough), changed (a value set,
// one deleted) and written back; what the store wrote must read back (a file it set aside
// after its own write aborts the run).
// INI file: its sections, keys and values read (also into buffers too small), a key written and
// a section replaced, and read again.
// Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The last input's outcome: S_OK when the file was read, E_FAIL when the store set it aside as
// damaged (an INI file is always read).
long RegistryFileFuzzLastResult();
