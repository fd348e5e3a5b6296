/*
 * Converts a stream of PCM blocks to float at another rate by convolving them with a tabulated
 * windowed sinc. Setup builds the table for one format and rate; Process then turns each block
 * into float, places it behind the tail of the previous one and filters across the seam; Flush
 * pushes out what still waits for later input. The running frame counts and the kept tail make the
 * blocks one continuous stream, so blocks must arrive in order. Setup holds the lock while it
 * calls Free and ResetCounts, which take it again, so the lock must be re-entrant.
 */
#include "CAudResampler.h"

#include "ComApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CAudResampler::~CAudResampler()
{
    Free();
}

HRESULT CAudResampler::Setup(const WAVEFORMATEX* pwfxInput, DWORD dwOutputRate)
{
    if (!pwfxInput || dwOutputRate == 0 || pwfxInput->nSamplesPerSec == 0 || pwfxInput->nChannels == 0)
        return E_INVALIDARG;
    switch (pwfxInput->wBitsPerSample)
    {
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return E_INVALIDARG;
    }
    CAutoLock lock(&m_lock);
    // An unchanged setup keeps table, history and counts, so a stream in progress runs on. Free
    // zeroes the stored format, so after it the same setup builds everything anew.
    if (std::memcmp(&m_wfxInput, pwfxInput, sizeof(WAVEFORMATEX)) == 0 && m_dwOutputRate == dwOutputRate)
        return S_FALSE;
    Free();
    m_dwOutputRate = dwOutputRate;
    std::memcpy(&m_wfxInput, pwfxInput, sizeof(WAVEFORMATEX));
    m_wfxOutput = WAVEFORMATEX{};
    m_wfxOutput.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    m_wfxOutput.nChannels = pwfxInput->nChannels;
    m_wfxOutput.nSamplesPerSec = dwOutputRate;
    m_wfxOutput.wBitsPerSample = 32;
    m_wfxOutput.nBlockAlign = static_cast<WORD>(pwfxInput->nChannels * 4);
    m_wfxOutput.nAvgBytesPerSec = dwOutputRate * m_wfxOutput.nBlockAlign;

    m_dRatio = static_cast<double>(dwOutputRate) / pwfxInput->nSamplesPerSec;
    m_nTaps = 16;
    m_fCutoff = 1.0f;
    if (dwOutputRate < pwfxInput->nSamplesPerSec)
    {
        // Going down in rate, the sinc is widened to cut at 0.93 of the output's Nyquist
        // frequency, which limits aliasing. 48000 to 44100 gives a scale of about 1.170 and 75
        // taps, made 76 below.
        m_fCutoff = static_cast<float>(1.0 / (m_dRatio * 0.93));
        if (m_fCutoff < 1.0f)
            m_fCutoff = 1.0f;
        m_nTaps = static_cast<int>(std::floor(m_fCutoff * 64.0 + 0.5));
        if (m_nTaps > 1024)
            m_nTaps = 1024;
    }
    // An even count makes half the taps a whole number, so the table's centre lies exactly
    // m_nHalfTaps * 1024 steps in, as Process assumes.
    if (m_nTaps & 1)
        ++m_nTaps;
    m_nCentre = m_nTaps * 512;
    m_nHalfTaps = m_nTaps / 2;

    const int nEntries = m_nTaps * kTableSteps + 1;
    m_pTable = static_cast<float*>(CoTaskMemAlloc(sizeof(float) * nEntries));
    if (!m_pTable)
    {
        Free();
        return E_OUTOFMEMORY;
    }
    // A Blackman window over a sinc whose first zero lies cut-off scale input samples out.
    m_pTable[m_nCentre] = 1.0f;
    const double pi = 3.14159265358979323846;
    // Starts at 1 because sin(x) / x is 0 / 0 at the centre, which is set above. theta runs from
    // pi to 2 pi, taking the window from 1 at the centre to 0 at both ends.
    for (int i = 1; i <= m_nCentre; ++i)
    {
        double theta = pi * (1.0 + static_cast<double>(i) / m_nCentre);
        double x = (static_cast<double>(i) / kTableSteps) * (pi / m_fCutoff);
        double value = (0.42 - 0.5 * std::cos(theta) + 0.08 * std::cos(2 * theta)) * std::sin(x) / x;
        m_pTable[m_nCentre - i] = static_cast<float>(value);
        m_pTable[m_nCentre + i] = static_cast<float>(value);
    }
    // Unity gain at DC.
    double dSum = 0.0;
    for (int i = 0; i < nEntries; ++i)
        dSum += m_pTable[i];
    // Each output frame uses weights 1024 entries apart, so dividing by the sum over 1024 makes
    // one such set add up to about 1.
    const double dDivisor = dSum / kTableSteps;
    for (int i = 0; i < nEntries; ++i)
        m_pTable[i] = static_cast<float>(m_pTable[i] / dDivisor);
    ResetCounts();
    return S_OK;
}

