#pragma once

#include <cstddef>
#include <cstdint>

// The stored-preset loader's fuzz entry point. The first byte chooses how the preset is stored
// under the plug-in's preset key (0: the image as a binary value; 1: the image as a file of the
// class's preset folder, the value holding its path; 2: the rest as the path text itself; 3: a
// value of another type); the rest is the image or the text. The arpeggiator's preset manager
// then lists and loads that preset as the preset menu does. Never fails: a refused preset is an
// ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// S_OK when the last preset was loaded, E_FAIL when it was refused.
long PresetLoaderFuzzLastResult();
