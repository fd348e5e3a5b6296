/*
 * Measures the peak and, on request, the energy of a block of audio and folds both into the
 * caller's level records. Each scan gathers its findings in locals and hands them to Commit at the
 * end, so a record is touched once per call and keeps accumulating over successive blocks until
 * its owner resets it. The vector versions treat the block as a flat run of samples, keep even and
 * odd positions apart and merge them at the end: as left and right for stereo, as one channel for
 * mono.
 */
#include "LevelScans.h"

#include "SseKernels.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{

// Folds one channel's findings into its record.
inline void Commit(CVUMeterLevel& level, float bufferPeak, double bufferSum, bool sums)
{
    // The record holds the maximum since its last reset, so a quieter block leaves it unchanged.
    if (bufferPeak > level.peak)
        level.peak = bufferPeak;
    // Added in double and rounded to float once, so small squares are not lost one by one against
    // a large running sum.
    if (sums)
        level.sumsq = static_cast<float>(static_cast<double>(level.sumsq) + bufferSum);
}

inline int Int16Level(int lo, int hi)
{
    // The negation is done in int because 32768 does not fit in a SHORT. The callers start lo and
    // hi at 0, so lo is at most 0 and hi at least 0, and neither result can be negative.
    const int a = -lo;
    return a > hi ? a : hi;
}

inline float Square(float x)
{
    return x * x;
}

// NaN samples carry no level: comparisons with NaN are false, so they never raise a peak.
inline void MaxInto(float& acc, float v)
{
    if (v > acc)
        acc = v;
}

} // namespace

void ScanLevelsInt16(CVUMeterLevel* levels, UINT channels, DWORD flags, const SHORT* data, UINT frames)
{
    if (levels == nullptr || data == nullptr || frames == 0 || channels == 0)
        return;
    const bool sums = (flags & VU_FLAG_SUMS) != 0;
    const UINT ch = channels > 1 ? 2 : 1;
    for (UINT c = 0; c < ch; ++c)
    {
        // Starting both at 0 does not distort the level: samples 100 and 200 leave lo at 0 and hi
        // at 200, which gives level 200.
        int lo = 0, hi = 0;
        double sum = 0.0;
        for (UINT f = 0; f < frames; ++f)
        {
            const int s = data[f * ch + c];
            if (s < lo)
                lo = s;
            if (s > hi)
                hi = s;
            sum += static_cast<double>(s) * static_cast<double>(s);
        }
        Commit(levels[c], static_cast<float>(Int16Level(lo, hi)), sum, sums);
    }
}

void ScanLevelsFloat(CVUMeterLevel* levels, UINT channels, DWORD flags, const float* data, UINT frames)
{
    if (levels == nullptr || data == nullptr || frames == 0 || channels == 0)
        return;
    const bool sums = (flags & VU_FLAG_SUMS) != 0;
    const UINT ch = channels > 1 ? 2 : 1;
    for (UINT c = 0; c < ch; ++c)
    {
        float peak = 0.0f;
        double sum = 0.0;
        for (UINT f = 0; f < frames; ++f)
        {
            // Squared in double, so the peak is rounded once, when it is narrowed to float, and
            // the sum takes the unrounded square.
            const double x = data[f * ch + c];
            MaxInto(peak, static_cast<float>(x * x));
            sum += x * x;
        }
        Commit(levels[c], peak, sum, sums);
    }
}

#if defined(__SSE2__)

