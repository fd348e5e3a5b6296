/*
 * Float loops of the mixer: scaling, adding, mono to stereo, splitting and joining of channels,
 * copying and a peak scan. The Sse-prefixed kernels need 16-byte aligned buffers in the SSE2
 * build, set flush-to-zero on entry and have plain loops as their substitute when built without
 * SSE2. The remaining routines accept unaligned buffers and choose their path at run time: 256-bit
 * groups first, then 128-bit groups, then single elements, with one index handing the position
 * from stage to stage. Flush-to-zero stays on in the calling thread afterwards.
 */
#include "SseKernels.h"

#include "CpuFeatures.h"
#include "LevelScans.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#if defined(__SSE2__)

namespace
{

inline void Prefetch(const float* p)
{
    // A prefetch is only a hint and does not fault, so the address may lie past the end of the
    // buffer.
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

// dst = src * g over q vectors, in the passes described below.
__attribute__((always_inline)) inline void ScaleVectors(float* dst, const float* src, __m128 g, UINT q)
{
    UINT v = 0;
    // Written as v + 2 < q rather than v < q - 2, which would wrap for q below 2. With q = 5 the
    // pairs start at 0 and 2 and vector 4 is left; with q = 4 one pair runs and two vectors are
    // left.
    for (; v + 2 < q; v += 2)
    {
        Prefetch(src + v * 4 + 8);
        // Both vectors are read before either is written, so dst may equal src. The aligned load
        // and store fault on an address that is not a multiple of 16.
        __m128 a = _mm_load_ps(src + v * 4);
        __m128 b = _mm_load_ps(src + v * 4 + 4);
        _mm_store_ps(dst + v * 4, _mm_mul_ps(a, g));
        _mm_store_ps(dst + v * 4 + 4, _mm_mul_ps(b, g));
    }
    for (; v < q; ++v)
        _mm_store_ps(dst + v * 4, _mm_mul_ps(_mm_load_ps(src + v * 4), g));
}

// dst += src * g over q vectors, in the passes described below.
__attribute__((always_inline)) inline void MulAddVectors(float* dst, const float* src, __m128 g, UINT q)
{
    UINT v = 0;
    for (; v + 2 < q; v += 2)
    {
        // Eight floats ahead is what the next pass reads. dst is fetched as well because it is an
        // input here, not just a target.
        Prefetch(src + v * 4 + 8);
        Prefetch(dst + v * 4 + 8);
        __m128 a = _mm_add_ps(_mm_load_ps(dst + v * 4), _mm_mul_ps(_mm_load_ps(src + v * 4), g));
        __m128 b = _mm_add_ps(_mm_load_ps(dst + v * 4 + 4), _mm_mul_ps(_mm_load_ps(src + v * 4 + 4), g));
        _mm_store_ps(dst + v * 4, a);
        _mm_store_ps(dst + v * 4 + 4, b);
    }
    // Takes the one or two vectors the paired loop leaves, with the same multiply, then add.
    for (; v < q; ++v)
        _mm_store_ps(dst + v * 4, _mm_add_ps(_mm_load_ps(dst + v * 4), _mm_mul_ps(_mm_load_ps(src + v * 4), g)));
}

} // namespace

void SetFlushToZero()
{
    // Bit 15 of MXCSR makes results too small for a normal float become zero, which avoids slow
    // denormal arithmetic as signals fade out. The OR leaves rounding mode and exception masks
    // alone. The register belongs to the thread, so each kernel sets it for whichever thread
    // calls.
    _mm_setcsr(_mm_getcsr() | 0x8000u);
}

// Every kernel: q = count / 4 vectors. The first loop takes two vectors per pass while at least
// three remain (index below q - 2), prefetching 32 bytes ahead; the second loop takes the rest one
// by one; the last count mod 4 floats go through the same operations on single lanes.

void SseScale(float* dst, const float* src, float gain, UINT count)
{
    SetFlushToZero();
    // With count 11, q is 2: floats 0 to 7 go through vectors and 8 to 10 through the single-lane
    // loop.
    const UINT q = count / 4;
    const __m128 g = _mm_set1_ps(gain);
    ScaleVectors(dst, src, g, q);
    // The single-lane forms touch one float each, so nothing past count is read or written.
    for (UINT i = q * 4; i < count; ++i)
        _mm_store_ss(dst + i, _mm_mul_ss(_mm_load_ss(src + i), g));
}

void SseAdd(float* dst, const float* src, UINT count)
{
    SetFlushToZero();
    const UINT q = count / 4;
    UINT v = 0;
    // Same pass structure as MulAddVectors without the multiply, so an add at unity gain costs no
    // multiplication.
    for (; v + 2 < q; v += 2)
    {
        Prefetch(src + v * 4 + 8);
        Prefetch(dst + v * 4 + 8);
        __m128 a = _mm_add_ps(_mm_load_ps(dst + v * 4), _mm_load_ps(src + v * 4));
        __m128 b = _mm_add_ps(_mm_load_ps(dst + v * 4 + 4), _mm_load_ps(src + v * 4 + 4));
        _mm_store_ps(dst + v * 4, a);
        _mm_store_ps(dst + v * 4 + 4, b);
    }
    for (; v < q; ++v)
        _mm_store_ps(dst + v * 4, _mm_add_ps(_mm_load_ps(dst + v * 4), _mm_load_ps(src + v * 4)));
    for (UINT i = q * 4; i < count; ++i)
        _mm_store_ss(dst + i, _mm_add_ss(_mm_load_ss(dst + i), _mm_load_ss(src + i)));
}

void SseMulAdd(float* dst, const float* src, float gain, UINT count)
{
    SetFlushToZero();
    const UINT q = count / 4;
    const __m128 g = _mm_set1_ps(gain);
    MulAddVectors(dst, src, g, q);
    for (UINT i = q * 4; i < count; ++i)
        _mm_store_ss(dst + i, _mm_add_ss(_mm_load_ss(dst + i), _mm_mul_ss(_mm_load_ss(src + i), g)));
}

void SseScaleStereo(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    SetFlushToZero();
    const UINT q = count / 4;
    // count is in floats, not frames, and src must start on a left sample: lanes 0 and 2 take the
    // left gain, lanes 1 and 3 the right.
    const __m128 g = _mm_setr_ps(gainL, gainR, gainL, gainR);
    ScaleVectors(dst, src, g, q);
    for (UINT i = q * 4; i < count; ++i)
    {
        // q * 4 is even, so the parity of i still tells the channel: after 8 vector floats, float
        // 8 is left and float 9 is right.
        const __m128 gi = _mm_set_ss((i & 1) ? gainR : gainL);
        _mm_store_ss(dst + i, _mm_mul_ss(_mm_load_ss(src + i), gi));
    }
}

void SseMulAddStereo(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    SetFlushToZero();
    const UINT q = count / 4;
    const __m128 g = _mm_setr_ps(gainL, gainR, gainL, gainR);
    MulAddVectors(dst, src, g, q);
    for (UINT i = q * 4; i < count; ++i)
    {
        // The gain follows the parity of the index, as in SseScaleStereo, so the tail continues
        // the L, R pattern of the vectors.
        const __m128 gi = _mm_set_ss((i & 1) ? gainR : gainL);
        _mm_store_ss(dst + i, _mm_add_ss(_mm_load_ss(dst + i), _mm_mul_ss(_mm_load_ss(src + i), gi)));
    }
}

void SseMonoToStereo(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    SetFlushToZero();
    const UINT q = count / 4;
    const __m128 gl = _mm_set1_ps(gainL);
    const __m128 gr = _mm_set1_ps(gainR);
    UINT v = 0;
    // count is in mono samples here and dst receives twice as many floats. dst must not overlay
    // src, because the output runs ahead of the input and would overwrite samples not yet read.
    for (; v + 2 < q; v += 2)
    {
        Prefetch(src + v * 4 + 8);
        for (UINT k = 0; k < 2; ++k)
        {
            const __m128 s = _mm_load_ps(src + (v + k) * 4);
            const __m128 l = _mm_mul_ps(s, gl);
            const __m128 r = _mm_mul_ps(s, gr);
            // The low halves interleave to l0 r0 l1 r1 and the high halves to l2 r2 l3 r3, so four
            // mono samples fill two vectors in frame order.
            _mm_store_ps(dst + (v + k) * 8, _mm_unpacklo_ps(l, r));
            _mm_store_ps(dst + (v + k) * 8 + 4, _mm_unpackhi_ps(l, r));
        }
    }
    for (; v < q; ++v)
    {
        const __m128 s = _mm_load_ps(src + v * 4);
        const __m128 l = _mm_mul_ps(s, gl);
        const __m128 r = _mm_mul_ps(s, gr);
        _mm_store_ps(dst + v * 8, _mm_unpacklo_ps(l, r));
        _mm_store_ps(dst + v * 8 + 4, _mm_unpackhi_ps(l, r));
    }
    for (UINT i = q * 4; i < count; ++i)
    {
        const __m128 s = _mm_load_ss(src + i);
        // The single-lane multiply uses lane 0 of gl and gr, which hold the same gain in every
        // lane.
        _mm_store_ss(dst + 2 * i, _mm_mul_ss(s, gl));
        _mm_store_ss(dst + 2 * i + 1, _mm_mul_ss(s, gr));
    }
}

void SseMonoToStereoAdd(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    SetFlushToZero();
    const UINT q = count / 4;
    const __m128 gl = _mm_set1_ps(gainL);
    const __m128 gr = _mm_set1_ps(gainR);
    UINT v = 0;
    for (; v + 2 < q; v += 2)
    {
        Prefetch(src + v * 4 + 8);
        // dst advances 16 floats per pass against 8 for src, so its prefetch distance is doubled
        // to stay one pass ahead.
        Prefetch(dst + v * 8 + 16);
        for (UINT k = 0; k < 2; ++k)
        {
            const __m128 s = _mm_load_ps(src + (v + k) * 4);
            const __m128 l = _mm_mul_ps(s, gl);
            const __m128 r = _mm_mul_ps(s, gr);
            float* d = dst + (v + k) * 8;
            // Each output vector is loaded, added to and stored by itself; existing stereo content
            // is kept and the panned mono signal lands on top.
            _mm_store_ps(d, _mm_add_ps(_mm_load_ps(d), _mm_unpacklo_ps(l, r)));
            _mm_store_ps(d + 4, _mm_add_ps(_mm_load_ps(d + 4), _mm_unpackhi_ps(l, r)));
        }
    }
    for (; v < q; ++v)
    {
        const __m128 s = _mm_load_ps(src + v * 4);
        const __m128 l = _mm_mul_ps(s, gl);
        const __m128 r = _mm_mul_ps(s, gr);
        float* d = dst + v * 8;
        _mm_store_ps(d, _mm_add_ps(_mm_load_ps(d), _mm_unpacklo_ps(l, r)));
        _mm_store_ps(d + 4, _mm_add_ps(_mm_load_ps(d + 4), _mm_unpackhi_ps(l, r)));
    }
    for (UINT i = q * 4; i < count; ++i)
    {
        const __m128 s = _mm_load_ss(src + i);
        // Sample i feeds floats 2i and 2i + 1, the same mapping as the vector loops, so the tail
        // joins on without a gap.
        _mm_store_ss(dst + 2 * i, _mm_add_ss(_mm_load_ss(dst + 2 * i), _mm_mul_ss(s, gl)));
        _mm_store_ss(dst + 2 * i + 1, _mm_add_ss(_mm_load_ss(dst + 2 * i + 1), _mm_mul_ss(s, gr)));
    }
}

#else // no SSE: the same operations on single floats

// Nothing to set here: this build leaves the floating-point mode as it finds it, so very small
// results may stay denormal.
void SetFlushToZero()
{
}

void SseScale(float* dst, const float* src, float gain, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        dst[i] = src[i] * gain;
}

void SseAdd(float* dst, const float* src, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        dst[i] = dst[i] + src[i];
}

void SseMulAdd(float* dst, const float* src, float gain, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        dst[i] = dst[i] + src[i] * gain;
}

void SseScaleStereo(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    // Even floats are left and odd ones right, so src must start on a left sample here too.
    for (UINT i = 0; i < count; ++i)
        dst[i] = src[i] * ((i & 1) ? gainR : gainL);
}

void SseMulAddStereo(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        dst[i] = dst[i] + src[i] * ((i & 1) ? gainR : gainL);
}

void SseMonoToStereo(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    for (UINT i = 0; i < count; ++i)
    {
        // src[i] is read again after dst[2 * i] is written, so the two buffers must not overlap.
        dst[2 * i] = src[i] * gainL;
        dst[2 * i + 1] = src[i] * gainR;
    }
}

void SseMonoToStereoAdd(float* dst, const float* src, float gainL, float gainR, UINT count)
{
    for (UINT i = 0; i < count; ++i)
    {
        dst[2 * i] = dst[2 * i] + src[i] * gainL;
        dst[2 * i + 1] = dst[2 * i + 1] + src[i] * gainR;
    }
}

#endif

#if defined(__SSE2__) && defined(__GNUC__)
namespace
{

// Whether the processor runs 256-bit float vectors: probed as the library loads, so that no mix
// call waits on a first-use guard.
const bool g_bHasAvx = [] {
    // Prepares the data that __builtin_cpu_supports reads, since a static initialiser can run very
    // early. Until this one has run the flag is zero, and callers take the 128-bit path.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

// dst[i] += src[i] over the whole groups of 8 floats; returns the number of floats done. The
// same single-precision additions as the 128-bit loop, element by element.
__attribute__((target("avx"))) UINT AddFloatsAvx(float* dst, const float* src, UINT count)
{
    // The target attribute allows 256-bit instructions in this function alone, so it may be called
    // only when g_bHasAvx is true. With count 29 it does 16, then 8, and returns 24; the caller
    // adds the last 5.
    UINT i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256 a = _mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_loadu_ps(src + i));
        const __m256 b = _mm256_add_ps(_mm256_loadu_ps(dst + i + 8), _mm256_loadu_ps(src + i + 8));
        _mm256_storeu_ps(dst + i, a);
        _mm256_storeu_ps(dst + i + 8, b);
    }
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_loadu_ps(src + i)));
    return i;
}

