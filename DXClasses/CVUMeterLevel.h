#pragma once

// CVUMeterLevel: the per-channel level record that the level scans update and that the meter
// server and its clients pass around. Stereo audio uses two consecutive records, left first.
// Ownership: plain value, held by its meter. Threads: [meter] writes; readers copy under the
// meter's locks.

#include "WinTypes.h"

struct CVUMeterLevel
{
    // Float audio: largest squared sample (a power); 16-bit audio: largest |sample|, 0..32768.
    float peak;
    // Sum of the squared samples of the current meter frame.
    float sumsq;
    // Held peak; the scans never touch it.
    float hold;

    // The smallest normal float (bit pattern 0x00800000): the reset value of peak and hold.
    static constexpr float kFloor = 1.17549435e-38f;

    // Resets peak and sumsq; hold is left as it is.
    void Reset()
    {
        peak = kFloor;
        sumsq = 0.0f;
    }

    // A fresh record: peak and hold at the floor, sumsq 0.
    static CVUMeterLevel Fresh()
    {
        return CVUMeterLevel{kFloor, 0.0f, kFloor};
    }
};
static_assert(sizeof(CVUMeterLevel) == 12);