void ScanLevelsInt16Sse(CVUMeterLevel* levels, UINT channels, DWORD flags, const SHORT* data, UINT frames)
{
    if (levels == nullptr || data == nullptr || frames == 0 || channels == 0)
        return;
    const bool sums = (flags & VU_FLAG_SUMS) != 0;
    const UINT ch = channels > 2 ? 2 : channels;
    const UINT n = frames * ch;
    // Lane j of every 8-sample vector holds channel j & 1 for stereo (the vectors start on frame 0).
    __m128i vmax = _mm_setzero_si128();
    __m128i vmin = _mm_setzero_si128();
    __m128d sumA = _mm_setzero_pd(); // lanes (even, odd) samples
    __m128d sumB = _mm_setzero_pd();
    UINT i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Minimum and maximum are tracked separately because the absolute value of -32768 does not
        // fit in a 16-bit lane.
        vmax = _mm_max_epi16(vmax, x);
        vmin = _mm_min_epi16(vmin, x);
        if (sums)
        {
            // Sign extension: unpacking x with itself puts each sample in both halves of a 32-bit
            // lane, and the arithmetic shift keeps the upper copy. For -3 the lane 0xFFFDFFFD
            // becomes -3.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
            // A double vector holds two samples, so eight samples need four of them: d0 takes
            // samples 0 and 1, d3 samples 6 and 7. The even sample is in the low lane each time,
            // which keeps the channels apart.
            const __m128d d0 = _mm_cvtepi32_pd(lo);
            const __m128d d1 = _mm_cvtepi32_pd(_mm_srli_si128(lo, 8));
            const __m128d d2 = _mm_cvtepi32_pd(hi);
            const __m128d d3 = _mm_cvtepi32_pd(_mm_srli_si128(hi, 8));
            // Squares of 16-bit values are exact in double, and so are their sums here.
            sumA = _mm_add_pd(sumA, _mm_add_pd(_mm_mul_pd(d0, d0), _mm_mul_pd(d1, d1)));
            sumB = _mm_add_pd(sumB, _mm_add_pd(_mm_mul_pd(d2, d2), _mm_mul_pd(d3, d3)));
        }
    }
    alignas(16) SHORT mx[8];
    alignas(16) SHORT mn[8];
    alignas(16) double sa[2];
    alignas(16) double sb[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(mx), vmax);
    _mm_store_si128(reinterpret_cast<__m128i*>(mn), vmin);
    _mm_store_pd(sa, sumA);
    _mm_store_pd(sb, sumB);
    int hi[2] = {0, 0}, lo[2] = {0, 0};
    double sum[2] = {sa[0] + sb[0], sa[1] + sb[1]};
    // Lanes 0, 2, 4 and 6 belong to even samples, the others to odd ones.
    for (UINT j = 0; j < 8; ++j)
    {
        const UINT c = j & 1;
        if (mx[j] > hi[c])
            hi[c] = mx[j];
        if (mn[j] < lo[c])
            lo[c] = mn[j];
    }
    // Up to seven samples are left. The vector loop stops at a multiple of 8, so i & 1 still names
    // the channel. With 5 stereo frames n is 10, and samples 8 and 9 go to left and right.
    for (; i < n; ++i)
    {
        const UINT c = i & 1;
        const int s = data[i];
        if (s > hi[c])
            hi[c] = s;
        if (s < lo[c])
            lo[c] = s;
        sum[c] += static_cast<double>(s) * static_cast<double>(s);
    }
    // For mono, even and odd samples are the same channel, so both halves are merged before the
    // commit.
    if (ch == 1)
    {
        Commit(levels[0], static_cast<float>(Int16Level(lo[0] < lo[1] ? lo[0] : lo[1], hi[0] > hi[1] ? hi[0] : hi[1])),
               sum[0] + sum[1], sums);
    }
    else
    {
        Commit(levels[0], static_cast<float>(Int16Level(lo[0], hi[0])), sum[0], sums);
        Commit(levels[1], static_cast<float>(Int16Level(lo[1], hi[1])), sum[1], sums);
    }
}

