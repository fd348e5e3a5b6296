/*
 * Splits interleaved stereo into two channel buffers and joins them again, in AVX-512, AVX2 and
 * plain versions. Lv2WidestStereoKernels tests the widths from the widest down and returns a pair
 * of function pointers. The vector functions carry their own target attributes, so the rest of the
 * program needs no such processor, but they may be called only where Lv2RunsVectorWidth says yes.
 * Each works through blocks of 32 frames, then uses the bits of the frame count to pick the
 * smaller steps, then treats the tail.
 */
#include "Lv2StereoFrames.h"

#include "SseKernels.h"

#include <initializer_list>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace
{
// 512-bit vectors: sixteen frames are two registers of interleaved samples and one register per
// channel; a two-source permute picks either way. A block's last frames (fewer than sixteen) go
// through masked loads and stores, which touch no memory beyond the frames.
__attribute__((target("avx512f"), always_inline)) inline __m512i EvenLanes()
{
    // Indices 0 to 15 pick from the permute's first source and 16 to 31 from its second. The even
    // ones are the left samples; Split512 adds 1 to each for the right.
    return _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

// Index 0 is left[0] and 16 is right[0], so this order interleaves frames 0 to 7. Adding 8 to each
// index gives frames 8 to 15.
__attribute__((target("avx512f"), always_inline)) inline __m512i LowFrames()
{
    return _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}

// Reads 32 floats and writes 16 to each channel. The loads and stores are the unaligned kind, so
// the buffers need no special alignment.
__attribute__((target("avx512f"), always_inline)) inline void Split16(const float* src, float* left, float* right, __m512i even,
                                                                     __m512i odd)
{
    const __m512 a = _mm512_loadu_ps(src);
    const __m512 b = _mm512_loadu_ps(src + 16);
    _mm512_storeu_ps(left, _mm512_permutex2var_ps(a, even, b));
    _mm512_storeu_ps(right, _mm512_permutex2var_ps(a, odd, b));
}

__attribute__((target("avx512f"), always_inline)) inline void Join16(const float* left, const float* right, float* dst, __m512i low,
                                                                    __m512i high)
{
    const __m512 l = _mm512_loadu_ps(left);
    const __m512 r = _mm512_loadu_ps(right);
    _mm512_storeu_ps(dst, _mm512_permutex2var_ps(l, low, r));
    _mm512_storeu_ps(dst + 16, _mm512_permutex2var_ps(l, high, r));
}

// Thirty-two and then sixteen frames at a time, then the rest masked. Loops index by frame in a
// size_t, so that one counter addresses the frames (8 bytes each) and the channels (4 bytes) alike.
__attribute__((target("avx512f"))) void Split512(const float* __restrict src, float* __restrict left, float* __restrict right,
                                                 uint32_t frames)
{
    const __m512i even = EvenLanes();
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    // Rounds down to a multiple of 32. For 55 frames the loop does 32, the test of bit 16 does 16
    // more, and 7 are left for the masks.
    const size_t pairs = frames & ~31u;
    size_t whole = 0;
    for (; whole < pairs; whole += 32)
    {
        Split16(src + 2 * whole, left + whole, right + whole, even, odd);
        Split16(src + 2 * whole + 32, left + whole + 16, right + whole + 16, even, odd);
    }
    if (frames & 16u)
    {
        Split16(src + 2 * whole, left + whole, right + whole, even, odd);
        whole += 16;
    }
    const uint32_t rest = frames & 15u;
    if (rest != 0)
    {
        // One bit per sample, two per frame. With rest = 10 this is 0xFFFFF: the first load takes
        // all 16 samples, the second the remaining 4 (mask 0xF), and the channel mask is 0x3FF. As
        // rest is at most 15, the shift stays at 30 or below.
        const uint32_t samples = (1u << (2 * rest)) - 1;
        const __m512 a = _mm512_maskz_loadu_ps(static_cast<__mmask16>(samples), src + 2 * whole);
        const __m512 b = _mm512_maskz_loadu_ps(static_cast<__mmask16>(samples >> 16), src + 2 * whole + 16);
        const __mmask16 channel = static_cast<__mmask16>((1u << rest) - 1);
        _mm512_mask_storeu_ps(left + whole, channel, _mm512_permutex2var_ps(a, even, b));
        _mm512_mask_storeu_ps(right + whole, channel, _mm512_permutex2var_ps(a, odd, b));
    }
}

// The reverse of Split512, with the same steps of 32, 16 and a masked rest.
__attribute__((target("avx512f"))) void Join512(const float* left, const float* right, float* __restrict dst, uint32_t frames)
{
    const __m512i low = LowFrames();
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
    const size_t pairs = frames & ~31u;
    size_t whole = 0;
    for (; whole < pairs; whole += 32)
    {
        Join16(left + whole, right + whole, dst + 2 * whole, low, high);
        Join16(left + whole + 16, right + whole + 16, dst + 2 * whole + 32, low, high);
    }
    if (frames & 16u)
    {
        Join16(left + whole, right + whole, dst + 2 * whole, low, high);
        whole += 16;
    }
    const uint32_t rest = frames & 15u;
    if (rest != 0)
    {
        // The masks change places against the split: the channel mask guards the loads and the
        // sample mask the stores. With rest = 3 they are 0x7 and 0x3F, and the second store has an
        // empty mask and writes nothing.
        const __mmask16 channel = static_cast<__mmask16>((1u << rest) - 1);
        const uint32_t samples = (1u << (2 * rest)) - 1;
        const __m512 l = _mm512_maskz_loadu_ps(channel, left + whole);
        const __m512 r = _mm512_maskz_loadu_ps(channel, right + whole);
        _mm512_mask_storeu_ps(dst + 2 * whole, static_cast<__mmask16>(samples), _mm512_permutex2var_ps(l, low, r));
        _mm512_mask_storeu_ps(dst + 2 * whole + 16, static_cast<__mmask16>(samples >> 16), _mm512_permutex2var_ps(l, high, r));
    }
}

// 256-bit vectors, thirty-two, then sixteen, then eight frames at a time; the last frames (fewer
// than eight) go through the plain kernels. Split: a permute within each register gathers four frames' left
// samples in its low half and their right samples in its high half; the halves of two such
// registers make the channels. Join: each channel's pairs of samples 0-1, 4-5, 2-3, 6-7 put in
// that order make the in-lane unpacks give frames 0-3 and 4-7 whole.
__attribute__((target("avx2"), always_inline)) inline void Split8(const float* src, float* left, float* right, __m256i halves)
{
    // After the permute a holds L0 L1 L2 L3 R0 R1 R2 R3 and b the same for frames 4 to 7. Selector
    // 0x20 joins the two low halves into L0 to L7, and 0x31 the two high halves into R0 to R7.
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src), halves);
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src + 8), halves);
    _mm256_storeu_ps(left, _mm256_permute2f128_ps(a, b, 0x20));
    _mm256_storeu_ps(right, _mm256_permute2f128_ps(a, b, 0x31));
}