// Capacity only rises, with a little to spare: 100 floats allocate 104. On failure the old buffer
// and capacity stay valid. bZeroNew makes the input history start as silence.
bool CAudResampler::Grow(float** ppBuffer, int* pnCapacity, int nFloats, bool bZeroNew)
{
    if (nFloats <= *pnCapacity)
        return true;
    int nNew = ((nFloats + 3) & ~3) + 4;
    auto* pNew = static_cast<float*>(CoTaskMemRealloc(*ppBuffer, sizeof(float) * nNew));
    if (!pNew)
        return false;
    if (bZeroNew)
        std::memset(pNew + *pnCapacity, 0, sizeof(float) * (nNew - *pnCapacity));
    *ppBuffer = pNew;
    *pnCapacity = nNew;
    return true;
}

void CAudResampler::ReadInput(const void* pInput, int nFrames, float* pOut) const
{
    const int nSamples = nFrames * m_wfxInput.nChannels;
    const auto* p = static_cast<const BYTE*>(pInput);
    switch (m_wfxInput.wBitsPerSample)
    {
    case 4:  // one signed 4-bit value in the low half of each byte
        // Shifting up and back down extends the sign of the low half: 0x0F is -1 and gives -0.125,
        // 0x08 gives -1.0.
        for (int i = 0; i < nSamples; ++i)
            pOut[i] = static_cast<float>(static_cast<int>(static_cast<signed char>(p[i] << 4) >> 4) * 0.125);
        break;
    case 8:
        // 8-bit samples are unsigned around 128: 0 gives -1.0 and 128 gives 0.
        for (int i = 0; i < nSamples; ++i)
            pOut[i] = static_cast<float>((p[i] - 128) * (1.0 / 128));
        break;
    case 16:
        for (int i = 0; i < nSamples; ++i)
        {
            SHORT v;
            std::memcpy(&v, p + 2 * i, 2);
            pOut[i] = static_cast<float>(v * (1.0 / 32768));
        }
        break;
    case 24:
        for (int i = 0; i < nSamples; ++i)
        {
            // The three bytes go to the top of the word so that the shift back by 8 extends the
            // sign: FF FF FF becomes -1.
            INT32 v = static_cast<INT32>((static_cast<UINT32>(p[3 * i]) << 8) | (static_cast<UINT32>(p[3 * i + 1]) << 16) |
                                         (static_cast<UINT32>(p[3 * i + 2]) << 24)) >> 8;
            pOut[i] = static_cast<float>(v * (1.0 / 8388608));
        }
        break;
    default:  // 32 bits: integers under the PCM tag, else float
        if (m_wfxInput.wFormatTag == WAVE_FORMAT_PCM)
        {
            for (int i = 0; i < nSamples; ++i)
            {
                INT32 v;
                std::memcpy(&v, p + 4 * i, 4);
                pOut[i] = static_cast<float>(v * (1.0 / 2147483648.0));
            }
        }
        else
        {
            std::memcpy(pOut, p, sizeof(float) * nSamples);
        }
        break;
    }
}

