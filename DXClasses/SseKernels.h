#pragma once

// Buffer primitives over 32-bit float audio: the SSE kernels that the mixing routines call when
// both buffers are 16-byte aligned, the float copy and the peak-power check.
// Ownership: free functions without state.
// Threads: [audio] and [any], never block, never allocate. Every SSE kernel sets flush-to-zero
// (MXCSR bit 15) in the calling thread and leaves it set: denormal results of later SSE
// arithmetic on that thread become 0. Render-path rules: see engine/README.md.
//
// Kernel contract: dst and src start on a 16-byte boundary; count is a number of floats unless
// said otherwise (the stereo-gain kernels take whole frames, so an even count). The vector loops
// and the scalar tail compute the same single-precision operations, so a kernel's result does not
// depend on how count splits into vectors.

#include "WinTypes.h"

// dst[i] = src[i] * gain.
void SseScale(float* dst, const float* src, float gain, UINT count);
// dst[i] = dst[i] + src[i].
void SseAdd(float* dst, const float* src, UINT count);
// dst[i] = dst[i] + src[i] * gain.
void SseMulAdd(float* dst, const float* src, float gain, UINT count);
// Interleaved stereo: even i uses gainL, odd i gainR; dst[i] = src[i] * gain.
void SseScaleStereo(float* dst, const float* src, float gainL, float gainR, UINT count);
// As SseScaleStereo, dst[i] = dst[i] + src[i] * gain.
void SseMulAddStereo(float* dst, const float* src, float gainL, float gainR, UINT count);
// count mono samples: dst[2i] = src[i] * gainL, dst[2i+1] = src[i] * gainR (dst holds 2 x count).
void SseMonoToStereo(float* dst, const float* src, float gainL, float gainR, UINT count);
// count mono samples: dst[2i] += src[i] * gainL, dst[2i+1] += src[i] * gainR.
void SseMonoToStereoAdd(float* dst, const float* src, float gainL, float gainR, UINT count);

// Copies count floats; no alignment needed.
void CopyFloats(float* dst, const float* src, UINT count);
// dst[i] = dst[i] + src[i] on buffers of any alignment, with the MXCSR as the thread has it (no
// flush-to-zero set here). Each sum is rounded once to float: the same float that adding the two
// in double and rounding the double to float gives (a double holds more than twice a float's
// precision, so the second rounding never differs), so the unit-gain extended-precision loop and
// this give the same bits.
void AddFloats(float* dst, const float* src, UINT count);

// Interleaved stereo and channel buffers, any alignment, count whole frames; the buffers do not
// overlap. SplitStereo: left[i] = src[2i], right[i] = src[2i+1]. MixStereoToMono: mono[i] =
// 0.5 * (src[2i] + src[2i+1]). JoinStereo: dst[2i] = left[i], dst[2i+1] = right[i] (left and right
// may be one buffer). Eight frames at a time where the processor runs 256-bit vectors, then four,
// then one by one (only one by one while ForceScalarKernels holds). No flush-to-zero is set here.
void SplitStereo(const float* src, float* left, float* right, UINT count);
void MixStereoToMono(const float* src, float* mono, UINT count);
void JoinStereo(const float* left, const float* right, float* dst, UINT count);

// The largest squared value among frames x channels floats at data, or 0 when there are none.
float PeakPower(const float* data, UINT frames, UINT channels);

// Sets flush-to-zero in the calling thread's MXCSR (what every SSE kernel does on entry).
void SetFlushToZero();
