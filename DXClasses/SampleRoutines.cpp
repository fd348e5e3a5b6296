/*
 * Rearranges integer PCM byte by byte and reduces it to min/max peaks. Small readers and writers
 * turn 2, 3 or 4 bytes into a signed 32-bit value and back at any alignment, and the layout loops
 * are built on them or on memcpy. Loops that widen in place run from the last sample down. Both
 * peak builders feed one decimation pass, whose accumulator and output pointer travel in the
 * caller's PeakBuildState, so a long source can be handed over in several blocks.
 */
#include "SampleRoutines.h"

#include <cstring>

namespace
{
    int Width(int bits)
    {
        // Rounds up to whole bytes: 12 bits give 2, 20 bits give 3.
        return (bits + 7) / 8;
    }

    INT32 Get16(const BYTE* p)
    {
        // The step through SHORT carries the sign: bytes 00 80 become -32768, not 32768.
        return static_cast<SHORT>(static_cast<WORD>(p[0] | (p[1] << 8)));
    }

    INT32 Get24(const BYTE* p)
    {
        // The three bytes are placed at the top of the word so that the arithmetic shift back by 8
        // spreads the sign: FF FF FF becomes 0xFFFFFF00, then -1.
        return static_cast<INT32>((static_cast<UINT32>(p[0]) << 8) | (static_cast<UINT32>(p[1]) << 16) |
                                  (static_cast<UINT32>(p[2]) << 24)) >> 8;
    }

    INT32 Get32(const BYTE* p)
    {
        INT32 v;
        std::memcpy(&v, p, 4);
        return v;
    }

    void Put16(BYTE* p, INT32 v)
    {
        p[0] = static_cast<BYTE>(v & 0xFF);
        p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
    }

    void Put24(BYTE* p, INT32 v)
    {
        p[0] = static_cast<BYTE>(v & 0xFF);
        p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
        p[2] = static_cast<BYTE>((v >> 16) & 0xFF);
    }

    void Put32(BYTE* p, INT32 v)
    {
        std::memcpy(p, &v, 4);
    }

    // A source sample of the peak builder as a left-justified 32-bit value.
    INT32 PeakSample(const BYTE* p, LONG bytes)
    {
        switch (bytes)
        {
        case 2:
            // Shifted as unsigned, because a left shift of a negative signed value is not defined
            // in older C++ standards.
            return static_cast<INT32>(static_cast<UINT32>(Get16(p)) << 16);
        case 3:
            return static_cast<INT32>(static_cast<UINT32>(Get24(p)) << 8);
        default:
            return Get32(p);
        }
    }

    // One decimation pass over lSamples samples, stride bytes apart. The peak's minimum and
    // maximum live at minAt and maxAt (16-bit or 32-bit values) of each output peak of
    // peakBytes bytes. Writes the accumulator and output pointer that the pass ends with.
    void Decimate(const PeakBuildState& s, const BYTE* source, int stride, int peakBytes, int minAt, int maxAt,
                  LONG* pAccumulator, BYTE** ppOutput)
    {
        const bool wide = s.lOutputWidth != 0;
        BYTE* out = static_cast<BYTE*>(s.pOutput);
        auto load = [&](int at) {
            return wide ? Get32(out + at) : static_cast<INT32>(static_cast<UINT32>(Get16(out + at)) << 16);
        };
        auto store = [&](int at, INT32 v) {
            if (wide)
                Put32(out + at, v);
            else
                Put16(out + at, v >> 16);
        };
        // The pass resumes from what the output already holds, so the first peak's memory must be
        // set before the first call; leftover contents would count as samples.
        INT32 lo = load(minAt);
        INT32 hi = load(maxAt);
        LONG accumulator = s.lAccumulator;
        for (LONG i = 0; i < s.lSamples; ++i)
        {
            INT32 v = PeakSample(source + static_cast<ptrdiff_t>(i) * stride, s.lBytesPerSample);
            if (v > hi)
                hi = v;
            if (v < lo)
                lo = v;
            // A peak ends when the decrement uses up the accumulator, and the remainder carries
            // over. With step 5, decrement 2 and accumulator 5, it goes 5, 3, 1, then -1 + 5 = 4,
            // then 2, then 0 + 5: peaks of 3 and 2 samples, 2.5 on average.
            LONG before = accumulator;
            accumulator -= s.lDecrement;
            if (s.lDecrement >= before)
            {
                store(minAt, lo);
                store(maxAt, hi);
                out += peakBytes;
                // Restarting with the extremes swapped makes the next sample replace both.
                lo = 0x7FFFFFFF;
                hi = static_cast<INT32>(0x80000000u);
                accumulator += s.lStep;
            }
        }
        // Also runs when the last sample just closed a peak, and then writes the restart values
        // into the following one. The output therefore needs room for one peak beyond those
        // completed.
        store(minAt, lo);
        store(maxAt, hi);
        *pAccumulator = accumulator;
        *ppOutput = out;
    }
}

void InterleavePair16(int bits, void* dest, const void* left, const void* right, int frames)
{
    const auto* l = static_cast<const BYTE*>(left);
    const auto* r = static_cast<const BYTE*>(right);
    auto* d = static_cast<BYTE*>(dest);
    switch (Width(bits))
    {
    case 2:
        for (int f = 0; f < frames; ++f)
        {
            std::memcpy(d + 4 * f, l + 2 * f, 2);
            std::memcpy(d + 4 * f + 2, r + 2 * f, 2);
        }
        break;
    case 4:
        for (int f = 0; f < frames; ++f)
        {
            std::memcpy(d + 8 * f, l + 4 * f, 4);
            std::memcpy(d + 8 * f + 4, r + 4 * f, 4);
        }
        break;
    default:
        break;
    }
}

