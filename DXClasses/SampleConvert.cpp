/*
 * Turns integer PCM into float and back, and packs frames picked out of wider buffers. Input
 * samples are multiplied by the caller's scale. On the 24-bit way out To24 scales and saturates
 * through RoundSaturate, and WriteSamples decides where each result lands, contiguous or one pair
 * per wide frame. The gathering entry points share one copy loop and differ in the bytes they take
 * per frame. Nothing is kept between calls.
 */
#include "SampleConvert.h"

#include "MixUtils.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    // round(v) saturated to lo..hi, nearest with ties to even (the processor's default mode);
    // NaN gives 0.
    INT32 RoundSaturate(double v, double lo, double hi)
    {
        // NaN is the one value that differs from itself. It fails both range tests below, so it
        // has to be caught before the integer conversion.
        if (!(v == v))
            return 0;
        // The range is tested in double, before converting: at scale 8388608 an input of 1.0
        // arrives as 8388608 and leaves as 8388607.
        if (v <= lo)
            return static_cast<INT32>(lo);
        if (v >= hi)
            return static_cast<INT32>(hi);
#if defined(__SSE2__)
        return _mm_cvtsd_si32(_mm_set_sd(v));  // the processor's mode: nearest, ties to even
#else
        return static_cast<INT32>(std::nearbyint(v));
#endif
    }

    INT32 To24(float v, double scale)
    {
        return RoundSaturate(v * scale, -8388608.0, 8388607.0);
    }

    void Put24(BYTE* p, INT32 v)
    {
        p[0] = static_cast<BYTE>(v & 0xFF);
        p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
        p[2] = static_cast<BYTE>((v >> 16) & 0xFF);
    }

    // Writes n converted samples contiguously, or n / 2 pairs one per frame of stride bytes.
    template <typename TWrite>
    void WriteSamples(BYTE* out, int n, int channels, int stride, int width, TWrite write)
    {
        if (channels == 1 || stride == channels * width)
        {
            for (int i = 0; i < n; ++i)
                write(out + i * width, i);
            return;
        }
        // With channels 2, width 3 and stride 18, pair 1 lands at bytes 18 and 21; the other 12
        // bytes of each frame keep their contents. An odd last sample is dropped.
        for (int f = 0; f < n / 2; ++f)
        {
            write(out + static_cast<ptrdiff_t>(f) * stride, 2 * f);
            write(out + static_cast<ptrdiff_t>(f) * stride + width, 2 * f + 1);
        }
    }

    void Gather(BYTE* out, const BYTE* in, int frames, int stride, int width)
    {
        for (int f = 0; f < frames; ++f)
            std::memcpy(out + static_cast<ptrdiff_t>(f) * width, in + static_cast<ptrdiff_t>(f) * stride, width);
    }
}

int Convert8BitToFloat(float* out, const BYTE* in, int n, double scale)
{
    if (n <= 0)
        return n;
    // At scale 1/128 the offset is 128, so 0 gives -1.0, 128 gives 0.0 and 255 gives 127/128 =
    // 0.9921875.
    const double offset = 1.0 / scale;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>((in[i] - offset) * scale);
    return n;
}

int Convert8BitToFloatB(float* out, const BYTE* in, int n, double scale)
{
    return Convert8BitToFloat(out, in, n, scale);
}

void Convert16BitToFloat(float* out, const SHORT* in, int n, double scale)
{
    // The test comes before the cast: a negative n would turn into a huge UINT.
    if (n > 0)
        Int16ToFloat(out, in, static_cast<UINT>(n), scale);
}

void Convert24BitToFloat(float* out, const BYTE* in, int n, double scale)
{
    if (n > 0)
        Int24ToFloat(out, in, static_cast<UINT>(n), scale);
}

void ConvertInt32ToFloat(float* out, const INT32* in, int n, double scale)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(in[i] * scale);
}

void ConvertFloatTo16Bit(SHORT* out, const float* in, int n, double scale, int channels, int stride)
{
    if (n > 0)
        FloatToInt16(out, in, static_cast<UINT>(n), scale, static_cast<UINT>(channels), static_cast<UINT>(stride));
}

void ConvertFloatTo24BitPacked(BYTE* out, const float* in, int n, double scale, int channels, int stride)
{
    if (n > 0)
        WriteSamples(out, n, channels, stride, 3, [&](BYTE* p, int i) { Put24(p, To24(in[i], scale)); });
}

void ConvertFloatTo24In32(INT32* out, const float* in, int n, double scale, int channels, int stride)
{
    if (n > 0)
        WriteSamples(reinterpret_cast<BYTE*>(out), n, channels, stride, 4, [&](BYTE* p, int i) {
            // The word holds the 24-bit value right-justified and sign-extended, so -1 is stored
            // as 0xFFFFFFFF.
            INT32 v = To24(in[i], scale);
            std::memcpy(p, &v, 4);
        });
}

void GatherInt32(INT32* out, const BYTE* in, int frames, int stride)
{
    Gather(reinterpret_cast<BYTE*>(out), in, frames, stride, 4);
}

void Pack24From32(BYTE* out, const BYTE* in, int frames, int stride)
{
    Gather(out, in, frames, stride, 6);
}

void GatherPairs(void* out, const BYTE* in, int frames, int stride)
{
    Gather(static_cast<BYTE*>(out), in, frames, stride, 8);
}
