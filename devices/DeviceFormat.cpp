/*
 * Fills a stereo PCM format whose block align follows the sample's container size, which can
 * exceed its stated bits.
 */
#include "DeviceFormat.h"

#include <cstring>

void BuildDeviceFormat(int rate, int bits, int kind, WAVEFORMATEXTENSIBLE* pFormat)
{
    WORD wBlockAlign = 4;
    WORD wBits = static_cast<WORD>(bits);
    if (bits != 16)
    {
        wBlockAlign = kind == 0 ? 6 : 8;
        if (kind >= 3)
            wBits = 32;
    }
    std::memset(pFormat, 0, sizeof(*pFormat));
    pFormat->Format.wFormatTag = WAVE_FORMAT_PCM;
    pFormat->Format.nChannels = 2;
    pFormat->Format.nSamplesPerSec = static_cast<DWORD>(rate);
    pFormat->Format.wBitsPerSample = wBits;
    pFormat->Format.nBlockAlign = wBlockAlign;
    // At 48000 Hz, 24 bits and kind 1 this gives 48000 * 8 = 384000 bytes per second.
    pFormat->Format.nAvgBytesPerSec = pFormat->Format.nSamplesPerSec * wBlockAlign;
    pFormat->Format.cbSize = 0;
}