// Eight frames of interleaved stereo as two channel vectors: the 128-bit halves are regrouped
// (frames 0-1 with 4-5, 2-3 with 6-7) so that one in-lane shuffle picks each channel in order.
// Each kernel returns the frames it did (whole groups of eight).
__attribute__((target("avx"))) UINT SplitStereoAvx(const float* __restrict src, float* __restrict left,
                                                   float* __restrict right, UINT count)
{
    // Rounds down to a multiple of 8: 21 frames give 16. A count below 8 gives 0, and the loop
    // ends before its first pass.
    const UINT done = count & ~7u;
    for (const float* end = src + 2 * done; src != end; src += 16, left += 8, right += 8)
    {
        const __m256 a = _mm256_loadu_ps(src);
        const __m256 b = _mm256_loadu_ps(src + 8);
        // a holds frames 0 to 3 and b frames 4 to 7. Shuffling them directly would give left
        // samples 0 1 4 5 2 3 6 7, because the shuffle works within 128-bit lanes; after
        // regrouping, 0x88 picks left samples 0 to 7 and 0xDD the right ones.
        const __m256 lo = _mm256_permute2f128_ps(a, b, 0x20);
        const __m256 hi = _mm256_permute2f128_ps(a, b, 0x31);
        _mm256_storeu_ps(left, _mm256_shuffle_ps(lo, hi, 0x88));
        _mm256_storeu_ps(right, _mm256_shuffle_ps(lo, hi, 0xDD));
    }
    return done;
}

