// CGrooveEvent: rendering into the float mix buffer. Runs on the render path: never blocks,
// never allocates (render rules: engine/README.md). Every source read stays inside the
// event's frames (the wave's spare frame is read by the interpolation only).

#include "CGrooveEvent.h"

#include "CWaveMem.h"
#include "MixUtils.h"

#include <algorithm>
#include <cmath>

struct CGrooveEvent::SSource
{
    const float* samples; // the event's first frame
    int srcChannels;      // 1 or 2
    int dstChannels;      // 1 or 2
    LONG length;          // source frames L (never more than the wave holds)
    LONG rate;            // R
    float left;           // gains of the two sides
    float right;
};

namespace
{
    // The stretch of a lengthened event: copies of the source, P frames apart, crossfaded over X.
    struct SStretch
    {
        LONGLONG N; // copies
        LONGLONG P; // step between copies
        LONGLONG U; // overlap
        LONGLONG X; // crossfade length
    };

    // The crossfade length cap: a quarter second, or 25 ms when the stretch is under 4 %.
    LONGLONG CapCrossfade(LONGLONG X, double stretch, LONG rate)
    {
        if (stretch < 1.04 && X >= rate / 40)
            X = rate / 40;
        return X;
    }

    // Lengthening a source of L frames to D frames.
    bool PlanStretch(LONGLONG L, LONGLONG D, LONG rate, SStretch* p)
    {
        if (L <= 0 || D <= L)
            return false;
        const LONGLONG M = std::min<LONGLONG>(L / 2, rate / 5);
        const LONGLONG S = (D - M) / (L - M);
        if (S <= 0)
            return false;
        p->N = S + 1;
        p->U = (p->N * L - D) / S;
        p->P = L - p->U;
        if (p->P <= 0)
            return false;
        LONGLONG X = p->N > 2 ? std::min(p->P, 2 * p->U / 3) : std::min<LONGLONG>(p->U, rate / 4);
        p->X = CapCrossfade(std::max<LONGLONG>(X, 0), static_cast<double>(D) / L, rate);
        return true;
    }

    // One frame of the source with side gains, added to one buffer frame (the mixing routines'
    // convention: a stereo source into a mono buffer is L x left + R x right).
    inline void AddFrame(float* dst, const float* src, int srcCh, int dstCh, double gL, double gR)
    {
        if (srcCh == 1)
        {
            dst[0] += static_cast<float>(src[0] * gL);
            if (dstCh == 2)
                dst[1] += static_cast<float>(src[0] * gR);
        }
        else if (dstCh == 2)
        {
            dst[0] += static_cast<float>(src[0] * gL);
            dst[1] += static_cast<float>(src[1] * gR);
        }
        else
            dst[0] += static_cast<float>(src[0] * gL + src[1] * gR);
    }

    // The two crossfade curves of u (0 at the fade start): the outgoing 1 - u^2 and the incoming
    // 1 - (1 - u)^2, as a start value with first and second forward differences per frame.
    struct SCurve
    {
        double g;
        double d1;
        double d2;
    };
    SCurve FadeOutCurve(double u0, double du)
    {
        return {1.0 - u0 * u0, -(2.0 * u0 * du + du * du), -2.0 * du * du};
    }
    SCurve FadeInCurve(double u0, double du)
    {
        const double v = 1.0 - u0;
        return {1.0 - v * v, 2.0 * v * du - du * du, -2.0 * du * du};
    }
}