__attribute__((target("avx2"), always_inline)) inline void Join8(const float* left, const float* right, float* dst)
{
    // 0xD8 orders the 64-bit pairs 0, 2, 1, 3, so l becomes L0 L1 L4 L5 L2 L3 L6 L7. Without it
    // the low unpack would give frames 0, 1, 4, 5 instead of 0 to 3. The casts change the type,
    // not the bits.
    const __m256 l = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(left)), 0xD8));
    const __m256 r = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(right)), 0xD8));
    _mm256_storeu_ps(dst, _mm256_unpacklo_ps(l, r));
    _mm256_storeu_ps(dst + 8, _mm256_unpackhi_ps(l, r));
}

__attribute__((target("avx2"))) void Split256(const float* __restrict src, float* __restrict left, float* __restrict right,
                                              uint32_t frames)
{
    const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const size_t thirtyTwos = frames & ~31u;
    size_t i = 0;
    for (; i < thirtyTwos; i += 32)
    {
        Split8(src + 2 * i, left + i, right + i, halves);
        Split8(src + 2 * i + 16, left + i + 8, right + i + 8, halves);
        Split8(src + 2 * i + 32, left + i + 16, right + i + 16, halves);
        Split8(src + 2 * i + 48, left + i + 24, right + i + 24, halves);
    }
    // At most 31 frames are left here, so bits 16 and 8 of the count tell which steps remain: 61
    // frames are 32 + 16 + 8, and the last 5 go to SplitStereo.
    if (frames & 16u)
    {
        Split8(src + 2 * i, left + i, right + i, halves);
        Split8(src + 2 * i + 16, left + i + 8, right + i + 8, halves);
        i += 16;
    }
    if (frames & 8u)
    {
        Split8(src + 2 * i, left + i, right + i, halves);
        i += 8;
    }
    if (i < frames)
        SplitStereo(src + 2 * i, left + i, right + i, frames - static_cast<uint32_t>(i));
}

