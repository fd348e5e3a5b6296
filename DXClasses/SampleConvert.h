#pragma once

// Sample format conversion between the engine's 32-bit float and the integer layouts of
// devices and wave files (8-bit unsigned, 16-bit, packed 24-bit, 24-bit in 32-bit words,
// 32-bit), and gathering of stereo frames out of wider interleaved buffers.
// Every routine processes exactly the count it is given (a count of 0 or less does nothing) and
// touches nothing outside the elements it reads and writes. Float-to-integer results are
// rounded to nearest with ties to even and saturated; NaN becomes 0.
// Ownership: free functions; no state. Threads: [audio] [any], never block, never allocate.
// Render-path rules: see engine/README.md.

#include "Win32.h"

// out[i] = (in[i] - 1 / scale) x scale, front to back (scale 1/128 maps 0..255 to -1..~1).
// Returns n.
int Convert8BitToFloat(float* out, const BYTE* in, int n, double scale);
int Convert8BitToFloatB(float* out, const BYTE* in, int n, double scale);

// out[i] = in[i] x scale, from the last sample to the first, so the float output may overlay
// its narrower input (widening in place).
void Convert16BitToFloat(float* out, const SHORT* in, int n, double scale);
// The same for packed 3-byte little-endian samples, sign-extended.
void Convert24BitToFloat(float* out, const BYTE* in, int n, double scale);
// out[i] = in[i] x scale, front to back.
void ConvertInt32ToFloat(float* out, const INT32* in, int n, double scale);

// v = round(in x scale), saturated to the width. Contiguous output when channels is 1 or
// stride equals channels x the sample width (2, 3 or 4 bytes); otherwise the input is n / 2
// stereo pairs and each pair goes to the start of an output frame, frames stride bytes apart
// (the engine's stereo mix into one pair of a multichannel buffer).
void ConvertFloatTo16Bit(SHORT* out, const float* in, int n, double scale, int channels, int stride);
void ConvertFloatTo24BitPacked(BYTE* out, const float* in, int n, double scale, int channels, int stride);
void ConvertFloatTo24In32(INT32* out, const float* in, int n, double scale, int channels, int stride);

// Gathering n frames, one every stride bytes of in, into a packed output: 4 bytes (one 16-bit
// stereo frame), 6 bytes (one packed 24-bit stereo frame), 8 bytes (one stereo frame of 32-bit
// words).
void GatherInt32(INT32* out, const BYTE* in, int frames, int stride);
void Pack24From32(BYTE* out, const BYTE* in, int frames, int stride);
void GatherPairs(void* out, const BYTE* in, int frames, int stride);
