#include "CPhaserDsp.h"

#include <algorithm>
#include <cmath>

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

CPhaserDsp::CPhaserDsp()
    : m_sineTable(new float[kTableSize]), m_sineCubedTable(new float[kTableSize]), m_triangleTable(new float[kTableSize])
{
    const float step = 9.58738e-5f; // 2 pi / 65536
    for (int i = 0; i < kTableSize; ++i)
    {
        const double s = std::sin(static_cast<double>(static_cast<float>(i) * step));
        m_sineTable[i] = static_cast<float>(s);
        m_sineCubedTable[i] = static_cast<float>(std::pow(static_cast<double>(m_sineTable[i]), 3.0));
        float c = static_cast<float>(i) / 16384.0f;
        if (c > 2.0f)
            c = 4.0f - c;
        if (c > 1.0f)
            c = 2.0f - c;
        m_triangleTable[i] = i <= 32768 ? c : -c;
    }
    m_currentTable = m_sineTable.get();
}

const float* CPhaserDsp::GetTable(int waveform) const
{
    return waveform == 1 ? m_sineCubedTable.get() : waveform == 2 ? m_triangleTable.get() : m_sineTable.get();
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
    m_waveform = std::clamp(static_cast<int>(x * 2.9f), 0, 2);
    m_currentTable = GetTable(m_waveform);
}

void CPhaserDsp::SetCenterFrequency(float x)
{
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
    m_lfoPhase = static_cast<float>(f * 65536.0);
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
} // namespace

inline float CPhaserDsp::StepLevelAndLfo()
{
    // The level glides one step every six samples.
    if (m_glideCounter-- <= 0)
    {
        m_glideCounter = 5;
        if (m_pendingLevel != m_currentLevel)
        {
            m_currentLevel += 0.112f * (m_pendingLevel - m_currentLevel);
            if (std::fabs(m_pendingLevel - m_currentLevel) < 0.001f)
                m_currentLevel = m_pendingLevel;
        }
    }
    m_lfoPhase += m_lfoIncrement;
    if (m_lfoPhase >= 65536.0f)
        m_lfoPhase -= 65536.0f;
    const int index = std::clamp(RoundedIndex(m_lfoPhase - 0.5f), 0, kTableSize - 1);
    return m_currentTable[index];
}

void CPhaserDsp::ProcessFrame()
{
    const float v = StepLevelAndLfo();
    float& left = m_frame[0];
    float& right = m_frame[1];
    switch (m_mode)
    {
    case PHASER_MONO:
        m_channel[0].lfo = v;
        left = right = m_channel[0].Process((left + right) * m_currentLevel * 0.5f);
        break;
    case PHASER_STEREO:
    case PHASER_QUADRA:
        m_channel[0].lfo = v;
        m_channel[1].lfo = m_mode == PHASER_QUADRA ? -v : v;
        left = m_channel[0].Process(left * m_currentLevel);
        right = m_channel[1].Process(right * m_currentLevel);
        break;
    default:
        break;
    }
}

void CPhaserDsp::ProcessFrames(const float* in, float* out, int frames)
{
    if (frames <= 0)
        return;
    if (m_mode == PHASER_STEREO || m_mode == PHASER_QUADRA)
    {
        ProcessStereoFrames(in, out, frames);
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        m_frame[0] = in[2 * i];
        m_frame[1] = in[2 * i + 1];
        ProcessFrame();
        out[2 * i] = m_frame[0];
        out[2 * i + 1] = m_frame[1];
    }
}

#if defined(__SSE2__)
// The two channels side by side in the lanes 0 (left) and 1 (right) of one vector, every step
// the same single-precision operation that CPhaserAllpass::Process performs on each, so the
// result is the same to the bit. The states stay in registers for the whole block.
void CPhaserDsp::ProcessStereoFrames(const float* in, float* out, int frames)
{
    CPhaserAllpass& l = m_channel[0];
    CPhaserAllpass& r = m_channel[1];
    const float sign = m_mode == PHASER_QUADRA ? -1.0f : 1.0f;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 flushBelow = _mm_set1_ps(1e-18f);
    const __m128 low = _mm_setr_ps(l.sweepLow, r.sweepLow, 0.0f, 0.0f);
    const __m128 span = _mm_sub_ps(_mm_setr_ps(l.sweepHigh, r.sweepHigh, 0.0f, 0.0f), low);
    const __m128 feedback = _mm_setr_ps(l.feedback, r.feedback, 0.0f, 0.0f);
    const __m128 depth = _mm_setr_ps(l.depth, r.depth, 0.0f, 0.0f);
    __m128 state[8];
    for (int k = 0; k < 8; ++k)
        state[k] = _mm_setr_ps(l.state[k], r.state[k], 0.0f, 0.0f);
    __m128 last = _mm_setr_ps(l.lastOutput, r.lastOutput, 0.0f, 0.0f);
    // Values below 1e-18 in either channel become 0; a branch that is almost never taken keeps
    // the test off the chain of the stages.
    auto flush = [&](__m128 v) {
        const __m128 tiny = _mm_cmplt_ps(_mm_and_ps(v, absMask), flushBelow);
        return (_mm_movemask_ps(tiny) & 3) != 0 ? _mm_andnot_ps(tiny, v) : v;
    };
    float v = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        v = StepLevelAndLfo();
        const __m128 x = _mm_mul_ps(_mm_setr_ps(in[2 * i], in[2 * i + 1], 0.0f, 0.0f), _mm_set1_ps(m_currentLevel));
        const __m128 lfo = _mm_setr_ps(v, sign * v, 0.0f, 0.0f);
        const __m128 b = _mm_add_ps(low, _mm_mul_ps(_mm_mul_ps(_mm_add_ps(lfo, one), half), span));
        const __m128 c = _mm_div_ps(_mm_sub_ps(one, b), _mm_add_ps(one, b));
        __m128 u = flush(_mm_add_ps(x, _mm_mul_ps(feedback, last)));
        __m128 y = _mm_setzero_ps();
        for (int k = 7; k >= 0; --k)
        {
            y = flush(_mm_sub_ps(state[k], _mm_mul_ps(c, u)));
            state[k] = _mm_add_ps(u, _mm_mul_ps(c, y));
            u = y;
        }
        last = y;
        alignas(16) float result[4];
        _mm_store_ps(result, _mm_add_ps(x, _mm_mul_ps(depth, y)));
        out[2 * i] = result[0];
        out[2 * i + 1] = result[1];
    }
    alignas(16) float lanes[4];
    for (int k = 0; k < 8; ++k)
    {
        _mm_store_ps(lanes, state[k]);
        l.state[k] = lanes[0];
        r.state[k] = lanes[1];
    }
    _mm_store_ps(lanes, last);
    l.lastOutput = lanes[0];
    r.lastOutput = lanes[1];
    l.lfo = v;
    r.lfo = sign * v;
    m_frame[0] = out[2 * (frames - 1)];
    m_frame[1] = out[2 * (frames - 1) + 1];
}
#else
void CPhaserDsp::ProcessStereoFrames(const float* in, float* out, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        m_frame[0] = in[2 * i];
        m_frame[1] = in[2 * i + 1];
        ProcessFrame();
        out[2 * i] = m_frame[0];
        out[2 * i + 1] = m_frame[1];
    }
}
#endif
