/*
 * Mixes 16-bit, 24-bit and float audio into float buffers with constant or ramped gain, and
 * converts between these formats. MixBufferWithGain handles silence and unity copies itself, then
 * picks a loop from a table by format, channels, copy or add, and ramp. State travels in the
 * MixContext: a ramped loop writes the reached gains back, while the buffer pointers for the next
 * block remain the caller's business. PlanGainRamp prepares such a ramp by cutting the first
 * frames off a context, so its output must be mixed before the shortened context. The remaining
 * helpers convert, fold or fill plain buffers without a context.
 */
#include "MixUtils.h"

#include "CpuFeatures.h"
#include "SseKernels.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{

// The stereo-to-mono factor 1/sqrt(2) and its inverse sqrt(2): one scales the gains before a fold,
// the other restores them afterwards.
const double kMinusThreeDb = 0.7071067811865476;
const double kPlusThreeDb = 1.4142135623730951;
// Serves PlanGainRamp both as the smallest gain change worth a ramp and as the floor that keeps
// its ratios finite.
const double kRampEpsilon = 1.1920928955078125e-7; // 2^-23

// Sample readers: the value of sample i as a double (integers as integers).
struct Int16Reader
{
    static double At(const void* base, UINT i)
    {
        return static_cast<const SHORT*>(base)[i];
    }
};

struct Int24Reader
{
    static double At(const void* base, UINT i)
    {
        const BYTE* p = static_cast<const BYTE*>(base) + static_cast<size_t>(i) * 3;
        // The top byte carries the sign. It is multiplied, not shifted, to avoid left-shifting a
        // negative value. Bytes FF FF FF give 255 + 65280 - 65536 = -1.
        const int32_t v = static_cast<int32_t>(p[0]) | (static_cast<int32_t>(p[1]) << 8) |
                          (static_cast<int32_t>(static_cast<int8_t>(p[2])) * 65536);
        return v;
    }
};

struct FloatReader
{
    static double At(const void* base, UINT i)
    {
        return static_cast<const float*>(base)[i];
    }
};

inline bool IsAligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// Adding is done in double and rounded once when the result is stored.
inline void Put(float* dst, double value, bool copy)
{
    *dst = copy ? static_cast<float>(value) : static_cast<float>(static_cast<double>(*dst) + value);
}

// The extended-precision loop, in double: one instance per combination.
template <class Reader, UINT SrcCh, UINT DstCh, bool Copy, bool Ramp>
void MixLoop(MixContext* c)
{
    const void* src = c->source;
    float* dst = c->destination;
    const UINT n = c->count;
    double gL = c->gainL, gR = c->gainR;
    double sL = c->slopeL, sR = c->slopeR;
    const double cL = c->curveL, cR = c->curveR;
    // A frame is scaled with the current gain before the gain moves. Start 0 with slope 0.25 gives
    // 0, 0.25, 0.5 and 0.75 over four frames and leaves 1.0 as the gain for the next block.
    for (UINT k = 0; k < n; ++k)
    {
        if constexpr (SrcCh == 1)
        {
            const double s = Reader::At(src, k);
            if constexpr (DstCh == 1)
            {
                Put(dst + k, gL * s, Copy);
            }
            else
            {
                Put(dst + 2 * k, gL * s, Copy);
                Put(dst + 2 * k + 1, gR * s, Copy);
            }
        }
        else
        {
            const double l = Reader::At(src, 2 * k);
            const double r = Reader::At(src, 2 * k + 1);
            if constexpr (DstCh == 1)
            {
                Put(dst + k, gL * l + gR * r, Copy);
            }
            else
            {
                Put(dst + 2 * k, gL * l, Copy);
                Put(dst + 2 * k + 1, gR * r, Copy);
            }
        }
        if constexpr (Ramp)
        {
            // The gain takes the slope before the slope takes the curve, so a curve first shows
            // two frames later. Swapping these steps would change the shape of curved ramps.
            gL += sL;
            gR += sR;
            sL += cL;
            sR += cR;
        }
    }
    // Only the gains are written back; the slopes advanced by a curve stay local.
    c->gainL = gL;
    c->gainR = gR;
}

