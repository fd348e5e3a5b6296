#pragma once

// The gain/pan core's free functions: the fader taper and the two in-place stereo mixers, with
// coefficient ramps and smoothing toward their targets.
// Ownership: no state but the module-wide SIMD answer. Threads: [audio] never block, never allocate.

#include "WinTypes.h"

// Coefficients closer than this to their target count as there.
constexpr float kPanmixSnap = 0.00005f;

// The fader taper: gain for a fader position 0..1 (101/127 is unity, 1 is +6 dB).
float FaderTaper(float x);

// Order of the four coefficients: LL (in left to out left), LR, RL, RR.
struct StereoMatrixJob
{
    const float* in;
    float* out;
    LONG frames;
    float target[4];
    double step[4];
    float current[4];
    float s;
};

struct StereoGainsJob
{
    const float* in;
    float* out;
    LONG frames;
    float target[2];
    double step[2];
    float current[2];
    float s;
};

// left = LL*inL + RL*inR, right = LR*inL + RR*inR with the current coefficients, which glide.
void MixStereoMatrix(StereoMatrixJob* job);
// left = gL*inL, right = gR*inR; a converged unity pair writes nothing, a zero pair clears.
void MixStereoGains(StereoGainsJob* job);
// Whether MixStereoGains would leave the frames as they are: both gains still, converged and at
// unity (within the snap), whatever in and out are.
bool StereoGainsKeepFrames(const StereoGainsJob* job);

// Asks the processor check once; the mixers use SSE for their constant cases when it says yes.
void DetectSimdSupport();
