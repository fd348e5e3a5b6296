#pragma once

#include <cstddef>
#include <cstdint>

// The wave and ACID loop import's fuzz entry point: reads the bytes as a wave file through the
// loop reader (format, audio, INFO items, "acid" and "strc" chunks, the audio read back), then
// loads them as a groove clip as the pattern import does (slices, conversion to the engine's
// format, the overview). Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last read through the entry point (S_OK or the error that refused it).
long WaveImportFuzzLastResult();