// Constant-gain float routines: the SSE kernels when they may run and both buffers are aligned.
template <UINT SrcCh, UINT DstCh, bool Copy>
void MixFloatConstant(MixContext* c)
{
    // The kernels take single-precision gains. A stereo source with a mono destination matches
    // none of the branches below and falls through to the loop.
    if (IsSseAvailable() && IsAligned16(c->source) && IsAligned16(c->destination))
    {
        const float* src = static_cast<const float*>(c->source);
        float* dst = c->destination;
        const float gL = static_cast<float>(c->gainL);
        const float gR = static_cast<float>(c->gainR);
        const UINT n = c->count;
        if constexpr (SrcCh == 1 && DstCh == 1)
        {
            // Unity is tested for adding only, where it saves the multiplication;
            // MixBufferWithGain has already dealt with most unity copies.
            if constexpr (Copy)
                SseScale(dst, src, gL, n);
            else if (c->gainL == 1.0)
                SseAdd(dst, src, n);
            else
                SseMulAdd(dst, src, gL, n);
            return;
        }
        else if constexpr (SrcCh == 1 && DstCh == 2)
        {
            if constexpr (Copy)
                SseMonoToStereo(dst, src, gL, gR, n);
            else
                SseMonoToStereoAdd(dst, src, gL, gR, n);
            return;
        }
        else if constexpr (SrcCh == 2 && DstCh == 2)
        {
            // The stereo kernels count samples, not frames, hence n * 2.
            if constexpr (Copy)
                SseScaleStereo(dst, src, gL, gR, n * 2);
            else if (c->gainL == 1.0 && c->gainR == 1.0)
                SseAdd(dst, src, n * 2);
            else
                SseMulAddStereo(dst, src, gL, gR, n * 2);
            return;
        }
    }
    // Unaligned buffers: adding at unit gain gives the extended-precision loop's bits in single
    // precision, so it takes the unaligned vector add (the stereo-sum mixer's case).
    if constexpr (!Copy && SrcCh == DstCh)
    {
        if (c->gainL == 1.0 && (SrcCh == 1 || c->gainR == 1.0))
        {
            AddFloats(c->destination, static_cast<const float*>(c->source), c->count * SrcCh);
            return;
        }
    }
    MixLoop<FloatReader, SrcCh, DstCh, Copy, false>(c);
}

// The table of 32: index = copy x 16 + (src stereo) x 8 + (float) x 4 + (dst stereo) x 2 + ramp.
// A stereo source into a mono destination always takes the ramped loop.
#define MIX_ENTRY_INT16(S, D, C)                                                                   \
    (S == 2 && D == 1) ? &MixLoop<Int16Reader, S, D, C, true> : &MixLoop<Int16Reader, S, D, C, false>, \
        &MixLoop<Int16Reader, S, D, C, true>
// Each entry macro yields two neighbouring slots, the constant-gain routine first and the ramped
// one second, which makes the ramp flag the lowest bit of the index.
#define MIX_ENTRY_FLOAT(S, D, C)                                                                   \
    (S == 2 && D == 1) ? &MixLoop<FloatReader, S, D, C, true> : &MixFloatConstant<S, D, C>,       \
        &MixLoop<FloatReader, S, D, C, true>

// The order of the rows must match the index computed in SelectMixRoutine. A float stereo copy
// into stereo with a ramp is 16 + 8 + 4 + 2 + 1 = 31, the last slot.
const MixRoutine g_mixRoutines[32] = {
    // add
    MIX_ENTRY_INT16(1, 1, false), MIX_ENTRY_INT16(1, 2, false),
    MIX_ENTRY_FLOAT(1, 1, false), MIX_ENTRY_FLOAT(1, 2, false),
    MIX_ENTRY_INT16(2, 1, false), MIX_ENTRY_INT16(2, 2, false),
    MIX_ENTRY_FLOAT(2, 1, false), MIX_ENTRY_FLOAT(2, 2, false),
    // copy
    MIX_ENTRY_INT16(1, 1, true), MIX_ENTRY_INT16(1, 2, true),
    MIX_ENTRY_FLOAT(1, 1, true), MIX_ENTRY_FLOAT(1, 2, true),
    MIX_ENTRY_INT16(2, 1, true), MIX_ENTRY_INT16(2, 2, true),
    MIX_ENTRY_FLOAT(2, 1, true), MIX_ENTRY_FLOAT(2, 2, true),
};

