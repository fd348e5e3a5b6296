#include "SPeakFold.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PEAK_FOLD_SSE41 1
#endif

namespace
{
// Off in tests only (SPeakFold::SetVectorPaths).
std::atomic<bool> g_bVectorPaths{true};

// A sample of each width, compared in its own type (ordered as its left-justified value)
// and widened to the left-justified 32-bit value.
template <int Bytes>
struct SSampleForm;
// 8-bit samples are unsigned: flipping the top bit gives the signed value.
template <>
struct SSampleForm<1>
{
    using T = INT8;
    static T Load(const BYTE* p) { return static_cast<T>(p[0] ^ 0x80); }
    static INT32 Wide(T v) { return static_cast<INT32>(static_cast<UINT32>(static_cast<UINT8>(v)) << 24); }
};
template <>
struct SSampleForm<2>
{
    using T = INT16;
    static T Load(const BYTE* p)
    {
        T v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static INT32 Wide(T v) { return static_cast<INT32>(static_cast<UINT32>(static_cast<UINT16>(v)) << 16); }
};
template <>
struct SSampleForm<3>
{
    using T = INT32;
    static T Load(const BYTE* p)
    {
        return static_cast<T>(static_cast<UINT32>(p[0]) << 8 | static_cast<UINT32>(p[1]) << 16 | static_cast<UINT32>(p[2]) << 24);
    }
    static INT32 Wide(T v) { return v; }
};
template <>
struct SSampleForm<4>
{
    using T = INT32;
    static T Load(const BYTE* p)
    {
        T v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static INT32 Wide(T v) { return v; }
};

// The extremes of a run of frames per kept channel (left-justified), every channel in one pass
// over the samples as they lie: when a frame's samples divide sixteen, lane j of sixteen takes
// the samples of channel j % samples per frame; else frame by frame. Fixed is the samples per
// frame when known at compile time, else 0.
template <int Bytes, int Fixed>
void Lanes(const BYTE* p, LONGLONG frames, int samplesPerFrame, int channels, INT32* lo32, INT32* hi32)
{
    using F = SSampleForm<Bytes>;
    using T = typename F::T;
    constexpr int kLanes = 16;
    if constexpr (Fixed != 0)
        samplesPerFrame = Fixed;
    if (kLanes % samplesPerFrame == 0)
    {
        const LONGLONG n = frames * samplesPerFrame;
        T lo[kLanes];
        T hi[kLanes];
        for (int j = 0; j < kLanes; ++j)
        {
            lo[j] = std::numeric_limits<T>::max();
            hi[j] = std::numeric_limits<T>::min();
        }
        LONGLONG i = 0;
        for (; i + kLanes <= n; i += kLanes)
        {
            const BYTE* q = p + i * Bytes;
            for (int j = 0; j < kLanes; ++j)
            {
                const T v = F::Load(q + j * Bytes);
                lo[j] = std::min(lo[j], v);
                hi[j] = std::max(hi[j], v);
            }
        }
        for (; i < n; ++i)
        {
            const T v = F::Load(p + i * Bytes);
            const int j = static_cast<int>(i % kLanes);
            lo[j] = std::min(lo[j], v);
            hi[j] = std::max(hi[j], v);
        }
        // Halving keeps each lane's channel (the samples per frame, a power of two here,
        // divide every width), down to one lane per channel. Every channel has a sample in
        // the run, so no lane left at its start decides.
        for (int w = kLanes / 2; w >= samplesPerFrame; w /= 2)
        {
            for (int j = 0; j < w; ++j)
            {
                lo[j] = std::min(lo[j], lo[j + w]);
                hi[j] = std::max(hi[j], hi[j + w]);
            }
        }
        for (int c = 0; c < channels; ++c)
        {
            lo32[c] = F::Wide(lo[c]);
            hi32[c] = F::Wide(hi[c]);
        }
        return;
    }
    T lo[2] = {std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};
    T hi[2] = {std::numeric_limits<T>::min(), std::numeric_limits<T>::min()};
    const LONGLONG stride = static_cast<LONGLONG>(Bytes) * samplesPerFrame;
    for (LONGLONG f = 0; f < frames; ++f, p += stride)
    {
        for (int c = 0; c < channels; ++c)
        {
            const T v = F::Load(p + c * Bytes);
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
    for (int c = 0; c < channels; ++c)
    {
        lo32[c] = F::Wide(lo[c]);
        hi32[c] = F::Wide(hi[c]);
    }
}

#if defined(__SSE2__)
// 16-bit samples, Spf (1 or 2) to a frame, with SSE2 minima and maxima: lane j of eight holds
// channel j % Spf, as Spf divides eight; the lanes are halved down to one per channel.
template <int Spf>
void Lanes16(const BYTE* p, LONGLONG frames, INT32* lo32, INT32* hi32)
{
    const LONGLONG n = frames * Spf;
    __m128i lo0 = _mm_set1_epi16(std::numeric_limits<INT16>::max());
    __m128i hi0 = _mm_set1_epi16(std::numeric_limits<INT16>::min());
    __m128i lo1 = lo0;
    __m128i hi1 = hi0;
    LONGLONG i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
        lo0 = _mm_min_epi16(lo0, a);
        hi0 = _mm_max_epi16(hi0, a);
        lo1 = _mm_min_epi16(lo1, b);
        hi1 = _mm_max_epi16(hi1, b);
    }
    if (i + 8 <= n)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        lo0 = _mm_min_epi16(lo0, a);
        hi0 = _mm_max_epi16(hi0, a);
        i += 8;
    }
    lo0 = _mm_min_epi16(lo0, lo1);
    hi0 = _mm_max_epi16(hi0, hi1);
    lo0 = _mm_min_epi16(lo0, _mm_srli_si128(lo0, 8));
    hi0 = _mm_max_epi16(hi0, _mm_srli_si128(hi0, 8));
    lo0 = _mm_min_epi16(lo0, _mm_srli_si128(lo0, 4));
    hi0 = _mm_max_epi16(hi0, _mm_srli_si128(hi0, 4));
    if constexpr (Spf == 1)
    {
        lo0 = _mm_min_epi16(lo0, _mm_srli_si128(lo0, 2));
        hi0 = _mm_max_epi16(hi0, _mm_srli_si128(hi0, 2));
    }
    INT16 lo[8];
    INT16 hi[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), lo0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), hi0);
    // The samples after the last whole vector: i is a multiple of eight, so sample i is of
    // channel i % Spf.
    for (; i < n; ++i)
    {
        INT16 v;
        std::memcpy(&v, p + 2 * i, 2);
        const int c = static_cast<int>(i % Spf);
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
    }
    for (int c = 0; c < Spf; ++c)
    {
        lo32[c] = SSampleForm<2>::Wide(lo[c]);
        hi32[c] = SSampleForm<2>::Wide(hi[c]);
    }
}
#endif

// Packed 24-bit samples, Spf (1 or 2) to a frame: each sample read as the 32-bit word at its
// first byte shifted up by 8 (its fourth byte, the next sample's first, drops out), but for the
// run's last one or two samples, read in their three bytes so that nothing past the run is
// touched.
template <int Spf>
void Lanes24(const BYTE* p, LONGLONG frames, INT32* lo32, INT32* hi32)
{
    const LONGLONG n = frames * Spf;
    INT32 lo[2] = {std::numeric_limits<INT32>::max(), std::numeric_limits<INT32>::max()};
    INT32 hi[2] = {std::numeric_limits<INT32>::min(), std::numeric_limits<INT32>::min()};
    // Two samples a step, each of its channel (mono: two partial extremes of the one channel).
    LONGLONG i = 0;
    for (; i + 2 < n; i += 2)
    {
        UINT32 u0;
        UINT32 u1;
        std::memcpy(&u0, p + 3 * i, 4);
        std::memcpy(&u1, p + 3 * i + 3, 4);
        const auto v0 = static_cast<INT32>(u0 << 8);
        const auto v1 = static_cast<INT32>(u1 << 8);
        lo[0] = std::min(lo[0], v0);
        hi[0] = std::max(hi[0], v0);
        lo[1] = std::min(lo[1], v1);
        hi[1] = std::max(hi[1], v1);
    }
    for (; i < n; ++i)
    {
        const INT32 v = SSampleForm<3>::Load(p + 3 * i);
        const int j = static_cast<int>(i & 1);
        lo[j] = std::min(lo[j], v);
        hi[j] = std::max(hi[j], v);
    }
    if constexpr (Spf == 1)
    {
        lo[0] = std::min(lo[0], lo[1]);
        hi[0] = std::max(hi[0], hi[1]);
    }
    for (int c = 0; c < Spf; ++c)
    {
        lo32[c] = lo[c];
        hi32[c] = hi[c];
    }
}

#if defined(PEAK_FOLD_SSE41)
// As Lanes24, four samples at a time where the processor has SSSE3 and SSE4.1: twelve bytes
// of the sixteen loaded become four left-justified 32-bit lanes (one shuffle), lane j of
// channel j % Spf; loads stay inside the run (the last whole vector needs four bytes after its
// twelve), the rest goes sample by sample.
template <int Spf>
__attribute__((target("ssse3,sse4.1"))) void Lanes24Sse41(const BYTE* p, LONGLONG frames, INT32* lo32, INT32* hi32)
{
    const LONGLONG n = frames * Spf;
    const __m128i shuffle = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    __m128i lo0 = _mm_set1_epi32(std::numeric_limits<INT32>::max());
    __m128i hi0 = _mm_set1_epi32(std::numeric_limits<INT32>::min());
    __m128i lo1 = lo0;
    __m128i hi1 = hi0;
    LONGLONG i = 0;
    for (; 3 * (i + 8) + 4 <= 3 * n; i += 8)
    {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i)), shuffle);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i + 12)), shuffle);
        lo0 = _mm_min_epi32(lo0, a);
        hi0 = _mm_max_epi32(hi0, a);
        lo1 = _mm_min_epi32(lo1, b);
        hi1 = _mm_max_epi32(hi1, b);
    }
    lo0 = _mm_min_epi32(lo0, lo1);
    hi0 = _mm_max_epi32(hi0, hi1);
    lo0 = _mm_min_epi32(lo0, _mm_srli_si128(lo0, 8));
    hi0 = _mm_max_epi32(hi0, _mm_srli_si128(hi0, 8));
    if constexpr (Spf == 1)
    {
        lo0 = _mm_min_epi32(lo0, _mm_srli_si128(lo0, 4));
        hi0 = _mm_max_epi32(hi0, _mm_srli_si128(hi0, 4));
    }
    INT32 lo[4];
    INT32 hi[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), lo0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), hi0);
    // i is a multiple of eight: sample i is of channel i % Spf.
    for (; i < n; ++i)
    {
        const INT32 v = SSampleForm<3>::Load(p + 3 * i);
        const int c = static_cast<int>(i % Spf);
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
    }
    for (int c = 0; c < Spf; ++c)
    {
        lo32[c] = lo[c];
        hi32[c] = hi[c];
    }
}

