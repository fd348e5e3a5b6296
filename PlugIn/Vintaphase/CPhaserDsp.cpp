#include "CPhaserDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr int kTableSize = 65536;

struct SyncEntry
{
    double beats;
    const char* text;
};

const SyncEntry kSync[27] = {
    {0.0, "OFF"},          {24.0, "16 D"},  {16.0, "16"},          {32.0 / 3.0, "16 T"}, {12.0, "8 D"},        {8.0, "8 "},
    {16.0 / 3.0, "8 T"},   {6.0, "4 D"},    {4.0, "4 "},           {8.0 / 3.0, "4 T"},   {3.0, "2 D"},         {2.0, "2 "},
    {4.0 / 3.0, "2 T"},    {1.5, "1 D"},    {1.0, "1"},            {2.0 / 3.0, "1 T"},   {0.75, "1/2 D"},      {0.5, "1/2 "},
    {1.0 / 3.0, "1/2 T"},  {0.375, "1/4 D"}, {0.25, "1/4 "},       {1.0 / 6.0, "1/4 T"}, {0.1875, "1/8 D"},    {0.125, "1/8 "},
    {1.0 / 12.0, "1/8 T"}, {0.0625, "1/16"}, {0.03125, "1/32"},
};

// The Rate curve's exponent: 0.5 gives 1.5 Hz.
const double kRateExponent = std::log(0.14914914914914915) / std::log(0.5);
} // namespace

namespace
{
// The three LFO wave tables, made once for every phaser of the process and never written after.
struct WaveTables
{
    WaveTables() : sine(new float[kTableSize]), sineCubed(new float[kTableSize]), triangle(new float[kTableSize])
    {
        const float step = 9.58738e-5f; // 2 pi / 65536
        for (int i = 0; i < kTableSize; ++i)
        {
            const double s = std::sin(static_cast<double>(static_cast<float>(i) * step));
            sine[i] = static_cast<float>(s);
            sineCubed[i] = static_cast<float>(std::pow(static_cast<double>(sine[i]), 3.0));
            float c = static_cast<float>(i) / 16384.0f;
            if (c > 2.0f)
                c = 4.0f - c;
            if (c > 1.0f)
                c = 2.0f - c;
            triangle[i] = i <= 32768 ? c : -c;
        }
    }

    std::unique_ptr<float[]> sine;
    std::unique_ptr<float[]> sineCubed;
    std::unique_ptr<float[]> triangle;
};

const WaveTables& Tables()
{
    static const WaveTables s_tables;
    return s_tables;
}
} // namespace

CPhaserDsp::CPhaserDsp() : m_currentTable(Tables().sine.get())
{
}

const float* CPhaserDsp::GetTable(int waveform) const
{
    const WaveTables& tables = Tables();
    return waveform == 1 ? tables.sineCubed.get() : waveform == 2 ? tables.triangle.get() : tables.sine.get();
}

double CPhaserDsp::SyncBeats(int index)
{
    return index >= 0 && index <= 26 ? kSync[index].beats : 0.0;
}

const char* CPhaserDsp::SyncText(int index)
{
    return index >= 0 && index <= 26 ? kSync[index].text : "";
}

float CPhaserDsp::RateHz(float x)
{
    return 0.01f + 9.99f * static_cast<float>(std::pow(static_cast<double>(x), kRateExponent));
}

void CPhaserDsp::SetMode(float x)
{
    m_coefficientFrames = 0;
    m_mode = static_cast<int>(x * 3.9f);
    m_enabled = m_mode != PHASER_OFF;
}

void CPhaserDsp::SetSync(float x)
{
    m_syncValue = x;
    const int index = static_cast<int>(x * 26.9f);
    if (index == 0)
    {
        m_syncPeriod = 0.0;
        SetRate(m_rateValue);
    }
    else if (index >= 1 && index <= 26)
    {
        m_syncPeriod = kSync[index].beats;
    }
    SetTempo(m_tempo);
}

void CPhaserDsp::SetRate(float x)
{
    m_rateValue = x;
    if (m_syncPeriod == 0.0)
    {
        m_lfoRate = RateHz(x);
        UpdateIncrement();
    }
}

void CPhaserDsp::SetDepth(float x)
{
    m_depthValue = x;
    m_channel[0].depth = m_channel[1].depth = x;
}

void CPhaserDsp::SetWaveform(float x)
{
    m_coefficientFrames = 0;
    m_waveform = std::clamp(static_cast<int>(x * 2.9f), 0, 2);
    m_currentTable = GetTable(m_waveform);
}

void CPhaserDsp::SetCenterFrequency(float x)
{
    m_coefficientFrames = 0;
    const float r = 1.0f / m_sampleRate;
    for (CPhaserAllpass& c : m_channel)
    {
        c.sweepLow = 2.0f * (50.0f + 500.0f * x) * r;
        c.sweepHigh = 2.0f * (1500.0f + 4000.0f * x) * r;
    }
}