#undef MIX_ENTRY_INT16
#undef MIX_ENTRY_FLOAT

// The four 24-bit routines (mono source into mono destination): copy x 2 + ramp.
const MixRoutine g_mix24Routines[4] = {
    &MixLoop<Int24Reader, 1, 1, false, false>,
    &MixLoop<Int24Reader, 1, 1, false, true>,
    &MixLoop<Int24Reader, 1, 1, true, false>,
    &MixLoop<Int24Reader, 1, 1, true, true>,
};

// Tests the bit pattern, so -0.0 counts as nonzero here, unlike in a comparison with 0.0.
inline bool NonZeroBits(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits != 0;
}

inline int32_t ReadInt24(const BYTE* p)
{
    return static_cast<int32_t>(p[0]) | (static_cast<int32_t>(p[1]) << 8) |
           (static_cast<int32_t>(static_cast<int8_t>(p[2])) * 65536);
}

} // namespace

BOOL MixHasRamp(const MixContext* c)
{
    return (NonZeroBits(c->slopeL) || NonZeroBits(c->slopeR) || NonZeroBits(c->curveL) || NonZeroBits(c->curveR))
               ? TRUE
               : FALSE;
}

// For 24 bits the channel counts are ignored, so the caller must have a mono source and
// destination. Other sizes than 24 and 32 select the 16-bit loops, and a channel count other than
// 2 is taken as mono.
MixRoutine SelectMixRoutine(UINT bits, UINT srcCh, UINT dstCh, BOOL copy, BOOL ramp)
{
    const UINT c = copy ? 1 : 0;
    const UINT r = ramp ? 1 : 0;
    if (bits == 24)
        return g_mix24Routines[c * 2 + r];
    const UINT index = c * 16 + (srcCh == 2 ? 8 : 0) + (bits == 32 ? 4 : 0) + (dstCh == 2 ? 2 : 0) + r;
    return g_mixRoutines[index];
}