bool HasSse41()
{
    static const bool s_bHas = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return s_bHas;
}
#endif

template <int Spf>
void Fold24(const BYTE* p, LONGLONG frames, INT32* lo32, INT32* hi32)
{
#if defined(PEAK_FOLD_SSE41)
    if (HasSse41() && g_bVectorPaths.load(std::memory_order_relaxed))
    {
        Lanes24Sse41<Spf>(p, frames, lo32, hi32);
        return;
    }
#endif
    Lanes24<Spf>(p, frames, lo32, hi32);
}
} // namespace

void SPeakFold::SetVectorPaths(bool bUse)
{
    g_bVectorPaths.store(bUse, std::memory_order_relaxed);
}

void SPeakFold::Start(LONGLONG n, LONGLONG p, int ch, EPairKind k, BYTE* o, BYTE* e)
{
    countdown = n;
    step = n;
    decrement = p;
    channels = ch;
    kind = k;
    out = o;
    end = e;
    overflow = false;
    Empty();
}

void SPeakFold::Empty()
{
    mn[0] = mn[1] = INT_MAX;
    mx[0] = mx[1] = INT_MIN;
}

bool SPeakFold::Store(bool bMove)
{
    const int cb = PairBytes(kind);
    if (!out || out + cb > end)
    {
        overflow = overflow || bMove;
        return false;
    }
    if (kind == kMono16)
    {
        const INT16 v[2] = {static_cast<INT16>(mn[0] >> 16), static_cast<INT16>(mx[0] >> 16)};
        std::memcpy(out, v, 4);
    }
    else if (kind == kMono32)
    {
        const INT32 v[2] = {mn[0], mx[0]};
        std::memcpy(out, v, 8);
    }
    else
    {
        const INT16 v[4] = {static_cast<INT16>(mn[0] >> 16), static_cast<INT16>(mn[1] >> 16), static_cast<INT16>(mx[0] >> 16),
                            static_cast<INT16>(mx[1] >> 16)};
        std::memcpy(out, v, 8);
    }
    if (bMove)
        out += cb;
    return true;
}