HRESULT CGrooveEvent::GetSource(const float* pBuffer, const WAVEFORMATEX* pBufferFormat, LONG offset, LONG bufferOffset,
                                float clipGain, float clipPan, SSource* p) const
{
    if (!pBuffer || !pBufferFormat)
        return E_POINTER;
    if (pBufferFormat->wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
        return E_INVALIDARG;
    const CWaveMem* pWave = m_ownAudio ? m_pOwnWave : m_pWave;
    const float* samples = m_ownAudio ? GetOwnSamples() : GetFirstSample();
    if (!pWave || !samples || m_format.wBitsPerSample != 32 || pWave->GetFormat().nChannels != m_format.nChannels)
        return E_FAIL;
    LONGLONG available = m_ownAudio ? pWave->GetFrames() : static_cast<LONGLONG>(pWave->GetFrames()) - m_firstFrame;
    p->samples = samples;
    p->srcChannels = m_format.nChannels;
    p->dstChannels = pBufferFormat->nChannels;
    p->length = static_cast<LONG>(std::clamp<LONGLONG>(GetLength(GROOVE_UNIT_FRAMES, TRUE), 0, std::max<LONGLONG>(available, 0)));
    p->rate = static_cast<LONG>(m_format.nSamplesPerSec);
    const float common = m_fGain * clipGain;
    p->left = std::min(2.0f * (1.0f - clipPan), 1.0f) * std::min(2.0f * (1.0f - m_fPan), 1.0f) * common;
    p->right = std::min(2.0f * clipPan, 1.0f) * std::min(2.0f * m_fPan, 1.0f) * common;
    // Other channel counts and negative offsets mix nothing.
    const bool bMixable = (p->srcChannels == 1 || p->srcChannels == 2) && (p->dstChannels == 1 || p->dstChannels == 2);
    return (bMixable && offset >= 0 && bufferOffset >= 0) ? S_OK : S_FALSE;
}

HRESULT CGrooveEvent::Render(LONG offset, LONG bufferOffset, LONG count, LONG targetLength, float* pBuffer,
                             const WAVEFORMATEX* pBufferFormat, float clipGain, float clipPan) const
{
    SSource s;
    const HRESULT hrSource = GetSource(pBuffer, pBufferFormat, offset, bufferOffset, clipGain, clipPan, &s);
    if (hrSource != S_OK)
        return FAILED(hrSource) ? hrSource : S_OK;
    const int sc = s.srcChannels;
    const int dc = s.dstChannels;
    const LONGLONG L = s.length;
    const LONGLONG D = targetLength < 1 ? L : targetLength;
    const LONGLONG end = std::min<LONGLONG>(static_cast<LONGLONG>(offset) + std::max<LONG>(count, 0), D);
    float* const out = pBuffer + static_cast<size_t>(bufferOffset) * dc;

    // A run of n output frames from output frame f, reading source frame src on, with constant
    // gains or along a curve; cut so that it reads no further than the source's last frame.
    auto run = [&](LONGLONG f, LONGLONG src, LONGLONG n, const SCurve* pCurve) {
        n = std::min(n, L - src);
        if (n <= 0 || src < 0)
            return;
        MixContext ctx{};
        ctx.destination = out + static_cast<size_t>(f - offset) * dc;
        ctx.source = s.samples + static_cast<size_t>(src) * sc;
        ctx.count = static_cast<UINT32>(n);
        ctx.sourceBytes = 4;
        ctx.sourceChannels = sc;
        ctx.destChannels = dc;
        const SCurve flat{1.0, 0.0, 0.0};
        const SCurve& c = pCurve ? *pCurve : flat;
        ctx.gainL = s.left * c.g;
        ctx.gainR = s.right * c.g;
        ctx.slopeL = s.left * c.d1;
        ctx.slopeR = s.right * c.d1;
        ctx.curveL = s.left * c.d2;
        ctx.curveR = s.right * c.d2;
        // The routine itself: a stereo source into a mono buffer is summed at full gain.
        SelectMixRoutine(32, sc, dc, FALSE, MixHasRamp(&ctx))(&ctx);
    };

    if (D == L)
    {
        if (end > offset)
            run(offset, offset, end - offset, nullptr);
        return S_OK;
    }

    if (D < L)
    {
        // Shortened: played as it is up to F, then crossfaded into its own last X frames.
        const LONGLONG X = CapCrossfade(std::min<LONGLONG>(static_cast<LONGLONG>(0.8 * D), s.rate / 4),
                                        static_cast<double>(L) / D, s.rate);
        const LONGLONG F = D - X;
        LONGLONG f = offset;
        if (f < F && f < end)
        {
            const LONGLONG n = std::min(end, F) - f;
            run(f, f, n, nullptr);
            f += n;
        }
        if (f < end && X > 0)
        {
            const double du = 1.0 / X;
            const double u0 = static_cast<double>(f - F) / X;
            const SCurve outgoing = FadeOutCurve(u0, du);
            const SCurve incoming = FadeInCurve(u0, du);
            run(f, f, end - f, &outgoing);
            run(f, f + (L - D), end - f, &incoming);
        }
        return S_OK;
    }

    // Lengthened: N copies P frames apart, each crossfaded into the next over its last X frames.
    SStretch st;
    if (!PlanStretch(L, D, s.rate, &st))
        return S_OK;
    LONGLONG f = offset;
    while (f < end)
    {
        const LONGLONG r = std::max<LONGLONG>(0, std::min(st.N - 1, (D - f - 1) / st.P));
        const LONGLONG c = st.N - 1 - r;
        const LONGLONG V = D - r * st.P;
        const LONGLONG fadeStart = V - st.X;
        LONGLONG runEnd = std::min(end, V);
        if (f < fadeStart)
            runEnd = std::min(runEnd, fadeStart);
        if (runEnd <= f)
            break;
        const bool bFade = f >= fadeStart && r > 0 && st.X > 0;
        LONGLONG cur = f - c * st.P;
        // Frames whose copies would start before the source: the current copy is held at P
        // (so the next one reads from frame 0), or at frame 0 outside a crossfade.
        const LONGLONG floor = bFade ? st.P : 0;
        while (f < runEnd && cur < floor)
        {
            const double u = bFade ? static_cast<double>(f - fadeStart) / st.X : 0.0;
            float* dst = out + static_cast<size_t>(f - offset) * dc;
            const LONGLONG held = std::min(floor, L - 1);
            if (bFade)
            {
                const double gOut = 1.0 - u * u;
                const double gIn = 1.0 - (1.0 - u) * (1.0 - u);
                AddFrame(dst, s.samples + held * sc, sc, dc, s.left * gOut, s.right * gOut);
                AddFrame(dst, s.samples + (held - st.P >= 0 ? held - st.P : 0) * sc, sc, dc, s.left * gIn,
                         s.right * gIn);
            }
            else
                AddFrame(dst, s.samples + held * sc, sc, dc, s.left, s.right);
            ++f;
            ++cur;
        }
        if (f < runEnd)
        {
            if (bFade)
            {
                const double du = 1.0 / st.X;
                const double u0 = static_cast<double>(f - fadeStart) / st.X;
                const SCurve outgoing = FadeOutCurve(u0, du);
                const SCurve incoming = FadeInCurve(u0, du);
                run(f, cur, runEnd - f, &outgoing);
                run(f, cur - st.P, runEnd - f, &incoming);
            }
            else
                run(f, cur, runEnd - f, nullptr);
        }
        f = runEnd;
    }
    return S_OK;
}

HRESULT CGrooveEvent::RenderPitched(LONG offset, LONG bufferOffset, LONG count, LONG targetLength, float* pBuffer,
                                    const WAVEFORMATEX* pBufferFormat, float clipGain, float clipPan,
                                    LONG semitones) const
{
    SSource s;
    const HRESULT hrSource = GetSource(pBuffer, pBufferFormat, offset, bufferOffset, clipGain, clipPan, &s);
    if (hrSource != S_OK)
        return FAILED(hrSource) ? hrSource : S_OK;
    const int sc = s.srcChannels;
    const int dc = s.dstChannels;
    const LONGLONG L = s.length;
    if (L <= 0)
        return S_OK;
    const LONGLONG D = targetLength < 1 ? L : targetLength;
    const double Q = std::pow(2.0, semitones / 12.0) * m_dRateFactor;
    const LONGLONG K = static_cast<LONGLONG>(D * Q + 0.5);
    if (K == L && Q == 1.0)
        return Render(offset, bufferOffset, count, targetLength, pBuffer, pBufferFormat, clipGain, clipPan);
    const LONGLONG end = std::min<LONGLONG>(static_cast<LONGLONG>(offset) + std::max<LONG>(count, 0), D);

    // The shortening or the lengthening, in source frames.
    LONGLONG F = 0, X = 0;
    SStretch st{};
    bool bStretch = false;
    if (K < L)
    {
        X = CapCrossfade(std::min<LONGLONG>(static_cast<LONGLONG>(0.8 * K), s.rate / 4), static_cast<double>(L) / K,
                         s.rate);
        F = K - X;
    }
    else if (K > L)
        bStretch = PlanStretch(L, K, s.rate, &st);

    const float* src = s.samples;
    // Linear interpolation between source frames j and j + 1 (j kept inside the source).
    auto interp = [&](LONGLONG j, float a, float* v) {
        j = std::clamp<LONGLONG>(j, 0, L - 1);
        const float* p0 = src + j * sc;
        const float* p1 = p0 + sc;
        for (int c = 0; c < sc; ++c)
            v[c] = (1.0f - a) * p0[c] + a * p1[c];
    };

    float* dst = pBuffer + static_cast<size_t>(bufferOffset) * dc;
    for (LONGLONG f = offset; f < end; ++f, dst += dc)
    {
        const double x = f * Q;
        const LONGLONG i = static_cast<LONGLONG>(x);
        const float a = static_cast<float>(x - i);
        float v[2] = {0.0f, 0.0f};
        if (K < L && i > F && X > 0)
        {
            const float u = static_cast<float>(i - F) / X;
            float w[2];
            interp(i, a, v);
            interp(i + L - K, a, w);
            for (int c = 0; c < sc; ++c)
                v[c] = (1.0f - u * u) * v[c] + (1.0f - (1.0f - u) * (1.0f - u)) * w[c];
        }
        else if (bStretch)
        {
            const LONGLONG r = std::max<LONGLONG>(0, std::min(st.N - 1, (K - i - 1) / st.P));
            const LONGLONG V = K - r * st.P;
            LONGLONG y = std::min(i - (st.N - 1 - r) * st.P, L - 1);
            if (V - st.X <= i && i < V && r > 0 && st.X > 0)
            {
                y = std::max(y, st.P);
                const float u = static_cast<float>(i - (V - st.X)) / st.X;
                float w[2];
                interp(y, a, v);
                interp(y - st.P, a, w);
                for (int c = 0; c < sc; ++c)
                    v[c] = (1.0f - u * u) * v[c] + (1.0f - (1.0f - u) * (1.0f - u)) * w[c];
            }
            else
                interp(y, a, v);
        }
        else
            interp(i, a, v);

        if (sc == 1)
        {
            dst[0] += v[0] * s.left;
            if (dc == 2)
                dst[1] += v[0] * s.right;
        }
        else if (dc == 2)
        {
            dst[0] += v[0] * s.left;
            dst[1] += v[1] * s.right;
        }
        else
            dst[0] += 0.5f * (v[0] * s.left + v[1] * s.right);
    }
    return S_OK;
}