void DeinterleaveSamples(int bits, const void* source, void* left, void* right, int frames)
{
    const int w = Width(bits);
    if (w < 2 || w > 4)
        return;
    const auto* s = static_cast<const BYTE*>(source);
    auto* l = static_cast<BYTE*>(left);
    auto* r = static_cast<BYTE*>(right);
    for (int f = 0; f < frames; ++f)
    {
        std::memcpy(l + w * f, s + 2 * w * f, w);
        std::memcpy(r + w * f, s + 2 * w * f + w, w);
    }
}

void DeinterleaveToStereo(int bits, const void* source, void* dest, int frames, int channelStride)
{
    const int w = Width(bits);
    if (w < 2 || w > 4)
        return;
    // At 24 bits the samples stay 3 bytes apart while the right channel starts 4 x channelStride
    // bytes in: stride 512 puts it at byte 2048. Each channel of 512 samples thus has room to be
    // widened in place by Unpack24To32.
    const int element = w == 2 ? 2 : 4;
    auto* d = static_cast<BYTE*>(dest);
    DeinterleaveSamples(bits, source, d, d + static_cast<ptrdiff_t>(channelStride) * element, frames);
}

void Pack32To24(void* dest, const INT32* source, int samples, int shift)
{
    auto* d = static_cast<BYTE*>(dest);
    // Front to back, a destination overlaying the source is never ahead of the reads: sample i
    // ends at byte 3i + 2, before word i + 1 at 4i + 4.
    for (int i = 0; i < samples; ++i)
        Put24(d + 3 * i, source[i] >> (shift & 31));
}

void MixToMono(int bits, const void* source, void* dest, int frames)
{
    const auto* s = static_cast<const BYTE*>(source);
    auto* d = static_cast<BYTE*>(dest);
    switch (Width(bits))
    {
    case 2:
        for (int f = 0; f < frames; ++f)
            Put16(d + 2 * f, (Get16(s + 4 * f) + Get16(s + 4 * f + 2)) >> 1);
        break;
    case 4:
        for (int f = 0; f < frames; ++f)
        {
            // Two 32-bit samples can overflow a 32-bit sum, so it is taken in 64 bits. The shift
            // rounds down: -1 and 0 give -1.
            LONGLONG sum = static_cast<LONGLONG>(Get32(s + 8 * f)) + Get32(s + 8 * f + 4);
            Put32(d + 4 * f, static_cast<INT32>(sum >> 1));
        }
        break;
    default:
        break;
    }
}

void MonoToStereo16(int bits, void* dest, const void* source, int frames)
{
    const int w = Width(bits);
    if (w != 2 && w != 4)
        return;
    const auto* s = static_cast<const BYTE*>(source);
    auto* d = static_cast<BYTE*>(dest);
    for (int f = frames - 1; f >= 0; --f)
    {
        // When the buffers coincide, frame 0 has source and destination at the same address; the
        // local copy keeps memcpy from working on overlapping memory.
        BYTE sample[4];
        std::memcpy(sample, s + w * f, w);
        std::memcpy(d + 2 * w * f, sample, w);
        std::memcpy(d + 2 * w * f + w, sample, w);
    }
}

void ExpandPackedSamples(int bits, void* buffer, int samples)
{
    auto* b = static_cast<BYTE*>(buffer);
    switch (Width(bits))
    {
    case 3:
        // Writing at 3i cannot reach samples still to be read, which end at byte 2i - 1. The value
        // 0x1234 becomes bytes 00 34 12.
        for (int i = samples - 1; i >= 0; --i)
            Put24(b + 3 * i, Get16(b + 2 * i) << 8);
        break;
    case 4:
        for (int i = samples - 1; i >= 0; --i)
            Put32(b + 4 * i, static_cast<INT32>(static_cast<UINT32>(Get16(b + 2 * i)) << 16));
        break;
    default:
        break;
    }
}

void Unpack24To32(void* buffer, int samples)
{
    auto* b = static_cast<BYTE*>(buffer);
    for (int i = samples - 1; i >= 0; --i)
        Put32(b + 4 * i, static_cast<INT32>(static_cast<UINT32>(Get24(b + 3 * i)) << 8));
}

void BuildPeaks(PeakBuildState* pState)
{
    const int value = pState->lOutputWidth ? 4 : 2;
    BYTE* out = nullptr;
    // Only the accumulator and output pointer are updated; the caller moves pSource and sets
    // lSamples for the next block.
    Decimate(*pState, static_cast<const BYTE*>(pState->pSource), pState->lBytesPerSample, 2 * value, 0, value,
             &pState->lAccumulator, &out);
    pState->pOutput = out;
}

void BuildPeaksInterleaved(PeakBuildState* pState)
{
    PeakBuildState s = *pState;
    // Forced on the local copy, so the caller's own field stays as it was.
    s.lOutputWidth = 0;
    const auto* source = static_cast<const BYTE*>(s.pSource);
    const int stride = 2 * s.lBytesPerSample;
    LONG accumulator = 0;
    BYTE* out = nullptr;
    // Both passes start from the same accumulator and output pointer in s, so they break at the
    // same samples and end with equal values; the second simply overwrites the first's results.
    Decimate(s, source, stride, 8, 0, 4, &accumulator, &out);                     // left
    Decimate(s, source + s.lBytesPerSample, stride, 8, 2, 6, &accumulator, &out);  // right
    pState->lAccumulator = accumulator;
    pState->pOutput = out;
}