void CPhaserDsp::SetFeedback(float x)
{
    m_feedbackValue = 0.98f * x;
    m_channel[0].feedback = m_channel[1].feedback = m_feedbackValue;
}

void CPhaserDsp::SetLevel(float x)
{
    m_pendingLevel = x * x;
}

void CPhaserDsp::SetSampleRate(float rate)
{
    m_sampleRate = rate;
    SetSync(m_syncValue);
}

void CPhaserDsp::SetTempo(float bpm)
{
    m_tempo = bpm;
    if (m_syncPeriod != 0.0)
    {
        m_lfoRate = static_cast<float>(bpm / (m_syncPeriod * 60.0));
        UpdateIncrement();
    }
}

void CPhaserDsp::SyncToSongPosition(float beats)
{
    if (m_syncPeriod == 0.0)
        return;
    const double n = std::trunc(beats / m_syncPeriod);
    double f = (beats - n * m_syncPeriod) / m_syncPeriod;
    f = std::clamp(f, 0.0, 1.0);
    SetLfoPhase(static_cast<float>(f * 65536.0));
}

namespace
{
// The phase less half a step rounded as the unit rounds (to nearest, ties to even, on the
// render path), as an index: the conversion instruction's rounding, without the library call
// that saves and restores the floating-point environment around it.
inline int RoundedIndex(float x)
{
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return static_cast<int>(std::nearbyint(x));
#endif
}

// The level's glide of one frame: one step every six frames.
inline float GlideLevel(int& counter, float& current, float pending)
{
    if (counter-- <= 0)
    {
        counter = 5;
        if (pending != current)
        {
            current += 0.112f * (pending - current);
            if (std::fabs(pending - current) < 0.001f)
                current = pending;
        }
    }
    return current;
}

// The LFO's steps from a coefficient step's first frame to its middle.
constexpr float kToMiddle = (CPhaserDsp::kCoefficientFrames - 1) * 0.5f;

// The LFO's phase after one frame's step.
inline float StepPhase(float& phase, float increment)
{
    phase += increment;
    if (phase >= 65536.0f)
        phase -= 65536.0f;
    return phase;
}

// The two channels side by side: lane 0 left, lane 1 right (lanes 2 and 3 unused).
using Lanes = float __attribute__((vector_size(16)));
using LaneMasks = int32_t __attribute__((vector_size(16)));
using LanePairs = int64_t __attribute__((vector_size(16)));

inline Lanes Pair(float left, float right)
{
    return Lanes{left, right, 0.0f, 0.0f};
}

// Values closer to 0 than the float 1e-18 become 0, so that no denormal arises; the branch,
// almost never taken, keeps the test off the chain of the stages. It tests both channels, or the
// left alone when it runs alone (the right lane then holds 0).
template <bool kLeftOnly>
inline Lanes Flush(Lanes v)
{
    const Lanes magnitude = reinterpret_cast<Lanes>(reinterpret_cast<LaneMasks>(v) & 0x7FFFFFFF);
    const LaneMasks tiny = magnitude < Lanes{1e-18f, 1e-18f, 1e-18f, 1e-18f};
    if (kLeftOnly ? tiny[0] == 0 : reinterpret_cast<LanePairs>(tiny)[0] == 0) // lane 0, or lanes 0 and 1
        return v;
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneMasks>(v) & ~tiny);
}

// Four all-pass stages in a row, the first using state[3] and the last state[0], for an input u
// and the coefficient c with its powers c2, c3, c4: the output of the fourth stage. Each stage is
// y = s - c u, its new state u + c y, and its output the next one's input. Each output is written
// as the response of the states alone plus a power of -c times u, so that the path from one
// frame's input to the next frame's runs through one multiply and one add per four stages (the
// same values as stage after stage, up to the rounding of the terms' order). The stages' values
// are not flushed here: the states are, at the end of every coefficient step (see below).
inline Lanes FourStages(Lanes* state, Lanes u, Lanes c, Lanes c2, Lanes c3, Lanes c4)
{
    const Lanes s1 = state[3];
    const Lanes s2 = state[2];
    const Lanes s3 = state[1];
    const Lanes s4 = state[0];
    const Lanes a2 = s2 - c * s1;
    const Lanes a3 = (s3 - c * s2) + c2 * s1;
    const Lanes a4 = (s4 - c * s3) + c2 * a2;
    const Lanes y1 = s1 - c * u;
    const Lanes y2 = a2 + c2 * u;
    const Lanes y3 = a3 - c3 * u;
    const Lanes y4 = a4 + c4 * u;
    state[3] = u + c * y1;
    state[2] = y1 + c * y2;
    state[1] = y2 + c * y3;
    state[0] = y3 + c * y4;
    return y4;
}

} // namespace

void CPhaserDsp::ProcessFrame()
{
    ProcessFrames(m_frame, m_frame, 1);
}