__attribute__((target("avx"))) UINT MixStereoToMonoAvx(const float* __restrict src, float* __restrict mono, UINT count)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const UINT done = count & ~7u;
    for (const float* end = src + 2 * done; src != end; src += 16, mono += 8)
    {
        const __m256 a = _mm256_loadu_ps(src);
        const __m256 b = _mm256_loadu_ps(src + 8);
        const __m256 lo = _mm256_permute2f128_ps(a, b, 0x20);
        const __m256 hi = _mm256_permute2f128_ps(a, b, 0x31);
        // Adds the pair first and halves the sum afterwards, the same order as the 128-bit and
        // single-frame loops, so a frame's result does not depend on which loop handles it.
        _mm256_storeu_ps(mono, _mm256_mul_ps(half, _mm256_add_ps(_mm256_shuffle_ps(lo, hi, 0x88), _mm256_shuffle_ps(lo, hi, 0xDD))));
    }
    return done;
}

// The two channels interleaved per 128-bit lane, then the lanes put back in frame order.
__attribute__((target("avx"))) UINT JoinStereoAvx(const float* left, const float* right, float* __restrict dst, UINT count)
{
    const UINT done = count & ~7u;
    for (const float* end = left + done; left != end; left += 8, right += 8, dst += 16)
    {
        const __m256 l = _mm256_loadu_ps(left);
        const __m256 r = _mm256_loadu_ps(right);
        // Unpacking works per lane: t0 holds frames 0 1 4 5 and t1 frames 2 3 6 7. The permutes
        // then take both low lanes for frames 0 to 3 and both high lanes for frames 4 to 7.
        const __m256 t0 = _mm256_unpacklo_ps(l, r);
        const __m256 t1 = _mm256_unpackhi_ps(l, r);
        _mm256_storeu_ps(dst, _mm256_permute2f128_ps(t0, t1, 0x20));
        _mm256_storeu_ps(dst + 8, _mm256_permute2f128_ps(t0, t1, 0x31));
    }
    return done;
}

} // namespace
#endif

