#pragma once

#include <cstddef>
#include <cstdint>

// The groove file (".grv") reader's fuzz entry point: reads every groove of the bytes in their
// own format at the file's resolution and at 960 ticks per quarter, writes each back in both
// formats into memory and reads the extended copy again. Never fails: a refused file is an
// ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The last input's result: S_OK when grooves were read without an error, S_FALSE when none
// was there, E_FAIL on a read error.
long GrooveFileFuzzLastResult();
