#pragma once

// INivoTimeConverter: the host converts a time record between seconds, samples, ticks and
// ticks x 65536.
// Threads: [any].

#include "Com.h"

// Time formats of a NivoTime.
enum ENivoTimeFormat : LONG
{
    NIVO_TIME_SECONDS = 1, // value: double
    NIVO_TIME_SAMPLES = 2, // value: 64-bit integer
    NIVO_TIME_TICKS = 3,   // value: 32-bit integer in the low half
    NIVO_TIME_TICKS_FIXED = 4, // value: 64-bit integer, ticks x 65536
    NIVO_TIME_MBT = 5,         // value: measure (32-bit), 1-based beat and tick in the beat (16-bit each)
};

struct NivoTime
{
    LONG format;
    LONG reserved;
    union
    {
        double seconds;
        LONGLONG samples;
        LONG ticks;
        LONGLONG ticksFixed;
        struct
        {
            LONG measure;
            short beat;
            short tick;
        } mbt;
    };
};
static_assert(sizeof(NivoTime) == 16);

struct INivoTimeConverter : public IUnknown
{
    // Rewrites the record in place in the target format.
    virtual HRESULT ConvertTime(NivoTime* pTime, LONG targetFormat) = 0;

protected:
    ~INivoTimeConverter() = default;
};
MORVANE_DEFINE_IID(INivoTimeConverter, 0xFF94ABA0, 0x4DF9, 0x4120, 0x94, 0x7D, 0x5E, 0x30, 0x3E, 0x49, 0xB8, 0x1F);
