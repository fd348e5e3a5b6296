#pragma once

// Level scans: peaks and sums of squares of 16-bit and float audio for the VU meter server.
// Ownership: free functions without state. Threads: [audio] [meter], never block, never allocate.
//
// All take (levels, channels, flags, data, frames): levels points to one record for mono or two
// for stereo; channels 1 is mono, 2 or more is read as interleaved stereo; only bit 2 of flags
// (sums wanted) counts. Per channel, peak = max(peak, this buffer's largest level), and with the
// sums bit sumsq += this buffer's sum of squares, rounded to float once per call. hold is never
// touched. Channels and frames are at least 1.

#include "CVUMeterLevel.h"
#include "WinTypes.h"

// The meter mode bit that asks for sums of squares.
#define VU_FLAG_SUMS 4u

// 16-bit: level = max(|minimum|, |maximum|) as integers (-32768 gives 32768); squares of the
// integer values. Plain loop.
void ScanLevelsInt16(CVUMeterLevel* levels, UINT channels, DWORD flags, const SHORT* data, UINT frames);
// The same with SSE2 integer maxima; sums carried exactly, so the result equals the plain scan's.
void ScanLevelsInt16Sse(CVUMeterLevel* levels, UINT channels, DWORD flags, const SHORT* data, UINT frames);
// Float: level = the largest x squared (1.0 for a full-scale sample). Plain loop.
void ScanLevelsFloat(CVUMeterLevel* levels, UINT channels, DWORD flags, const float* data, UINT frames);
// The same with SSE; sets flush-to-zero. The peak equals the plain scan's; the sum may differ in
// its lowest bits (another order of summation).
void ScanLevelsFloatSse(CVUMeterLevel* levels, UINT channels, DWORD flags, const float* data, UINT frames);
