#pragma once

#include "Win32.h"

#include <climits>

// The time scale of step patterns: a pattern tick count becomes track ticks by the step
// length exponent (8 = one step per 240 ticks; each step above 8 doubles, each below halves,
// arithmetic shifts) and then the modifier (1 triplet: x 0.6666667, 2 dotted: x 1.5, in single
// precision, truncated toward zero). Results are held within 32 bits. Free functions, [any].

namespace StepTicks
{
    inline LONG Clamp32(long long v)
    {
        return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<LONG>(v));
    }

    // Pattern ticks to track ticks.
    inline LONG Compute(LONG lTicks, LONG lMult, LONG lMod)
    {
        long long v = lTicks;
        if (lMult > 8)
            v = v * (1LL << (lMult - 8));
        else if (lMult < 8)
            v = v >> (8 - lMult);
        if (lMod == 1)
            v = static_cast<long long>(static_cast<float>(v) * 0.6666667f);
        else if (lMod == 2)
            v = static_cast<long long>(static_cast<float>(v) * 1.5f);
        return Clamp32(v);
    }

    // The inverse: the modifier divided out (truncating), then the shift the other way.
    inline LONG Inverse(LONG lTicks, LONG lMult, LONG lMod)
    {
        long long v = lTicks;
        if (lMod == 1)
            v = static_cast<long long>(static_cast<float>(v) / 0.6666667f);
        else if (lMod == 2)
            v = static_cast<long long>(static_cast<float>(v) / 1.5f);
        if (lMult > 8)
            v = v >> (lMult - 8);
        else if (lMult < 8)
            v = v * (1LL << (8 - lMult));
        return Clamp32(v);
    }

    // To the nearest step of 240 ticks, halves down; 0 stays 0.
    inline LONG RoundToStep(LONG lTicks)
    {
        if (lTicks == 0)
            return 0;
        return Clamp32(((static_cast<long long>(lTicks) - 1 + 120) / 240) * 240);
    }
}

// The document's name for the step scaling.
inline LONG ComputeStepTicks(LONG lTicks, LONG lMult, LONG lMod)
{
    return StepTicks::Compute(lTicks, lMult, lMod);
}