void SPeakFold::Decode(const BYTE* p, EPairKind kind, INT32* lo, INT32* hi)
{
    if (kind == kMono32)
    {
        std::memcpy(&lo[0], p, 4);
        std::memcpy(&hi[0], p + 4, 4);
        return;
    }
    INT16 v[4] = {};
    std::memcpy(v, p, static_cast<size_t>(PairBytes(kind)));
    const int channels = kind == kMono16 ? 1 : 2;
    for (int c = 0; c < channels; ++c)
    {
        lo[c] = static_cast<INT32>(static_cast<UINT32>(static_cast<UINT16>(v[c])) << 16);
        hi[c] = static_cast<INT32>(static_cast<UINT32>(static_cast<UINT16>(v[channels + c])) << 16);
    }
}

void SPeakFold::Continue()
{
    if (out && out + PairBytes(kind) <= end)
        Decode(out, kind, mn, mx);
}

void SPeakFold::Close()
{
    do
    {
        Store(true);
        countdown += step;
    } while (countdown <= decrement && step > 0);
    Empty();
}

void SPeakFold::EndFrame()
{
    if (countdown <= decrement)
        Close();
    countdown -= decrement;
}

INT32 SPeakFold::Sample(const BYTE* p, int bytesPerSample)
{
    INT32 v = 0;
    if (bytesPerSample == 2)
        v = static_cast<INT32>(static_cast<UINT32>(p[0] | p[1] << 8) << 16);
    else if (bytesPerSample == 3)
        v = static_cast<INT32>(static_cast<UINT32>(p[0] << 8 | p[1] << 16 | p[2] << 24));
    else if (bytesPerSample == 4)
        std::memcpy(&v, p, 4);
    else
        v = static_cast<INT32>(static_cast<UINT32>((p[0] ^ 0x80) & 0xFF) << 24);
    return v;
}

