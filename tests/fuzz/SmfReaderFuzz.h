#pragma once

#include <cstddef>
#include <cstdint>

// The MIDI file reader's fuzz entry point: reads the bytes as a MIDI file into a fresh pattern
// and frees it. Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last read through the entry point (S_OK or the error that refused it).
long SmfReaderFuzzLastResult();
