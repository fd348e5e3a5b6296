#pragma once

// Sample routines: moving integer PCM between the layouts of devices, wave files and waveform
// overviews (little-endian): 16-bit (a stereo frame is one 32-bit word, left in the low half),
// packed 24-bit (3 bytes, stereo frames of 6), 32-bit words (left-justified where they came
// from narrower samples). The first argument of most routines is a bit depth rounded up to
// whole bytes ((bits + 7) / 8 gives 2, 3 or 4); another width does nothing.
// Every routine processes exactly the count it is given, in place where it says so (from the
// end backwards), touches nothing beyond the elements it reads and writes, and does nothing
// for a count of 0 or less.
// Ownership: free functions; no state. Threads: [audio] [any], never block, never allocate.

#include "Win32.h"

// 2 bytes: each destination word = right << 16 | left; 4 bytes: left, right pairs; 3 bytes:
// nothing.
void InterleavePair16(int bits, void* dest, const void* left, const void* right, int frames);
// Splits interleaved stereo frames into a left and a right buffer (2, 3 or 4 bytes).
void DeinterleaveSamples(int bits, const void* source, void* left, void* right, int frames);
// As DeinterleaveSamples into one destination: the left channel at its start, the right
// channel channelStride elements further, an element being 2 bytes at 16 bits and 4 bytes at
// 24 and 32 bits.
void DeinterleaveToStereo(int bits, const void* source, void* dest, int frames, int channelStride);
// Each 32-bit word shifted right by shift (0..31) becomes a packed 3-byte sample.
void Pack32To24(void* dest, const INT32* source, int samples, int shift);
// Stereo to mono: (left + right) >> 1, an arithmetic shift (2 and 4 bytes).
void MixToMono(int bits, const void* source, void* dest, int frames);
// Mono to stereo: each sample into both channels of a frame, from the last frame backwards, so
// that the destination may overlay the source (2 and 4 bytes).
void MonoToStereo16(int bits, void* dest, const void* source, int frames);
// In place, from the end: 16-bit samples widened to the width, left-justified: 3 bytes gives
// packed value << 8, 4 bytes 32-bit value << 16.
void ExpandPackedSamples(int bits, void* buffer, int samples);
// In place, from the end: packed 24-bit samples become 32-bit words value << 8.
void Unpack24To32(void* buffer, int samples);

// The decimating min/max peak builder behind the waveform overviews. Each source sample
// (16-bit value << 16, 24-bit value << 8, 32-bit as is) updates the running minimum and
// maximum; the accumulator drops by the decrement, and when the decrement was at least the
// accumulator before, the peak is stored (16-bit output: the top halves; 32-bit output: the
// full values), the output moves on by one peak, the running values restart and the step is
// added. step / decrement is the number of samples per peak. The running values start from
// the current output peak, so a peak begun by the previous call continues; at the end the
// unfinished peak is stored without moving on.
struct PeakBuildState
{
    LONG lStep;
    const void* pSource;
    LONG lSamples;
    void* pOutput;        // advanced as peaks are emitted
    LONG lDecrement;
    LONG lAccumulator;
    LONG lBytesPerSample; // 2, 3 or 4
    LONG lOutputWidth;    // 0: 16-bit peaks (min, max), else 32-bit peaks
};
// Mono input.
void BuildPeaks(PeakBuildState* pState);
// Stereo input, 16-bit output: each peak holds left minimum, right minimum, left maximum,
// right maximum.
void BuildPeaksInterleaved(PeakBuildState* pState);
