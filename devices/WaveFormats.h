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