void MixBufferWithGain(MixContext* c, BOOL add, float* scratch)
{
    if (c == nullptr || c->count == 0)
        return;
    const bool ramp = MixHasRamp(c) != FALSE;
    const bool copy = !add;

    // Silence changes nothing when adding, but a copy must still clear the destination. With a
    // ramp the gain may leave 0 within the block, so the loop has to run.
    if (c->gainL == 0.0 && c->gainR == 0.0 && !ramp)
    {
        if (copy)
            FillFloats(c->destination, c->count * static_cast<UINT>(c->destChannels));
        return;
    }

    // Unity float copies keep the bits unchanged. With unityIgnoresRamp set, a pending ramp is
    // skipped and the gains stay at 1.0. Nothing is copied when source and destination are the
    // same buffer.
    if (copy && (!ramp || c->unityIgnoresRamp) && c->gainL == 1.0 && c->gainR == 1.0 && c->sourceBytes == 4 &&
        c->sourceChannels == c->destChannels)
    {
        if (c->source != c->destination)
            CopyFloats(c->destination, static_cast<const float*>(c->source),
                       c->count * static_cast<UINT>(c->sourceChannels));
        return;
    }

    // The 24-bit table covers mono to mono only; other layouts go through scratch, which must hold
    // count times sourceChannels floats.
    if (c->sourceBytes == 3 && !(c->sourceChannels == 1 && c->destChannels == 1))
    {
        assert(scratch != nullptr);
        if (scratch == nullptr)
            return;
        // Scale 1.0 keeps the integer values, so the gains mean the same as in the direct 24-bit
        // loops. The context still points at scratch as a float source after the return.
        Int24ToFloat(scratch, static_cast<const BYTE*>(c->source), c->count * static_cast<UINT>(c->sourceChannels), 1.0);
        c->source = scratch;
        c->sourceBytes = 4;
    }

    const MixRoutine routine = SelectMixRoutine(static_cast<UINT>(c->sourceBytes) * 8, static_cast<UINT>(c->sourceChannels),
                                                static_cast<UINT>(c->destChannels), copy ? TRUE : FALSE, ramp ? TRUE : FALSE);
    const bool foldToMono = c->sourceChannels == 2 && c->destChannels == 1;
    const double slopeL = c->slopeL, slopeR = c->slopeR, curveL = c->curveL, curveR = c->curveR;
    // Slopes and curves are scaled with the gains, so a ramp keeps its shape. At unity gain, left
    // and right samples of 0.5 each give 0.7071 in the mono destination.
    if (foldToMono)
    {
        c->gainL *= kMinusThreeDb;
        c->gainR *= kMinusThreeDb;
        c->slopeL *= kMinusThreeDb;
        c->slopeR *= kMinusThreeDb;
        c->curveL *= kMinusThreeDb;
        c->curveR *= kMinusThreeDb;
    }
    routine(c);
    if (foldToMono)
    {
        // Gains back in the caller's scale; slopes and curves exactly as the caller left them.
        c->gainL *= kPlusThreeDb;
        c->gainR *= kPlusThreeDb;
        c->slopeL = slopeL;
        c->slopeR = slopeR;
        c->curveL = curveL;
        c->curveR = curveR;
    }
}

void ExpandMonoToStereo(MixContext* c)
{
    if (c == nullptr || c->count == 0)
        return;
    const float* src = static_cast<const float*>(c->source);
    float* dst = c->destination;
    const double gL = c->gainL, gR = c->gainR;
    // Runs backwards so that source and destination may be the same buffer: frame i writes floats
    // 2i and 2i + 1, and the samples still to be read lie below i. The destination needs room for
    // twice count floats. Slopes and curves are not applied.
    for (UINT i = c->count; i-- > 0;)
    {
        const double s = src[i];
        dst[2 * i + 1] = static_cast<float>(gR * s);
        dst[2 * i] = static_cast<float>(gL * s);
    }
}

namespace
{

inline SHORT ToInt16(double v)
{
    // Clamping comes before the conversion, so the integer result fits in a SHORT. NaN fails both
    // comparisons and is caught by the test after them. Ties go to the even neighbour: 2.5 becomes
    // 2 and 3.5 becomes 4.
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    if (v != v)
        return 0;
#if defined(__SSE2__)
    // The processor's rounding mode, nearest with ties to even (the engine never changes it).
    return static_cast<SHORT>(_mm_cvtsd_si32(_mm_set_sd(v)));
#else
    return static_cast<SHORT>(std::nearbyint(v)); // the default rounding: nearest, ties to even
#endif
}

} // namespace

void FloatToInt16(SHORT* dst, const float* src, UINT count, double scale, UINT channels, UINT strideBytes)
{
    if (count == 0 || dst == nullptr || src == nullptr)
        return;
    // In both layouts count is the number of samples, not frames. Mono counts as packed whatever
    // the stride.
    if (channels == 1 || strideBytes == channels * 2)
    {
        UINT i = 0;
#if defined(__SSE2__)
        // Four samples at a time, with the same double product, NaN to 0, clamping and rounding
        // as the single-sample path.
        const __m128d vscale = _mm_set1_pd(scale);
        const __m128d lo = _mm_set1_pd(-32768.0);
        const __m128d hi = _mm_set1_pd(32767.0);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 f = _mm_loadu_ps(src + i);
            __m128d a = _mm_mul_pd(_mm_cvtps_pd(f), vscale);
            __m128d b = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), vscale);
            // NaN lanes are zeroed before the clamp, because max_pd would answer its second
            // operand for them and turn them into -32768.
            a = _mm_andnot_pd(_mm_cmpunord_pd(a, a), a);
            b = _mm_andnot_pd(_mm_cmpunord_pd(b, b), b);
            a = _mm_min_pd(_mm_max_pd(a, lo), hi);
            b = _mm_min_pd(_mm_max_pd(b, lo), hi);
            // Each conversion leaves two integers in the low half of its register; they are
            // joined, narrowed to 16 bits, and the low 8 bytes are stored as four samples.
            const __m128i ints = _mm_unpacklo_epi64(_mm_cvtpd_epi32(a), _mm_cvtpd_epi32(b));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(ints, ints));
        }