HRESULT CAudResampler::Process(int nFrames, const void* pInput, int* pnFrames, float** ppOutput)
{
    if (!pnFrames || !ppOutput)
        return E_INVALIDARG;
    *pnFrames = 0;
    *ppOutput = nullptr;
    CAutoLock lock(&m_lock);
    if (m_wfxInput.wFormatTag == 0 || !m_pTable)
        return E_ACCESSDENIED;
    if (nFrames < 0 || (nFrames > 0 && !pInput))
        return E_INVALIDARG;
    const int nChannels = m_wfxInput.nChannels;
    const bool bResample = m_dRatio != 1.0;
    // Only the resampling path is limited to two channels; at equal rates any channel count is
    // copied through.
    if (bResample && nChannels > 2)
        return E_FAIL;

    const int h = m_nHalfTaps;
    // A block releases about its own length at the output rate; the flush about half the taps.
    const int nOutCapacity = static_cast<int>(std::ceil(std::max(nFrames, h) * m_dRatio)) + 1;
    // Both buffers are secured before the history or a count changes, so after E_OUTOFMEMORY the
    // same block can be passed again. Growing keeps the previous block's frames, which the move
    // below needs.
    if (!Grow(&m_pInput, &m_nInputCapacity, nChannels * (nFrames + 4 * h), true) ||
        !Grow(&m_pOutput, &m_nOutputCapacity, std::max(nChannels * (nOutCapacity + 1), h), false))
        return E_OUTOFMEMORY;

    // [history: the previous block's last 2h frames][the new frames][2h frames of zeros]
    std::memmove(m_pInput, m_pInput + nChannels * m_nPreviousFrames, sizeof(float) * nChannels * 2 * h);
    if (nFrames > 0)
        ReadInput(pInput, nFrames, m_pInput + nChannels * 2 * h);
    std::memset(m_pInput + nChannels * (2 * h + nFrames), 0, sizeof(float) * nChannels * 2 * h);
    std::memset(m_pOutput, 0, sizeof(float) * m_nOutputCapacity);

    int nMade = 0;
    // At equal rates the block is copied unfiltered, so nothing is held back and a flush yields 0
    // frames.
    if (!bResample)
    {
        std::memcpy(m_pOutput, m_pInput + nChannels * 2 * h, sizeof(float) * nChannels * nFrames);
        nMade = nFrames;
    }
    else
    {
        // An output frame needs input up to half the taps past its own time. A normal block
        // therefore stops at its last real frame, while a flush may read h frames into the zeros.
        const int nLimit = nFrames > 0 ? nFrames + 2 * h : 3 * h;
        const int nOutFrames = m_nOutputCapacity / nChannels - 1;
        for (;; ++nMade)
        {
            if (nMade >= nOutFrames)
                break;
            // The position comes from the total counts rather than a step added per frame, so
            // rounding errors do not build up over a long stream.
            double x = static_cast<double>(nMade + m_llOutputFrames) / m_dRatio + h;
            double u = std::floor(x);
            // Index of the newest input frame needed, counted in the buffer, where this block
            // starts at 2h. With ratio 2 and 16 taps, output frame 5 of a new stream gives x =
            // 10.5, index 26 and phase 512; the taps then run back to index 11.
            LONGLONG llIndex = static_cast<LONGLONG>(u) + m_nTaps - m_llInputFrames;
            if (llIndex >= nLimit)
                break;
            int nPhase = static_cast<int>((x - u) * kTableSteps);
            float* pOut = m_pOutput + nChannels * nMade;
            for (int t = 0; t < m_nTaps; ++t, --llIndex, nPhase += kTableSteps)
            {
                if (llIndex < 0)
                    break;
                const float fWeight = m_pTable[nPhase];
                const float* pIn = m_pInput + nChannels * llIndex;
                for (int c = 0; c < nChannels; ++c)
                    pOut[c] += fWeight * pIn[c];
            }
        }
        m_llOutputFrames += nMade;
    }
    m_llInputFrames += nFrames;
    m_nPreviousFrames = nFrames;
    *pnFrames = nMade;
    *ppOutput = m_pOutput;
    return S_OK;
}

// With ratio 2 and 16 taps, a first block of 100 frames yields 184 and the flush the other 16,
// together 200.
HRESULT CAudResampler::Flush(int* pnFrames, float** ppOutput)
{
    return Process(0, nullptr, pnFrames, ppOutput);
}

// The ratio and the output format keep their last values. The cleared input tag and null table
// make Process answer E_ACCESSDENIED until the next Setup.
void CAudResampler::Free()
{
    CAutoLock lock(&m_lock);
    CoTaskMemFree(m_pInput);
    CoTaskMemFree(m_pOutput);
    CoTaskMemFree(m_pTable);
    m_pInput = m_pOutput = m_pTable = nullptr;
    m_nInputCapacity = m_nOutputCapacity = 0;
    m_wfxInput = WAVEFORMATEX{};
    m_dwOutputRate = 0;
    m_nPreviousFrames = 0;
}

void CAudResampler::ResetCounts()
{
    CAutoLock lock(&m_lock);
    m_nPreviousFrames = 0;
    m_llInputFrames = 0;
    m_llOutputFrames = 0;
}

double CAudResampler::GetRatio()
{
    CAutoLock lock(&m_lock);
    return m_dRatio;
}