void ScanLevelsFloatSse(CVUMeterLevel* levels, UINT channels, DWORD flags, const float* data, UINT frames)
{
    if (levels == nullptr || data == nullptr || frames == 0 || channels == 0)
        return;
    SetFlushToZero();
    const bool sums = (flags & VU_FLAG_SUMS) != 0;
    const UINT ch = channels > 2 ? 2 : channels;
    const UINT n = frames * ch;
    // Lane maxima and minima of x, squared at the end (x squared is monotonic in |x|, so the peak
    // equals the plain scan's). The operand order drops NaN lanes: max_ps answers its second
    // operand when either is NaN.
    __m128 vmax = _mm_setzero_ps();
    __m128 vmin = _mm_setzero_ps();
    __m128d sumA = _mm_setzero_pd();
    __m128d sumB = _mm_setzero_pd();
    UINT i = 0;
    // Two loops keep the test for sums out of the loop body and spare peak-only scans the
    // conversion to double.
    if (sums)
    {
        for (; i + 8 <= n; i += 8)
        {
            const __m128 a = _mm_loadu_ps(data + i);
            const __m128 b = _mm_loadu_ps(data + i + 4);
            vmax = _mm_max_ps(a, vmax);
            vmin = _mm_min_ps(a, vmin);
            vmax = _mm_max_ps(b, vmax);
            vmin = _mm_min_ps(b, vmin);
            const __m128d a0 = _mm_cvtps_pd(a);
            // Conversion to double reads the two low lanes only, so movehl first brings the upper
            // pair down.
            const __m128d a1 = _mm_cvtps_pd(_mm_movehl_ps(a, a));
            const __m128d b0 = _mm_cvtps_pd(b);
            const __m128d b1 = _mm_cvtps_pd(_mm_movehl_ps(b, b));
            sumA = _mm_add_pd(sumA, _mm_add_pd(_mm_mul_pd(a0, a0), _mm_mul_pd(b0, b0)));
            sumB = _mm_add_pd(sumB, _mm_add_pd(_mm_mul_pd(a1, a1), _mm_mul_pd(b1, b1)));
        }
    }
    else
    {
        for (; i + 8 <= n; i += 8)
        {
            const __m128 a = _mm_loadu_ps(data + i);
            const __m128 b = _mm_loadu_ps(data + i + 4);
            vmax = _mm_max_ps(a, vmax);
            vmin = _mm_min_ps(a, vmin);
            vmax = _mm_max_ps(b, vmax);
            vmin = _mm_min_ps(b, vmin);
        }
    }
    alignas(16) float mx[4];
    alignas(16) float mn[4];
    alignas(16) double sa[2];
    alignas(16) double sb[2];
    _mm_store_ps(mx, vmax);
    _mm_store_ps(mn, vmin);
    _mm_store_pd(sa, sumA);
    _mm_store_pd(sb, sumB);
    float peak[2] = {0.0f, 0.0f};
    double sum[2] = {sa[0] + sb[0], sa[1] + sb[1]};
    for (UINT j = 0; j < 4; ++j)
    {
        // The lowest sample can be the loudest: a maximum of 0.5 and a minimum of -0.8 give the
        // peak 0.64, from the minimum.
        MaxInto(peak[j & 1], Square(mx[j]));
        MaxInto(peak[j & 1], Square(mn[j]));
    }
    for (; i < n; ++i)
    {
        const double x = data[i];
        MaxInto(peak[i & 1], static_cast<float>(x * x));
        sum[i & 1] += x * x;
    }
    if (ch == 1)
    {
        Commit(levels[0], peak[0] > peak[1] ? peak[0] : peak[1], sum[0] + sum[1], sums);
    }
    else
    {
        Commit(levels[0], peak[0], sum[0], sums);
        Commit(levels[1], peak[1], sum[1], sums);
    }
}

#else

// Without SSE2 the vector names forward to the plain loops, so callers need no build switch of
// their own.
void ScanLevelsInt16Sse(CVUMeterLevel* levels, UINT channels, DWORD flags, const SHORT* data, UINT frames)
{
    ScanLevelsInt16(levels, channels > 2 ? 2 : channels, flags, data, frames);
}

void ScanLevelsFloatSse(CVUMeterLevel* levels, UINT channels, DWORD flags, const float* data, UINT frames)
{
    ScanLevelsFloat(levels, channels > 2 ? 2 : channels, flags, data, frames);
}

#endif