// Four frames at a time in 128-bit vectors where the 256-bit kernels leave frames, then one by
// one: every path moves the same floats (and adds the same pairs), so the split of count into
// vectors changes nothing.
void SplitStereo(const float* __restrict src, float* __restrict left, float* __restrict right, UINT count)
{
    // Counts the frames finished so far. With 15 frames and AVX, the 256-bit kernel does 8, the
    // next loop 4 and the last loop 3; without SSE the last loop does all of them.
    UINT i = 0;
#if defined(__SSE2__)
    if (IsSseAvailable())
    {
#if defined(__GNUC__)
        if (g_bHasAvx)
            i = SplitStereoAvx(src, left, right, count);
#endif
        for (; i + 4 <= count; i += 4)
        {
            const __m128 a = _mm_loadu_ps(src + 2 * i);
            const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
            // A 128-bit vector has a single lane, so the shuffle picks the channels in order
            // without regrouping.
            _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, 0x88));
            _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, 0xDD));
        }
    }
#endif
    for (; i < count; ++i)
    {
        left[i] = src[2 * i];
        right[i] = src[2 * i + 1];
    }
}

void MixStereoToMono(const float* __restrict src, float* __restrict mono, UINT count)
{
    UINT i = 0;
#if defined(__SSE2__)
    if (IsSseAvailable())
    {
#if defined(__GNUC__)
        if (g_bHasAvx)
            i = MixStereoToMonoAvx(src, mono, count);
#endif
        const __m128 half = _mm_set1_ps(0.5f);
        // After the 256-bit kernel at most 7 frames remain, so this loop then runs once at most;
        // without AVX it carries the bulk.
        for (; i + 4 <= count; i += 4)
        {
            const __m128 a = _mm_loadu_ps(src + 2 * i);
            const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
            _mm_storeu_ps(mono + i, _mm_mul_ps(half, _mm_add_ps(_mm_shuffle_ps(a, b, 0x88), _mm_shuffle_ps(a, b, 0xDD))));
        }
    }
#endif
    for (; i < count; ++i)
        mono[i] = 0.5f * (src[2 * i] + src[2 * i + 1]);
}

