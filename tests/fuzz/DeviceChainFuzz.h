#pragma once

#include <cstddef>
#include <cstdint>

// The device-chain file (".MvH") reader's fuzz entry point: reads the bytes as a new track of a
// fresh open document, as the device-chain command does, with the test plug-ins registered (soft
// synths, an audio effect, a MIDI effect and plug-ins that fail) and the plug-in library's
// classes installed (the arpeggiator and the MIDI-effect chain); a chain that loads is saved
// again. The document goes with what it read. Never fails: a refused file is an ordinary
// outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last read through the entry point (S_OK or the error that refused it).
long DeviceChainFuzzLastResult();
