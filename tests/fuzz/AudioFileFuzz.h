#pragma once

#include <cstddef>
#include <cstdint>

// The audio layer's fuzz entry point for one wave file: reads the bytes as a wave file (its
// header, then its frames through ReadCached), imports it into a project's audio folder as an
// audio pattern's import does (44.1 kHz, 16 bits; the channel mode, the copy and the
// loop-import flags taken from the input's length; at most 4,096 frames, so that each run stays
// short), and builds the file's overview and reads its peaks zoomed out and in. Every file made
// goes again. Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last import through the entry point (S_OK or the error that refused it).
long AudioFileFuzzLastResult();
