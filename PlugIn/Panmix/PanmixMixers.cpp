/*
 * Computes the fader's gain curve and mixes stereo blocks with two gains or a 2x2 matrix. Each
 * mixer first asks whether its coefficients are at rest: if so it takes a constant path, with SSE
 * where available, and otherwise Ramp moves them frame by frame. The coefficients live in the
 * caller's job, whose current values are updated by Ramp and must be carried into the next block.
 */
#include "PanmixMixers.h"

#include "CpuFeatures.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

float FaderTaper(float x)
{
    // Positions within 0.0001 of 101/127 give exactly 1, free of the rounding in the exponential.
    if (x >= 0.7951756f && x <= 0.7953756f)
        return 1.0f;
    double a, b;
    // The first bound passed from the top picks the piece; each is a straight line in the
    // exponent. At x = 1 it is (127 - 101) / 26 = 1, a gain of 2; at 14/127 it is -6.67, a gain of
    // about 0.0098. Zero, negative and NaN positions fail every test and give 0.
    if (x > 58.0 / 127.0)
    {
        a = 127.0 / 26.0;
        b = 101.0 / 26.0;
    }
    else if (x > 35.0 / 127.0)
    {
        a = 635.0 / 68.0;
        b = 100.0 / 17.0;
    }
    else if (x > 14.0 / 127.0)
    {
        a = 1270.0 / 63.0;
        b = 80.0 / 9.0;
    }
    else if (x > 0.0f)
    {
        a = 52.91666666666667;
        b = 12.5;
    }
    else
    {
        return 0.0f;
    }
    return static_cast<float>(std::exp2(a * x - b));
}

void DetectSimdSupport()
{
    // The answer is not kept here; the constant mixers ask again themselves.
    IsSseAvailable();
}

namespace
{
inline bool Near(float a, float b)
{
    return std::fabs(a - b) < kPanmixSnap;
}

// Whether no coefficient moves, and whether every one is within reach of its target.
template <int K>
bool IsStill(const double* step)
{
    for (int k = 0; k < K; ++k)
    {
        // An exact comparison is enough, since the core's step is exactly 0 when a block's two
        // ends are equal.
        if (step[k] != 0)
            return false;
    }
    return true;
}

template <int K>
bool AllNear(const float* c, const float* t)
{
    for (int k = 0; k < K; ++k)
    {
        if (!Near(c[k], t[k]))
            return false;
    }
    return true;
}

// The ramp of K coefficients over n frames: out = mix(frame, current) per frame, then each
// target moves by its step (unless still) and each current coefficient glides toward it; after a
// still block, coefficients within reach snap to their targets.
template <int K, class Mix>
void Ramp(LONG n, float* t, float* c, const double* step, float s, bool still, Mix mix)
{
    for (LONG i = 0; i < n; ++i)
    {
        // Mixing comes before the update, so the first frame uses the coefficients the last block
        // ended on.
        mix(i, c);
        for (int k = 0; k < K; ++k)
        {
            if (!still)
                t[k] = static_cast<float>(t[k] + step[k]);
            // Keeps the fraction s of the distance: with s = 0.5, a coefficient at 0 and a target
            // of 1 it gives 0.5, then 0.75.
            c[k] = t[k] + (c[k] - t[k]) * s;
        }
    }
    if (still)
    {
        for (int k = 0; k < K; ++k)
        {
            if (Near(c[k], t[k]))
                c[k] = t[k];
        }
    }
}

void ConstantMatrix(const float* in, float* out, LONG n, const float* t)
{
    const float LL = t[0], LR = t[1], RL = t[2], RR = t[3];
    if (IsSseAvailable())
    {
        // Lanes are paired so that one multiply gives all four products; the shuffles then line up
        // each output's two terms in the lower lanes, the only ones stored.
        const __m128 m = _mm_setr_ps(LL, RL, LR, RR);
        for (LONG i = 0; i < n; ++i)
        {
            // Loads one frame, two floats, as a single 8-byte value, which needs no alignment.
            __m128 lr = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * i)));
            __m128 v = _mm_shuffle_ps(lr, lr, _MM_SHUFFLE(1, 0, 1, 0)); // L R L R
            __m128 p = _mm_mul_ps(v, m);                                // L*LL R*RL L*LR R*RR
            __m128 a = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 0));
            __m128 b = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 1));
            _mm_store_sd(reinterpret_cast<double*>(out + 2 * i), _mm_castps_pd(_mm_add_ps(a, b)));
        }
        return;
    }
    for (LONG i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written, since out may be in.
        float l = in[2 * i], r = in[2 * i + 1];
        out[2 * i] = l * LL + r * RL;
        out[2 * i + 1] = l * LR + r * RR;
    }
}

void ConstantGains(const float* in, float* out, LONG n, float gl, float gr)
{
    LONG i = 0;
    if (IsSseAvailable())
    {
        const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
        // Two frames a step; with 5 frames the loop below does the last one, and without SSE it
        // does them all.
        for (; i + 2 <= n; i += 2)
            _mm_storeu_ps(out + 2 * i, _mm_mul_ps(_mm_loadu_ps(in + 2 * i), g));
    }
    for (; i < n; ++i)
    {
        out[2 * i] = in[2 * i] * gl;
        out[2 * i + 1] = in[2 * i + 1] * gr;
    }
}
} // namespace

void MixStereoMatrix(StereoMatrixJob* job)
{
    const float* in = job->in;
    float* out = job->out;
    const LONG n = job->frames;
    float* t = job->target;
    float* c = job->current;
    const float s = job->s;
    const bool still = IsStill<4>(job->step);
    if (still && AllNear<4>(c, t))
    {
        // Uses the targets, as the current values are within the snap of them, and leaves the
        // current values untouched.
        ConstantMatrix(in, out, n, t);
        return;
    }
    Ramp<4>(n, t, c, job->step, s, still, [in, out](LONG i, const float* k) {
        float l = in[2 * i], r = in[2 * i + 1];
        out[2 * i] = l * k[0] + r * k[2];
        out[2 * i + 1] = l * k[1] + r * k[3];
    });
}

bool StereoGainsKeepFrames(const StereoGainsJob* job)
{
    const float* c = job->current;
    // Unity is tested within the snap because the default fader, interpolated from the 256-entry
    // table, comes out near 1.00001. An inverted gain of -1 does not pass.
    return IsStill<2>(job->step) && AllNear<2>(c, job->target) && Near(c[0], 1.0f) && Near(c[1], 1.0f);
}

void MixStereoGains(StereoGainsJob* job)
{
    const float* in = job->in;
    float* out = job->out;
    const LONG n = job->frames;
    float* t = job->target;
    float* c = job->current;
    const float s = job->s;
    const bool still = IsStill<2>(job->step);
    if (still && AllNear<2>(c, t))
    {
        // Silence and unity are tried before the multiply: one clears the output, the other copies
        // it, or does nothing in place.
        if (std::fabs(t[0]) < kPanmixSnap && std::fabs(t[1]) < kPanmixSnap)
            std::memset(out, 0, static_cast<size_t>(n) * 8);
        else if (StereoGainsKeepFrames(job))
        {
            if (out != in)
                std::memcpy(out, in, static_cast<size_t>(n) * 8);
        }
        else
            ConstantGains(in, out, n, t[0], t[1]);
        return;
    }
    Ramp<2>(n, t, c, job->step, s, still, [in, out](LONG i, const float* k) {
        out[2 * i] = in[2 * i] * k[0];
        out[2 * i + 1] = in[2 * i + 1] * k[1];
    });
}
