/*
 * Fixes the byte layout of audio format blocks, so that they can be read straight from the format
 * bytes of a media type. Packing and the size checks keep padding out, and the guards let
 * definitions already made by another header stand.
 */
#pragma once

// Wave format records as media types carry them: WAVEFORMATEX (18 bytes, packed) and
// WAVEFORMATEXTENSIBLE (40 bytes), with the format tags and the extensible subtypes.

#include "Win32.h"

#ifndef _WAVEFORMATEX_
#define _WAVEFORMATEX_
#pragma pack(push, 1)
struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the bytes that follow this record, so a WAVEFORMATEXTENSIBLE puts at least 40 - 18 =
    // 22 here; readers ignore it for plain PCM.
    WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX* PWAVEFORMATEX;
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18);
#endif

#ifndef WAVE_FORMAT_PCM
#define WAVE_FORMAT_PCM 1
#endif
#ifndef WAVE_FORMAT_IEEE_FLOAT
#define WAVE_FORMAT_IEEE_FLOAT 3
#endif
#ifndef WAVE_FORMAT_EXTENSIBLE
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE
#endif

#ifndef _WAVEFORMATEXTENSIBLE_
#define _WAVEFORMATEXTENSIBLE_
#pragma pack(push, 1)
struct WAVEFORMATEXTENSIBLE
{
    WAVEFORMATEX Format;
    union
    {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
typedef WAVEFORMATEXTENSIBLE* PWAVEFORMATEXTENSIBLE;
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
#endif

#ifndef SPEAKER_FRONT_LEFT
#define SPEAKER_FRONT_LEFT 0x1
#define SPEAKER_FRONT_RIGHT 0x2
#endif
