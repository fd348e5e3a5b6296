#pragma once

#include <cstddef>
#include <cstdint>

// The arpeggiator preset (".arp") loader's fuzz entry point: reads the bytes into a fresh
// arpeggiator as its preset exchange does, and writes the state back out. Never fails: a refused
// image is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last load through the entry point (S_OK or the error that refused it).
long ArpPresetFuzzLastResult();
