#pragma once

#include <cstddef>
#include <cstdint>

// The waveform overview files' fuzz entry point. The first byte picks the source, a wave file
// of 50,000 frames kept for the process (0: mono 16-bit, 1: mono 24-bit, 2: stereo 16-bit,
// 3: mono 8-bit; the byte's value modulo 4); the rest is written as that source's ".WOV" file in
// the overview folder. The overview is then prepared (the file used when it fits the source,
// else removed and built again, step by step), and peaks are read zoomed out (from the
// overview) and zoomed in (from the source). Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The last input's outcome: S_OK when its overview file was used, E_FAIL when it was refused
// and built again.
long OverviewFileFuzzLastResult();
