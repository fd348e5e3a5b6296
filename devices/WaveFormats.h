#pragma once

#include "MmReg.h"

// An integer PCM format: block align and bytes per second from the channels, rate and bits
// (whole bytes per sample), no extra bytes.
inline WAVEFORMATEX MakePcmFormat(WORD wChannels, DWORD dwRate, WORD wBits)
{
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = wChannels;
    wfx.nSamplesPerSec = dwRate;
    wfx.wBitsPerSample = wBits;
    wfx.nBlockAlign = static_cast<WORD>(wChannels * ((wBits + 7) / 8));
    wfx.nAvgBytesPerSec = dwRate * wfx.nBlockAlign;
    return wfx;
}

// The widest ratio of two sample rates that audio is converted across. A wave's rate is a number
// in its header: past a thousandfold a damaged header is far likelier than audio, and the copy
// (sized at the ratio) and the resampler's filter (which grows with it) would take minutes and
// gigabytes.
constexpr double kMaxRateRatio = 1024.0;

// Whether audio at one rate converts to the other: both nonzero and at most kMaxRateRatio apart
// either way.
inline bool RatesWithinReach(DWORD dwFrom, DWORD dwTo)
{
    if (dwFrom == 0 || dwTo == 0)
        return false;
    const double ratio = static_cast<double>(dwTo) / dwFrom;
    return ratio >= 1.0 / kMaxRateRatio && ratio <= kMaxRateRatio;
}