void JoinStereo(const float* left, const float* right, float* __restrict dst, UINT count)
{
    UINT i = 0;
#if defined(__SSE2__)
    if (IsSseAvailable())
    {
#if defined(__GNUC__)
        if (g_bHasAvx)
            i = JoinStereoAvx(left, right, dst, count);
#endif
        for (; i + 4 <= count; i += 4)
        {
            const __m128 l = _mm_loadu_ps(left + i);
            const __m128 r = _mm_loadu_ps(right + i);
            // The low halves give frames i and i + 1, the high halves i + 2 and i + 3.
            _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(l, r));
        }
    }
#endif
    for (; i < count; ++i)
    {
        dst[2 * i] = left[i];
        dst[2 * i + 1] = right[i];
    }
}

void AddFloats(float* dst, const float* src, UINT count)
{
    UINT i = 0;
#if defined(__SSE2__)
    if (IsSseAvailable())
    {
#if defined(__GNUC__)
        if (g_bHasAvx)
            i = AddFloatsAvx(dst, src, count);
#endif
        // Eight floats per pass in two vectors. After AddFloatsAvx fewer than 8 remain, so this
        // loop does work only without AVX. Unlike SseAdd, it uses unaligned loads and leaves the
        // flush-to-zero mode as the thread has it.
        for (; i + 8 <= count; i += 8)
        {
            const __m128 a = _mm_add_ps(_mm_loadu_ps(dst + i), _mm_loadu_ps(src + i));
            const __m128 b = _mm_add_ps(_mm_loadu_ps(dst + i + 4), _mm_loadu_ps(src + i + 4));
            _mm_storeu_ps(dst + i, a);
            _mm_storeu_ps(dst + i + 4, b);
        }
    }
#endif
    for (; i < count; ++i)
        dst[i] = dst[i] + src[i];
}

