#pragma once

// The frame's interleaved stereo samples to and from a plug-in's two channel buffers: each kernel
// moves every frame of a block in one call, in the widest vectors its width names (the frames
// that do not fill a vector at the end included), and gives the floats the plain kernels give.
// An adapter takes the kernels of the widest vectors the processor runs once, when the plug-in is
// connected (Lv2WidestStereoKernels), and calls them through the pointers at every block.
// Threads: [any] never block; the source and the destinations do not overlap (join's left and
// right may be one buffer).

#include <cstdint>

enum class Lv2VectorWidth
{
    Plain,  // the shared kernels of the engine (SseKernels.h)
    Bits256, // AVX2
    Bits512, // AVX-512
};

struct Lv2StereoKernels
{
    // left[i] = src[2i], right[i] = src[2i + 1] for i < frames.
    void (*split)(const float* src, float* left, float* right, uint32_t frames);
    // dst[2i] = left[i], dst[2i + 1] = right[i] for i < frames.
    void (*join)(const float* left, const float* right, float* dst, uint32_t frames);
};

// Whether the processor (and the system, for the vector registers) runs the width.
bool Lv2RunsVectorWidth(Lv2VectorWidth width);
// The kernels of a width (the caller checked that the processor runs it).
Lv2StereoKernels Lv2StereoKernelsOf(Lv2VectorWidth width);
// The kernels of the widest vectors the processor runs (asked of the processor once).
Lv2StereoKernels Lv2WidestStereoKernels();
