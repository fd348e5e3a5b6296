#pragma once

#include <cstddef>
#include <cstdint>

// The project loader's fuzz entry point: loads the bytes as a project file into a fresh
// document (header, table of contents, root, metrics, document with its groove patterns' clips,
// transport) and tears all of it down again. Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last load through the entry point (S_OK or the error that refused it).
long ProjectLoaderFuzzLastResult();