void CopyFloats(float* dst, const float* src, UINT count)
{
    // Copying a buffer onto itself would change nothing, so it ends here along with the empty
    // copy.
    if (count == 0 || dst == src)
        return;
    if (IsSseAvailable())
    {
        // The library copy moves the same bytes with the widest moves the machine has.
        std::memmove(dst, src, static_cast<size_t>(count) * sizeof(float));
        return;
    }
    // Plain copy of 32-bit words (the bytes, not float values: NaN payloads stay as they are).
    const DWORD* s = reinterpret_cast<const DWORD*>(src);
    DWORD* d = reinterpret_cast<DWORD*>(dst);
    // The direction keeps overlapping buffers correct: with dst below src the front words are read
    // before they are overwritten. With dst one word above src a forward copy would repeat the
    // first word throughout, so that case runs from the end.
    if (d < s)
    {
        for (UINT i = 0; i < count; ++i)
            d[i] = s[i];
    }
    else
    {
        // The test happens before the decrement, so the unsigned index stops properly after 0:
        // count 3 visits 2, 1, 0.
        for (UINT i = count; i-- > 0;)
            d[i] = s[i];
    }
}

float PeakPower(const float* data, UINT frames, UINT channels)
{
    // The channels are not kept apart: all frames x channels floats go into one scan with one
    // level record, such as 512 stereo frames as 1024 floats.
    const UINT n = frames * channels;
    if (n == 0 || data == nullptr)
        return 0.0f;
    // The scan gets a fresh record starting at peak 0, so nothing carries over from earlier calls;
    // only its peak field is returned.
    CVUMeterLevel level{0.0f, 0.0f, CVUMeterLevel::kFloor};
    if (IsSseAvailable())
        ScanLevelsFloatSse(&level, 1, 1, data, n);
    else
        ScanLevelsFloat(&level, 1, 1, data, n);
    return level.peak;
}
