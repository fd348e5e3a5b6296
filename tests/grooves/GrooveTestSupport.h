#pragma once

// Helpers of the groove tests: a clip host at a fixed tempo (with an optional tempo change and
// an optional scratch buffer), waves filled from a function, clips over them, and memory streams.

#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "IGrooveClipHost.h"

#include "ComStream.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GrooveTest
{
    constexpr double kPi = 3.14159265358979323846;

    // A clip held for a test: released (not deleted) when it goes.
    struct ClipDeleter
    {
        void operator()(CGrooveClip* p) const { p->Release(); }
    };
    using ClipPtr = std::unique_ptr<CGrooveClip, ClipDeleter>;

    // A host whose song runs at bpm, switching to bpm2 at a song position (ticks x 65536).
    class CTempoHost : public IGrooveClipHost
    {
    public:
        explicit CTempoHost(LONG rate = 44100, double bpm = 120.0, LONG scratchFloats = 0);
        void SetTempoChange(LONGLONG atFixed, double bpm2)
        {
            m_changeAt = atFixed;
            m_bpm2 = bpm2;
        }
        void SetScratchFloats(LONG n) { m_scratch.assign(static_cast<size_t>(n), 0.0f); }

        LONGLONG SamplesToTicks(LONGLONG frames) override;
        LONGLONG TicksToSamples(LONGLONG ticks) override;
        LONG GetSampleRate() override { return m_rate; }
        float* GetScratchBuffer() override { return m_scratch.empty() ? nullptr : m_scratch.data(); }
        LONG GetScratchBytes() override { return static_cast<LONG>(m_scratch.size() * 4); }

        // Exact song time (seconds) of a position, for references.
        double SecondsAt(double fixed) const;

    private:
        LONG m_rate;
        double m_bpm;
        LONGLONG m_changeAt = -1;
        double m_bpm2 = 0.0;
        std::vector<float> m_scratch;
    };

    // A float wave of the frames, each sample f(frame, channel).
    CWaveMem* MakeWave(INT32 frames, int channels, LONG rate, const std::function<float(INT32, int)>& f);
    inline float Sine(double hz, LONG rate, INT32 frame, double amplitude = 0.5)
    {
        return static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * frame / rate));
    }
    // The float format of the engine.
    WAVEFORMATEX FloatFormat(int channels, LONG rate);

    // A clip (one reference, no manager) of new audio, cut into equal slices of its beats:
    // sliced (events follow the tempo) when slices > 0, else one unsliced event over it. It
    // loops over an unbounded range.
    CGrooveClip* MakeClip(IGrooveClipHost* pHost, INT32 frames, int channels, LONG rate,
                          const std::function<float(INT32, int)>& f, INT32 beats, int slices);

    // Memory streams.
    IStream* NewStream();
    std::string StreamBytes(IStream* pStream);
    IStream* StreamOf(const std::string& bytes);
    void Rewind(IStream* pStream);

    // A memory stream that takes at most limit bytes in all (a full disk): a longer write
    // stores what fits and reports the shorter count.
    IStream* NewShortStream(ULONGLONG limit);

    // A double-precision reference of the event's rendering: one output frame at a time, straight
    // from the rules (shortening by crossfading into the tail, lengthening by overlapping copies,
    // transposing by linear interpolation), mixed with the side gains.
    struct EventReference
    {
        const float* src;  // the event's first frame
        int srcCh;
        int dstCh;
        long long L;
        long long R;
        double left;
        double right;
        bool pitched;      // the per-frame path mixes a stereo source into mono at 0.5

        double At(long long j, int c) const { return src[j * srcCh + c]; }

        struct Stretch
        {
            long long N, P, X;
        };
        static long long Cap(long long X, double stretch, long long R)
        {
            return (stretch < 1.04 && X >= R / 40) ? R / 40 : X;
        }
        Stretch Plan(long long D) const
        {
            const long long M = std::min(L / 2, R / 5);
            const long long S = (D - M) / (L - M);
            const long long N = S + 1;
            const long long U = (N * L - D) / S;
            const long long P = L - U;
            const long long X = N > 2 ? std::min(P, 2 * U / 3) : std::min(U, R / 4);
            return {N, P, Cap(X, static_cast<double>(D) / L, R)};
        }

        // The source value (per channel) that output frame f plays, for a target length D.
        void Plain(long long f, long long D, double* v) const
        {
            for (int c = 0; c < srcCh; ++c)
            {
                if (D == L)
                    v[c] = At(f, c);
                else if (D < L)
                {
                    const long long X = Cap(std::min<long long>(static_cast<long long>(0.8 * D), R / 4),
                                            static_cast<double>(L) / D, R);
                    const long long F = D - X;
                    if (f < F)
                        v[c] = At(f, c);
                    else
                    {
                        const double u = static_cast<double>(f - F) / X;
                        v[c] = (1 - u * u) * At(f, c) + (1 - (1 - u) * (1 - u)) * At(f + L - D, c);
                    }
                }
                else
                {
                    const Stretch s = Plan(D);
                    const long long r = std::min(s.N - 1, (D - f - 1) / s.P);
                    const long long V = D - r * s.P;
                    const long long cur = f - (s.N - 1 - r) * s.P;
                    if (V - s.X <= f && f < V && r > 0)
                    {
                        const double u = static_cast<double>(f - (V - s.X)) / s.X;
                        v[c] = (1 - u * u) * At(cur, c) + (1 - (1 - u) * (1 - u)) * At(cur - s.P, c);
                    }
                    else
                        v[c] = At(cur, c);
                }
            }
        }

        void Pitched(long long f, long long D, double Q, double* v) const
        {
            const long long K = static_cast<long long>(D * Q + 0.5);
            const double x = f * Q;
            const long long i = static_cast<long long>(x);
            const double a = static_cast<float>(x - i);
            auto interp = [&](long long j, int c) {
                j = std::clamp<long long>(j, 0, L - 1);
                return (1 - a) * At(j, c) + a * At(j + 1, c);
            };
            for (int c = 0; c < srcCh; ++c)
            {
                if (K < L)
                {
                    const long long X = Cap(std::min<long long>(static_cast<long long>(0.8 * K), R / 4),
                                            static_cast<double>(L) / K, R);
                    const long long F = K - X;
                    if (i <= F)
                        v[c] = interp(i, c);
                    else
                    {
                        const double u = static_cast<double>(i - F) / X;
                        v[c] = (1 - u * u) * interp(i, c) + (1 - (1 - u) * (1 - u)) * interp(i + L - K, c);
                    }
                }
                else if (K > L)
                {
                    const Stretch s = Plan(K);
                    const long long r = std::min(s.N - 1, (K - i - 1) / s.P);
                    const long long V = K - r * s.P;
                    long long y = std::min(i - (s.N - 1 - r) * s.P, L - 1);
                    if (V - s.X <= i && i < V && r > 0)
                    {
                        y = std::max(y, s.P);
                        const double u = static_cast<double>(i - (V - s.X)) / s.X;
                        v[c] = (1 - u * u) * interp(y, c) + (1 - (1 - u) * (1 - u)) * interp(y - s.P, c);
                    }
                    else
                        v[c] = interp(y, c);
                }
                else
                    v[c] = interp(i, c);
            }
        }

        // Adds frames [offset, offset + count) of the occurrence (cut at D) into out at bufferOffset.
        void Render(long long offset, long long bufferOffset, long long count, long long D, double Q,
                    std::vector<double>& out) const
        {
            const long long end = std::min(offset + count, D);
            for (long long f = offset; f < end; ++f)
            {
                double v[2];
                if (Q == 1.0)
                    Plain(f, D, v);
                else
                    Pitched(f, D, Q, v);
                double* dst = &out[static_cast<size_t>((bufferOffset + f - offset) * dstCh)];
                if (srcCh == 1)
                {
                    dst[0] += v[0] * left;
                    if (dstCh == 2)
                        dst[1] += v[0] * right;
                }
                else if (dstCh == 2)
                {
                    dst[0] += v[0] * left;
                    dst[1] += v[1] * right;
                }
                else
                    dst[0] += (pitched ? 0.5 : 1.0) * (v[0] * left + v[1] * right);
            }
        }
    };

    // Dominant frequency of a mono float block by counting upward zero crossings.
    double ZeroCrossingHz(const float* samples, size_t count, size_t stride, LONG rate);
}
