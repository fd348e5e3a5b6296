#include "Lv2StereoFrames.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

bool Lv2RunsWideVectors()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

namespace
{
// Eight frames as two registers of 128-bit halves, frames 0-1 beside 4-5 and 2-3 beside 6-7: an
// in-lane shuffle of the two picks each channel in frame order.
__attribute__((target("avx"), always_inline)) inline void SplitEight(const float* src, float* left, float* right)
{
    const __m256 frames0145 = _mm256_loadu2_m128(src + 8, src);
    const __m256 frames2367 = _mm256_loadu2_m128(src + 12, src + 4);
    _mm256_storeu_ps(left, _mm256_shuffle_ps(frames0145, frames2367, 0x88));
    _mm256_storeu_ps(right, _mm256_shuffle_ps(frames0145, frames2367, 0xDD));
}

// The reverse: the channels interleaved within each 128-bit half, each half stored at its frames.
__attribute__((target("avx"), always_inline)) inline void JoinEight(const float* left, const float* right, float* dst)
{
    const __m256 l = _mm256_loadu_ps(left);
    const __m256 r = _mm256_loadu_ps(right);
    _mm256_storeu2_m128(dst + 8, dst, _mm256_unpacklo_ps(l, r));
    _mm256_storeu2_m128(dst + 12, dst + 4, _mm256_unpackhi_ps(l, r));
}
} // namespace

__attribute__((target("avx"))) uint32_t Lv2SplitStereoWide(const float* __restrict src, float* __restrict left, float* __restrict right,
                                                           uint32_t frames)
{
    const uint32_t done = frames & ~15u;
    for (size_t i = 0; i < done; i += 16)
    {
        SplitEight(src + 2 * i, left + i, right + i);
        SplitEight(src + 2 * i + 16, left + i + 8, right + i + 8);
    }
    return done;
}

__attribute__((target("avx"))) uint32_t Lv2JoinStereoWide(const float* left, const float* right, float* __restrict dst, uint32_t frames)
{
    const uint32_t done = frames & ~15u;
    for (size_t i = 0; i < done; i += 16)
    {
        JoinEight(left + i, right + i, dst + 2 * i);
        JoinEight(left + i + 8, right + i + 8, dst + 2 * i + 16);
    }
    return done;
}

#else

bool Lv2RunsWideVectors()
{
    return false;
}

uint32_t Lv2SplitStereoWide(const float*, float*, float*, uint32_t)
{
    return 0;
}

uint32_t Lv2JoinStereoWide(const float*, const float*, float*, uint32_t)
{
    return 0;
}

#endif