void CPhaserDsp::ProcessFrames(const float* in, float* out, int frames)
{
    if (frames <= 0)
        return;
    switch (m_mode)
    {
    case PHASER_MONO:
        ProcessChannels<true>(in, out, frames);
        break;
    case PHASER_STEREO:
    case PHASER_QUADRA:
        ProcessChannels<false>(in, out, frames);
        break;
    default:
        // Off: the level and the LFO run on; the frames pass as they are.
        for (int i = 0; i < frames; ++i)
        {
            GlideLevel(m_glideCounter, m_currentLevel, m_pendingLevel);
            StepPhase(m_lfoPhase, m_lfoIncrement);
            out[2 * i] = in[2 * i];
            out[2 * i + 1] = in[2 * i + 1];
        }
        break;
    }
    m_frame[0] = out[2 * (frames - 1)];
    m_frame[1] = out[2 * (frames - 1) + 1];
}

// The frames go in steps of the coefficients: the first frame of a step reads the LFO where it
// will be at the step's middle and works out both channels' coefficient and its powers, which
// the all-pass chains then use for every frame of the step (so the held coefficients lag the LFO
// by no frame); the level glides and the LFO's phase moves on frame by frame. Each frame's input
// to the chains is flushed, the chains' states at the step's end. Mono runs the
// left lane alone on half the sum of both sides (the right lane stays at 0 and the right channel
// as it was) and writes its output to both sides.
template <bool kMono>
void CPhaserDsp::ProcessChannels(const float* in, float* out, int frames)
{
    CPhaserAllpass& l = m_channel[0];
    CPhaserAllpass& r = m_channel[1];
    const float sign = m_mode == PHASER_QUADRA ? -1.0f : 1.0f;
    const Lanes low = Pair(l.sweepLow, r.sweepLow);
    const Lanes span = Pair(l.sweepHigh, r.sweepHigh) - low;
    const Lanes feedback = Pair(l.feedback, kMono ? 0.0f : r.feedback);
    const Lanes depth = Pair(l.depth, kMono ? 0.0f : r.depth);
    Lanes state[8];
    for (int k = 0; k < 8; ++k)
        state[k] = Pair(l.state[k], kMono ? 0.0f : r.state[k]);
    Lanes last = Pair(l.lastOutput, kMono ? 0.0f : r.lastOutput);
    const float* table = m_currentTable;
    const float increment = m_lfoIncrement;
    const float pending = m_pendingLevel;
    float phase = m_lfoPhase;
    float level = m_currentLevel;
    int glide = m_glideCounter;
    int left = m_coefficientFrames;
    Lanes c = Pair(m_coefficient[0], kMono ? 0.0f : m_coefficient[1]);
    float v = l.lfo;
    for (int at = 0; at < frames;)
    {
        int first = 0; // the frames whose phase step is taken (0, or 1 where a step begins)
        if (left == 0)
        {
            float middle = StepPhase(phase, increment) + kToMiddle * increment;
            if (middle >= 65536.0f)
                middle -= 65536.0f;
            v = table[std::clamp(RoundedIndex(middle - 0.5f), 0, kTableSize - 1)];
            const Lanes b = low + (Pair(v, kMono ? 0.0f : sign * v) + 1.0f) * 0.5f * span;
            c = (1.0f - b) / (1.0f + b);
            left = kCoefficientFrames;
            first = 1;
        }
        const int run = std::min(left, frames - at);
        const Lanes c2 = c * c;
        const Lanes c3 = c2 * c;
        const Lanes c4 = c2 * c2;
        const float* src = in + 2 * at;
        float* dst = out + 2 * at;
        for (int i = 0; i < run; ++i)
        {
            if (i >= first)
                StepPhase(phase, increment);
            const float g = GlideLevel(glide, level, pending);
            const Lanes x = kMono ? Pair((src[2 * i] + src[2 * i + 1]) * g * 0.5f, 0.0f)
                                  : Pair(src[2 * i] * g, src[2 * i + 1] * g);
            const Lanes u = Flush<kMono>(x + feedback * last);
            last = FourStages(state, FourStages(state + 4, u, c, c2, c3, c4), c, c2, c3, c4);
            const Lanes y = x + depth * last;
            dst[2 * i] = y[0];
            dst[2 * i + 1] = kMono ? y[0] : y[1];
        }
        left -= run;
        at += run;
        if (left == 0)
        {
            // The step's end: states and feedback that have decayed below 1e-18 become 0, so that
            // no denormal lingers in them (16 frames of decay take a value from 1e-18 nowhere
            // near the denormals unless the coefficient is close to 0).
            for (Lanes& k : state)
                k = Flush<kMono>(k);
            last = Flush<kMono>(last);
        }
    }
    m_lfoPhase = phase;
    m_currentLevel = level;
    m_glideCounter = glide;
    m_coefficientFrames = left;
    m_coefficient[0] = c[0];
    l.lfo = v;
    l.lastOutput = last[0];
    for (int k = 0; k < 8; ++k)
        l.state[k] = state[k][0];
    if (!kMono)
    {
        m_coefficient[1] = c[1];
        r.lfo = sign * v;
        r.lastOutput = last[1];
        for (int k = 0; k < 8; ++k)
            r.state[k] = state[k][1];
    }
}
