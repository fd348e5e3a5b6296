#pragma once

#include <cstddef>
#include <cstdint>

// The pattern file (".ptn") reader's fuzz entry point: imports the bytes as a pattern file into a
// fresh open document as the document's import does (the pattern's chunk and a groove pattern's
// clip, read into a clip manager of this input's own), then releases the document with what
// it read. Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last import through the entry point (S_OK or the error that refused it).
long PatternFileFuzzLastResult();