void SPeakFold::Frames(const BYTE* p, LONG frames, int bytesPerSample, int samplesPerFrame)
{
    samplesPerFrame = std::max(samplesPerFrame, channels);
    const LONGLONG stride = static_cast<LONGLONG>(bytesPerSample) * samplesPerFrame;
    LONGLONG f = 0;
    while (f < frames)
    {
        // Frames up to and including the one that closes the open pair: the first frame k of
        // the run with countdown - k P <= P.
        const LONGLONG untilClose = countdown <= decrement ? 1 : (countdown - decrement + decrement - 1) / decrement + 1;
        const LONGLONG run = std::min<LONGLONG>(untilClose, frames - f);
        Run(p + f * stride, run, bytesPerSample, samplesPerFrame);
        f += run;
        if (run == untilClose)
            Close();
        countdown -= decrement * run;
    }
}

void SPeakFold::Run(const BYTE* p, LONGLONG frames, int bytesPerSample, int samplesPerFrame)
{
    if (frames <= 0)
        return;
    INT32 lo[2] = {INT_MAX, INT_MAX};
    INT32 hi[2] = {INT_MIN, INT_MIN};
    // Mono and stereo, the usual sources, with their channel count fixed when compiled.
    const int fixed = samplesPerFrame <= 2 ? samplesPerFrame : 0;
    switch (bytesPerSample * 4 + fixed)
    {
    case 1 * 4 + 1:
        Lanes<1, 1>(p, frames, 1, channels, lo, hi);
        break;
    case 1 * 4 + 2:
        Lanes<1, 2>(p, frames, 2, channels, lo, hi);
        break;
    case 1 * 4:
        Lanes<1, 0>(p, frames, samplesPerFrame, channels, lo, hi);
        break;
    case 2 * 4 + 1:
#if defined(__SSE2__)
        if (g_bVectorPaths.load(std::memory_order_relaxed))
        {
            Lanes16<1>(p, frames, lo, hi);
            break;
        }
#endif
        Lanes<2, 1>(p, frames, 1, channels, lo, hi);
        break;
    case 2 * 4 + 2:
#if defined(__SSE2__)
        if (g_bVectorPaths.load(std::memory_order_relaxed))
        {
            Lanes16<2>(p, frames, lo, hi);
            break;
        }
#endif
        Lanes<2, 2>(p, frames, 2, channels, lo, hi);
        break;
    case 2 * 4:
        Lanes<2, 0>(p, frames, samplesPerFrame, channels, lo, hi);
        break;
    case 3 * 4 + 1:
        Fold24<1>(p, frames, lo, hi);
        break;
    case 3 * 4 + 2:
        Fold24<2>(p, frames, lo, hi);
        break;
    case 3 * 4:
        Lanes<3, 0>(p, frames, samplesPerFrame, channels, lo, hi);
        break;
    case 4 * 4 + 1:
        Lanes<4, 1>(p, frames, 1, channels, lo, hi);
        break;
    case 4 * 4 + 2:
        Lanes<4, 2>(p, frames, 2, channels, lo, hi);
        break;
    case 4 * 4:
        Lanes<4, 0>(p, frames, samplesPerFrame, channels, lo, hi);
        break;
    default:
    {
        const LONGLONG stride = static_cast<LONGLONG>(bytesPerSample) * samplesPerFrame;
        for (LONGLONG k = 0; k < frames; ++k)
        {
            for (int c = 0; c < channels; ++c)
            {
                const INT32 v = Sample(p + k * stride + c * bytesPerSample, bytesPerSample);
                lo[c] = std::min(lo[c], v);
                hi[c] = std::max(hi[c], v);
            }
        }
        break;
    }
    }
    for (int c = 0; c < channels; ++c)
    {
        Value(c, lo[c]);
        Value(c, hi[c]);
    }
}

void SPeakFold::Pairs(const BYTE* p, LONG pairs, EPairKind from)
{
    for (LONG i = 0; i < pairs; ++i, p += PairBytes(from))
    {
        INT32 lo[2] = {0, 0};
        INT32 hi[2] = {0, 0};
        Decode(p, from, lo, hi);
        // A pair folds in whole, so a column never holds half of one.
        for (int c = 0; c < channels; ++c)
        {
            if (lo[c] <= hi[c])
            {
                Value(c, lo[c]);
                Value(c, hi[c]);
            }
        }
        EndFrame();
    }
}
