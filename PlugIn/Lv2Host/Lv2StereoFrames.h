#pragma once

// The frame's interleaved stereo samples to and from a plug-in's two channel buffers, sixteen
// frames at a time in 256-bit vectors, for the blocks of an adapter that found the processor
// runs them (Lv2RunsWideVectors, asked once when the plug-in is connected). Each call does the
// whole groups of sixteen frames and returns how many frames it did; the caller moves the rest
// with the shared kernels (SseKernels.h), which give the same floats.
// Threads: [any] never block; the buffers do not overlap.

#include <cstddef>
#include <cstdint>

bool Lv2RunsWideVectors();
uint32_t Lv2SplitStereoWide(const float* src, float* left, float* right, uint32_t frames);
uint32_t Lv2JoinStereoWide(const float* left, const float* right, float* dst, uint32_t frames);