__attribute__((target("avx2"))) void Join256(const float* left, const float* right, float* __restrict dst, uint32_t frames)
{
    const size_t thirtyTwos = frames & ~31u;
    size_t i = 0;
    for (; i < thirtyTwos; i += 32)
    {
        Join8(left + i, right + i, dst + 2 * i);
        Join8(left + i + 8, right + i + 8, dst + 2 * i + 16);
        Join8(left + i + 16, right + i + 16, dst + 2 * i + 32);
        Join8(left + i + 24, right + i + 24, dst + 2 * i + 48);
    }
    if (frames & 16u)
    {
        Join8(left + i, right + i, dst + 2 * i);
        Join8(left + i + 8, right + i + 8, dst + 2 * i + 16);
        i += 16;
    }
    if (frames & 8u)
    {
        Join8(left + i, right + i, dst + 2 * i);
        i += 8;
    }
    // Skipped when the count is a multiple of 8, so JoinStereo is not called for zero frames.
    if (i < frames)
        JoinStereo(left + i, right + i, dst + 2 * i, frames - static_cast<uint32_t>(i));
}
} // namespace

bool Lv2RunsVectorWidth(Lv2VectorWidth width)
{
    // Fills the data __builtin_cpu_supports reads, so the answer holds even when asked while
    // static constructors are still running.
    __builtin_cpu_init();
    switch (width)
    {
    case Lv2VectorWidth::Bits512:
        // The foundation set is enough: the 512-bit kernels use no instruction from the other
        // AVX-512 extensions.
        return __builtin_cpu_supports("avx512f") != 0;
    case Lv2VectorWidth::Bits256:
        return __builtin_cpu_supports("avx2") != 0;
    case Lv2VectorWidth::Plain:
        break;
    }
    return true;
}

// Hands out the pointers without a test; calling a kernel the processor cannot run ends in an
// illegal instruction.
Lv2StereoKernels Lv2StereoKernelsOf(Lv2VectorWidth width)
{
    switch (width)
    {
    case Lv2VectorWidth::Bits512:
        return {&Split512, &Join512};
    case Lv2VectorWidth::Bits256:
        return {&Split256, &Join256};
    case Lv2VectorWidth::Plain:
        break;
    }
    return {&SplitStereo, &JoinStereo};
}

#else

// Without the x86-64 vector code the plain kernels are the one choice, so the wider widths are
// refused.
bool Lv2RunsVectorWidth(Lv2VectorWidth width)
{
    return width == Lv2VectorWidth::Plain;
}

Lv2StereoKernels Lv2StereoKernelsOf(Lv2VectorWidth)
{
    return {&SplitStereo, &JoinStereo};
}

#endif

Lv2StereoKernels Lv2WidestStereoKernels()
{
    // A function-local static: the first call runs the test, also when several threads arrive
    // together, and later calls copy the two pointers.
    static const Lv2StereoKernels kernels = [] {
        // Widest first, because the first width that runs is taken.
        for (Lv2VectorWidth width : {Lv2VectorWidth::Bits512, Lv2VectorWidth::Bits256})
            if (Lv2RunsVectorWidth(width))
                return Lv2StereoKernelsOf(width);
        return Lv2StereoKernelsOf(Lv2VectorWidth::Plain);
    }();
    return kernels;
}
