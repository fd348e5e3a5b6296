#pragma once

// Helpers of the groove tests: a clip host at a fixed tempo (with an optional tempo change and
// an optional scratch buffer), waves filled from a function, clips over them, and memory streams.

#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "IGrooveClipHost.h"

#include "ComStream.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace GrooveTest
{
    constexpr double kPi = 3.14159265358979323846;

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

    // Dominant frequency of a mono float block by counting upward zero crossings.
    double ZeroCrossingHz(const float* samples, size_t count, size_t stride, LONG rate);
}