#endif
        for (; i < count; ++i)
            dst[i] = ToInt16(src[i] * scale);
        return;
    }
    // Two samples go to the start of each frame and the rest of the frame is left alone: with a
    // stride of 12, bytes 4 to 11 keep their content.
    BYTE* frame = reinterpret_cast<BYTE*>(dst);
    for (UINT f = 0; f < count / 2; ++f)
    {
        SHORT* out = reinterpret_cast<SHORT*>(frame);
        out[0] = ToInt16(src[2 * f] * scale);
        out[1] = ToInt16(src[2 * f + 1] * scale);
        frame += strideBytes;
    }
}

// Both conversions run from the end of the buffer to its start: float i covers the bytes of
// narrower samples at positions i and above, which have been read by then. The count mod 4 last
// samples go one by one first, then blocks of four, each block read whole before it is written.
void Int16ToFloat(float* dst, const SHORT* src, UINT count, double scale)
{
    if (count == 0 || dst == nullptr || src == nullptr)
        return;
    UINT i = count;
    while (i % 4 != 0)
    {
        --i;
        dst[i] = static_cast<float>(src[i] * scale);
    }
    // In place, the block at i = 4 writes bytes 16 to 31, while the samples still unread are 0 to
    // 3 in bytes 0 to 7. Running upwards would overwrite samples before they are read.
    while (i > 0)
    {
        i -= 4;
        const double a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = static_cast<float>(a * scale);
        dst[i + 1] = static_cast<float>(b * scale);
        dst[i + 2] = static_cast<float>(c * scale);
        dst[i + 3] = static_cast<float>(d * scale);
    }
}

void Int24ToFloat(float* dst, const BYTE* src, UINT count, double scale)
{
    if (count == 0 || dst == nullptr || src == nullptr)
        return;
    UINT i = count;
    while (i % 4 != 0)
    {
        --i;
        dst[i] = static_cast<float>(ReadInt24(src + static_cast<size_t>(i) * 3) * scale);
    }
    while (i > 0)
    {
        i -= 4;
        // Samples are 3 bytes wide and floats 4, so the bytes still unread end at 3i, at or below
        // the 4i where this block starts writing.
        const BYTE* p = src + static_cast<size_t>(i) * 3;
        const double a = ReadInt24(p), b = ReadInt24(p + 3), c = ReadInt24(p + 6), d = ReadInt24(p + 9);
        dst[i] = static_cast<float>(a * scale);
        dst[i + 1] = static_cast<float>(b * scale);
        dst[i + 2] = static_cast<float>(c * scale);
        dst[i + 3] = static_cast<float>(d * scale);
    }
}

void AddMonoSumToStereo(const float* src, float* dst, UINT frames)
{
    for (UINT f = 0; f < frames; ++f)
    {
        // The average of both channels, so two full-scale inputs stay at full scale.
        // MixBufferWithGain folds with 0.7071 instead. Inputs 0.6 and 0.2 add 0.4 to both sides.
        const float m = (src[2 * f] + src[2 * f + 1]) * 0.5f;
        dst[2 * f] += m;
        dst[2 * f + 1] += m;
    }
}

void FoldStereoToMonoInPlace(float* buffer, UINT frames)
{
    for (UINT f = 0; f < frames; ++f)
    {
        const float m = (buffer[2 * f] + buffer[2 * f + 1]) * 0.5f;
        buffer[2 * f] = m;
        buffer[2 * f + 1] = m;
    }
}

