#include "CPhaserDsp.h"

#include <algorithm>
#include <cmath>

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

void CPhaserDsp::ProcessFrame()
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
    const int index = std::clamp(static_cast<int>(std::nearbyint(m_lfoPhase - 0.5f)), 0, kTableSize - 1);
    const float v = m_currentTable[index];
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