void FillFloats(float* dst, UINT count)
{
    // All-zero bytes are 0.0f in IEEE floats, so a byte fill is enough.
    if (dst != nullptr && count != 0)
        std::memset(dst, 0, static_cast<size_t>(count) * sizeof(float));
}

float GetSilenceFloorValue()
{
    // Far below audible level, yet still a normal float, so flush-to-zero does not turn the value
    // itself into 0.
    static const float s_floor = 1e-20f;
    return s_floor;
}

void FillSilenceFloor(float* dst, UINT count)
{
    if (dst == nullptr)
        return;
    const float v = GetSilenceFloorValue();
    // The remainder is written first, with the floor in every position; the groups after it
    // alternate two zeros and two floor values. A count of 20 gives 4 floor values and then two
    // groups.
    const UINT head = count % 8;
    for (UINT i = 0; i < head; ++i)
        dst[i] = v;
    // Whole groups of eight as one copy each (vector stores; the buffer need not be aligned).
    const float group[8] = {0.0f, 0.0f, v, v, 0.0f, 0.0f, v, v};
    float* p = dst + head;
    for (size_t groups = (count - head) / 8; groups != 0; --groups, p += 8)
        std::memcpy(p, group, sizeof(group));
}

// Splits a block whose gain jumps from the start values to the context's own. out receives the
// ramped first frames and c keeps the rest at its target gain. The two must be different objects,
// since out's count is cleared at once. When no ramp is planned, c is unchanged and out has count
// 0, which MixBufferWithGain skips.
void PlanGainRamp(MixContext* c, MixContext* out, DWORD rate, double startL, double startR, double usPerDb)
{
    if (c == nullptr || out == nullptr)
        return;
    *out = *c;
    out->count = 0;
    // A context that already carries a ramp is left to run it.
    if (MixHasRamp(c))
        return;
    if (std::fabs(c->gainL - startL) <= kRampEpsilon && std::fabs(c->gainR - startR) <= kRampEpsilon)
        return;
    // Without the floor, a start or target of 0 would give an infinite ratio; with it, a fade
    // between 0 and 1 counts as about 138 dB.
    auto floorGain = [](double g) { return std::fmax(std::fabs(g), kRampEpsilon); };
    const double tL = floorGain(c->gainL), tR = floorGain(c->gainR);
    const double s0L = floorGain(startL), s0R = floorGain(startR);
    const double ratioL = std::fmax(tL, s0L) / std::fmin(tL, s0L);
    const double ratioR = std::fmax(tR, s0R) / std::fmin(tR, s0R);
    // The channel with the larger change sets the length, so both arrive together.
    const double r = std::fmax(ratioL, ratioR);
    // The length is decibels times microseconds per decibel, turned into frames. From 1.0 to 0.1
    // is 20 dB; at 48000 Hz and 100 microseconds per decibel that makes 96 frames.
    const double frames = std::fabs(20.0 * std::log10(r) * static_cast<double>(rate) * usPerDb * 0.000001);
    // Written as a negated comparison so that a NaN length also ends here.
    if (!(frames >= 1.0))
        return;
    // A ramp longer than the block is shortened to it; the slope below divides by n, so the target
    // is still reached by the end of the block.
    UINT n = frames >= static_cast<double>(c->count) ? c->count : static_cast<UINT>(frames);
    if (n == 0)
        return;
    out->count = n;
    out->gainL = startL;
    out->gainR = startR;
    out->slopeL = (c->gainL - startL) / n;
    out->slopeR = (c->gainR - startR) / n;
    out->curveL = 0.0;
    out->curveR = 0.0;
    // The source advances in bytes because its sample size varies, the destination in floats.
    c->source = static_cast<const BYTE*>(c->source) +
                static_cast<size_t>(n) * static_cast<size_t>(c->sourceChannels) * static_cast<size_t>(c->sourceBytes);
    c->destination += static_cast<size_t>(n) * static_cast<size_t>(c->destChannels);
    c->count -= n;
}
